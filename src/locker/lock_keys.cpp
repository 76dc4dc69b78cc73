// Keys into the password, and the indicator's answer to each.
#include "locker/lock_keys.h"

#include "locker/lock_indicator.h"
#include "locker/password_check.h"
#include "locker/typing.h"

namespace {

// Set once a password cannot be handed to the check, and never cleared here.
bool checkGone = false;

}  // namespace

void TakeLockKey(uint32_t key) {
  const Edit edit = TakeKeyPress(key);
  if (edit == Edit::kNone) {
    return;
  }
  if (edit == Edit::kSubmitted) {
    // Enter during a check does nothing, so only one password waits on an answer at a time.
    if (lockIndicator.phase != LockPhase::kChecking) {
      // Once true, the short-circuit skips later sends.
      checkGone = checkGone || !SendPasswordToCheck();
      lockIndicator.phase = LockPhase::kChecking;
    }
    return;
  }
  // Any edit after a wrong answer shows typing again.
  if (lockIndicator.phase == LockPhase::kWrong) {
    lockIndicator.phase = LockPhase::kTyping;
  }
  lockIndicator.mark = edit;
  ++lockIndicator.keys;
}

void TakeLockModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group) {
  TakeModifiers(depressed, latched, locked, group);
  lockIndicator.capsLock = CapsLockOn();
}

bool LockCheckGone() { return checkGone; }
