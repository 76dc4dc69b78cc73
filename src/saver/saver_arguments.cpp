// Reading a saver's host's arguments: no window system, only the words.
#include "saver/saver_arguments.h"

#include <cctype>
#include <cstring>
#include <optional>

namespace {

// Window numbers have 32 bits: X ids by the protocol, Windows' handles so that 32-bit
// programs can hold them.
constexpr std::uint64_t kLargestWindowNumber = 0xffffffffu;

// The value of one digit in this base (10 or 16); -1 for anything else.
int DigitValue(unsigned char c, int base) {
  if (std::isdigit(c)) {
    return c - '0';
  }
  return base == 16 && std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : -1;
}

// A whole number in decimal, or in hexadecimal after "0x", no larger than largest. A leading
// zero of a decimal number is refused rather than read as octal, as C's own reading would.
std::optional<std::uint64_t> ReadWholeNumber(const char* text, std::uint64_t largest) {
  if (text == nullptr || *text == '\0') {
    return std::nullopt;
  }
  const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hex ? 16 : 10;
  const char* digit = hex ? text + 2 : text;
  if (*digit == '\0' || (!hex && digit[0] == '0' && digit[1] != '\0')) {
    return std::nullopt;
  }
  std::uint64_t number = 0;
  for (; *digit != '\0'; ++digit) {
    const int value = DigitValue(static_cast<unsigned char>(*digit), base);
    if (value < 0) {
      return std::nullopt;
    }
    number = number * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(value);
    if (number > largest) {
      return std::nullopt;
    }
  }
  return number;
}

// A window number as hosts write it: whole, nonzero, 32 bits.
std::optional<std::uint64_t> ReadWindowNumber(const char* text) {
  const std::optional<std::uint64_t> number = ReadWholeNumber(text, kLargestWindowNumber);
  return number == 0u ? std::nullopt : number;
}

bool IsWindowIdFlag(const char* arg) {
  return std::strcmp(arg, "-window-id") == 0 || std::strcmp(arg, "--window-id") == 0;
}

// Where "-NAME" or "--NAME" stands: the place of the word after it (argc where none follows),
// 0 where the flag is not given.
int FindFlagValue(int argc, const char* const argv[], const char* name) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* flag = arg[0] == '-' ? arg + (arg[1] == '-' ? 2 : 1) : nullptr;
    if (flag != nullptr && std::strcmp(flag, name) == 0) {
      return i + 1;
    }
  }
  return 0;
}

// The word at this place, if there is one.
const char* WordAt(int argc, const char* const argv[], int place) {
  return place < argc ? argv[place] : nullptr;
}

bool IsRootFlag(const char* arg) {
  return std::strcmp(arg, "-root") == 0 || std::strcmp(arg, "--root") == 0;
}

HackWindow NamedWindow(const char* text) {
  if (const std::optional<std::uint64_t> id = ReadWindowNumber(text)) {
    return {HackWindow::kNamed, *id};
  }
  return {HackWindow::kMalformed, 0};
}

}  // namespace

HackWindow ReadHackWindow(int argc, const char* const argv[], const char* environmentWindow) {
  bool root = false;
  for (int i = 1; i < argc; ++i) {
    if (IsWindowIdFlag(argv[i])) {
      return NamedWindow(i + 1 < argc ? argv[i + 1] : nullptr);
    }
    root = root || IsRootFlag(argv[i]);
  }
  if (environmentWindow != nullptr && *environmentWindow != '\0') {
    return NamedWindow(environmentWindow);
  }
  return {root ? HackWindow::kRoot : HackWindow::kOwn, 0};
}

std::optional<int> ReadHackDelay(int argc, const char* const argv[], int unasked) {
  const int place = FindFlagValue(argc, argv, "delay");
  if (place == 0) {
    return unasked;
  }
  const std::optional<std::uint64_t> delay =
      ReadWholeNumber(WordAt(argc, argv, place), kLongestHackDelayUs);
  return delay ? std::optional<int>(static_cast<int>(*delay)) : std::nullopt;
}

std::optional<int> ReadIdleSeconds(int argc, const char* const argv[]) {
  const int place = FindFlagValue(argc, argv, "idle");
  if (place == 0) {
    return 0;
  }
  const std::optional<std::uint64_t> seconds =
      ReadWholeNumber(WordAt(argc, argv, place), kLongestIdleSeconds);
  return seconds.value_or(0) > 0 ? std::optional<int>(static_cast<int>(*seconds)) : std::nullopt;
}

LockRequest ReadLockRequest(int argc, const char* const argv[]) {
  const bool lock = FindFlagValue(argc, argv, "lock") != 0;
  const bool daemonize =
      FindFlagValue(argc, argv, "f") != 0 || FindFlagValue(argc, argv, "daemonize") != 0;
  return {lock, lock && daemonize};
}

bool IsScreenSaverCommand(unsigned message, std::uint64_t command) {
  // Windows' numbers, so that this reads without its headers: WM_SYSCOMMAND, SC_SCREENSAVE,
  // and the bits of a command that name it.
  constexpr unsigned kSystemCommand = 0x0112;
  constexpr std::uint64_t kStartScreenSaver = 0xF140;
  constexpr std::uint64_t kCommandBits = 0xFFF0;
  return message == kSystemCommand && (command & kCommandBits) == kStartScreenSaver;
}

WindowsSaverRequest ReadWindowsSaverRequest(int argc, const char* const argv[]) {
  constexpr WindowsSaverRequest kMalformed{WindowsSaverRequest::kMalformed, 0};
  if (argc < 2) {
    return {WindowsSaverRequest::kSettings, 0};
  }
  const char* arg = argv[1];
  if ((arg[0] != '/' && arg[0] != '-') || arg[1] == '\0') {
    return kMalformed;
  }
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(arg[1])));
  // The window comes after a colon in the same argument, or as the next argument.
  const char* window = arg[2] == ':' ? arg + 3 : (arg[2] == '\0' && argc > 2 ? argv[2] : nullptr);
  if (arg[2] != '\0' && arg[2] != ':') {
    return kMalformed;
  }
  const std::optional<std::uint64_t> number = ReadWindowNumber(window);
  switch (letter) {
    case 's':
      return {WindowsSaverRequest::kShow, 0};
    case 'p':
      return number ? WindowsSaverRequest{WindowsSaverRequest::kPreview, *number} : kMalformed;
    case 'c':
      return {WindowsSaverRequest::kSettings, number.value_or(0)};
    default:
      return kMalformed;
  }
}
