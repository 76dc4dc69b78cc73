// The password's check through PAM, in a process of its own: PAM's modules (and their delay
// after a wrong password) never hold up the drawing or the keyboard.
#pragma once

// The PAM service the check runs as, its configuration in /etc/pam.d.
constexpr char kPamService[] = "plasma-tunnel-lock";

// Starts the checking process for the user who runs this one; started before any thread, it
// dies with this process. False, having said why on standard error, where it cannot start.
bool StartPasswordCheck(const char* program);

// The descriptor that becomes readable when the check has an answer or has gone.
int PasswordCheckFd();

// Hands the password typed to the checking process and wipes it here; false where that
// process is gone.
bool SendPasswordToCheck();

// The check's answer, once PasswordCheckFd() is readable.
enum class CheckAnswer { kRight, kWrong, kGone };
CheckAnswer ReadCheckAnswer();
