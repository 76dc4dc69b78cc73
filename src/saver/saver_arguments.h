// What a screen saver is asked to do, read from the arguments its host passes: xscreensaver
// on X11, the Screen Saver settings on Windows.
#pragma once

#include <cstdint>
#include <optional>

// The window an xscreensaver hack draws into.
struct HackWindow {
  enum Kind {
    kOwn,       // nothing named: a window of its own, as the demo opens
    kRoot,      // "-root" and no window named: the screen's root window
    kNamed,     // "-window-id ID", or the window xscreensaver names in its variable
    kMalformed  // an ID that is not a window number: the run cannot start
  };
  Kind kind;
  std::uint64_t id;  // for kNamed
};

// "-window-id ID" or "--window-id ID" (a 32-bit number in decimal or 0x-hex) first, then the window that
// xscreensaver names in XSCREENSAVER_WINDOW (environmentWindow, may be null), then "-root" or
// "--root". Every other argument is left to the look flags.
HackWindow ReadHackWindow(int argc, const char* const argv[], const char* environmentWindow);

// The longest frame period a hack accepts: a second, so that it still ends within one.
constexpr int kLongestHackDelayUs = 1000000;

// The hack's frame period in microseconds, as xscreensaver's hacks take it: "-delay US" or
// "--delay US", 0 to kLongestHackDelayUs (0: as fast as it can draw); unasked where neither
// is given.
// Nothing where the number is missing, malformed or longer than a second.
std::optional<int> ReadHackDelay(int argc, const char* const argv[], int unasked);

// The longest wait for the seat's idleness that the Wayland saver accepts: a day.
constexpr int kLongestIdleSeconds = 24 * 60 * 60;

// The Wayland saver's wait before it covers the outputs, "-idle SECONDS" or "--idle SECONDS",
// 1 to kLongestIdleSeconds; 0 where neither is given (it covers them at once). Nothing where
// the number is missing, malformed, 0 or longer than a day.
std::optional<int> ReadIdleSeconds(int argc, const char* const argv[]);

// The Wayland saver as a lock: "--lock" locks the session until the user's password opens
// it; with it, "-f" or "--daemonize" returns once the session is locked (each with one dash
// or two).
struct LockRequest {
  bool lock;
  bool daemonize;
};
LockRequest ReadLockRequest(int argc, const char* const argv[]);

// What Windows asks of a .scr program.
struct WindowsSaverRequest {
  enum Mode {
    kShow,      // "/s": the saver over the whole desktop
    kPreview,   // "/p HWND": drawn in that window, the settings' little screen
    kSettings,  // "/c", "/c:HWND" or no argument: the settings dialog, owned by HWND if given
    kMalformed  // "/p" without a window, or an argument Windows never passes
  };
  Mode mode;
  std::uint64_t window;  // for kPreview, and kSettings' owner (0: none)
};

// True for Windows' order to start the screen saver (WM_SYSCOMMAND with SC_SCREENSAVE, the
// low four bits of its command being the system's own), which a running saver swallows; its
// monitor-power command and every other message are not.
bool IsScreenSaverCommand(unsigned message, std::uint64_t command);

// Windows' forms, its letters in either case: "/s", "/p 1234", "/p:1234", "/c", "/c:5678",
// none; the dash may stand for the slash.
WindowsSaverRequest ReadWindowsSaverRequest(int argc, const char* const argv[]);
