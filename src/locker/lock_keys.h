// The lock's keyboard: each key pressed goes into the password and moves the indicator;
// Enter hands the password to the check, unless one is being checked.
#pragma once

#include <cstdint>

// Takes a key pressed (the compositor's evdev code).
void TakeLockKey(uint32_t key);

// Takes the modifiers' state; Caps Lock shows.
void TakeLockModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);

// Whether the check has gone (a password could not be handed to it).
bool LockCheckGone();
