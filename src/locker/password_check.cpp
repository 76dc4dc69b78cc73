// The checking process reads a length and that many bytes of password from one pipe,
// asks PAM whether they are the user's, and answers one byte on another; it wipes what it
// read after each try. PAM's conversation is answered with that password alone.
#include "locker/password_check.h"

#include <fcntl.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "locker/password.h"

namespace {

int toCheck = -1;    // this process's end of the pipe the passwords go down
int answers = -1;    // and of the one the answers come up
constexpr char kRight = 'y';
constexpr char kWrong = 'n';

// Writes all of these bytes, through interruptions; false where the other end is gone.
bool WriteAll(int fd, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    const ssize_t written = write(fd, next, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    next += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Reads exactly this many bytes; false at the end of the pipe or a fault.
bool ReadAll(int fd, void* bytes, std::size_t count) {
  auto* next = static_cast<char*>(bytes);
  while (count > 0) {
    const ssize_t got = read(fd, next, count);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    next += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

// Reads a password of this length into the password's locked page, a small piece at a
// time, wiping each piece; false where the pipe ends first.
bool ReadPassword(int fd, std::size_t count) {
  constexpr std::size_t kPieceBytes = 64;
  std::array<char, kPieceBytes> piece{};
  bool read = true;
  while (read && count > 0) {
    const std::size_t size = std::min(count, piece.size());
    read = ReadAll(fd, piece.data(), size) && AddToPassword({piece.data(), size});
    count -= size;
  }
  explicit_bzero(piece.data(), piece.size());
  return read;
}

// PAM's questions: each that asks for the password (hidden or not) gets the one typed; the
// rest (notices, errors) get no answer.
int Converse(int count, const pam_message** messages, pam_response** responses, void*) {
  auto* replies = static_cast<pam_response*>(calloc(static_cast<std::size_t>(count),
                                                     sizeof(pam_response)));
  if (replies == nullptr) {
    return PAM_BUF_ERR;
  }
  for (int i = 0; i < count; ++i) {
    const int style = messages[i]->msg_style;
    if (style != PAM_PROMPT_ECHO_OFF && style != PAM_PROMPT_ECHO_ON) {
      continue;
    }
    replies[i].resp = strndup(Password().data(), Password().size());
    if (replies[i].resp == nullptr) {
      for (int j = 0; j < i; ++j) {
        free(replies[j].resp);
      }
      free(replies);
      return PAM_CONV_ERR;
    }
  }
  *responses = replies;
  return PAM_SUCCESS;
}

// Whether PAM takes the password as the user's.
bool CheckWithPam(const char* user) {
  const pam_conv conversation{Converse, nullptr};
  pam_handle_t* handle = nullptr;
  if (pam_start(kPamService, user, &conversation, &handle) != PAM_SUCCESS) {
    return false;
  }
  const int result = pam_authenticate(handle, 0);
  pam_end(handle, result);
  return result == PAM_SUCCESS;
}

// The checking process: answers each password sent until the locker, its parent, goes.
[[noreturn]] void CheckPasswords(const char* program, pid_t parent, int from, int to) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {
    _exit(0);
  }
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr) {
    std::fprintf(stderr, "%s: no user to check the password of\n", program);
    _exit(1);
  }
  if (!KeepPasswordApart(program)) {
    _exit(1);
  }
  const char* user = entry->pw_name;
  for (;;) {
    uint32_t length = 0;
    if (!ReadAll(from, &length, sizeof length) || length > kLongestPassword ||
        !ReadPassword(from, length)) {
      ClearPassword();
      _exit(0);
    }
    const char answer = CheckWithPam(user) ? kRight : kWrong;
    ClearPassword();
    if (!WriteAll(to, &answer, 1)) {
      _exit(0);
    }
  }
}

}  // namespace

bool StartPasswordCheck(const char* program) {
  std::array<int, 2> down{};
  std::array<int, 2> up{};
  if (pipe2(down.data(), O_CLOEXEC) != 0 || pipe2(up.data(), O_CLOEXEC) != 0) {
    std::fprintf(stderr, "%s: cannot start the password check: %s\n", program, strerror(errno));
    return false;
  }
  // A check gone is told by a failed write, not a signal that would end the locker.
  signal(SIGPIPE, SIG_IGN);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "%s: cannot start the password check: %s\n", program, strerror(errno));
    return false;
  }
  if (child == 0) {
    close(down[1]);
    close(up[0]);
    CheckPasswords(program, parent, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  toCheck = down[1];
  answers = up[0];
  return true;
}

int PasswordCheckFd() { return answers; }

bool SendPasswordToCheck() {
  const auto length = static_cast<uint32_t>(Password().size());
  const bool sent = WriteAll(toCheck, &length, sizeof length) &&
                    WriteAll(toCheck, Password().data(), Password().size());
  ClearPassword();
  return sent;
}

CheckAnswer ReadCheckAnswer() {
  char answer = 0;
  if (!ReadAll(answers, &answer, 1)) {
    return CheckAnswer::kGone;
  }
  return answer == kRight ? CheckAnswer::kRight : CheckAnswer::kWrong;
}
