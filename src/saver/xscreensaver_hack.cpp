// The demo as an xscreensaver hack: drawn into the window xscreensaver hands it (or the
// root window, or a window of its own when started by hand), the picture kept 4:3 in the
// middle of it and refitted when the window changes size. Like xscreensaver's own hacks it
// sleeps between frames (whole refreshes of the display, or its --delay), lets the
// screen blank and the monitor power down, and keeps quiet in xscreensaver's log.
// xscreensaver ends a hack with SIGTERM, which SDL turns into the close event that ends
// every run.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/run.h"
#include "app/run_options.h"
#include "saver/saver_arguments.h"

namespace {

// The connection through which the host window's size is followed; SDL has its own.
Display* display = nullptr;
Window hostWindow = 0;
int hostWidth = 0;
int hostHeight = 0;
// Set when the host window was destroyed, or a request naming it was refused.
bool hostGone = false;

// Xlib's default is to end the process on any refused request. Here only a refusal that
// names the host window counts: it has gone. Any other is no reason to end.
int NoteRefusal(Display*, XErrorEvent* error) {
  hostGone = hostGone || error->resourceid == hostWindow;
  return 0;
}

// Takes the host window's news, size changes and destruction, as its events bring them;
// no round trip to the server.
void TakeHostEvents() {
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == ConfigureNotify && event.xconfigure.window == hostWindow) {
      hostWidth = event.xconfigure.width;
      hostHeight = event.xconfigure.height;
    }
    hostGone = hostGone ||
               (event.type == DestroyNotify && event.xdestroywindow.window == hostWindow);
  }
}

// Refits the picture when the host window has changed size; false once it has gone.
bool FollowHostWindow() {
  const int width = hostWidth;
  const int height = hostHeight;
  TakeHostEvents();
  if (width != hostWidth || height != hostHeight) {
    FitViewport(hostWidth, hostHeight);
  }
  return !hostGone;
}

// Points SDL at the host window (both implementations of the SDL 1.2 API read these at
// start-up), asks for its changes and learns its size; false, having said why, when there is
// no such window.
bool AdoptHostWindow(const HackWindow& window) {
  display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "XOpenDisplay(): cannot open display %s\n", XDisplayName(nullptr));
    return false;
  }
  XSetErrorHandler(NoteRefusal);
  hostWindow = window.kind == HackWindow::kRoot ? DefaultRootWindow(display)
                                                : static_cast<Window>(window.id);
  // Its news asked for before its size is read: a resize in between then comes as news.
  XSelectInput(display, hostWindow, StructureNotifyMask);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, hostWindow, &attributes) == 0 || hostGone) {
    std::fprintf(stderr, "XGetWindowAttributes(): no window 0x%lx\n", hostWindow);
    return false;
  }
  hostWidth = attributes.width;
  hostHeight = attributes.height;
  setenv("SDL_WINDOWID", std::to_string(hostWindow).c_str(), 1);
  // The compatibility layer draws OpenGL into a foreign window only when asked, and then
  // straight into it, not scaled from a picture of the first size.
  setenv("SDL_VIDEO_FOREIGN_WINDOW_OPENGL", "1", 1);
  setenv("SDL12COMPAT_OPENGL_SCALING", "0", 1);
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  const char* xscreensaverWindow = std::getenv("XSCREENSAVER_WINDOW");
  const HackWindow window = ReadHackWindow(argc, argv, xscreensaverWindow);
  if (window.kind == HackWindow::kMalformed) {
    std::fprintf(stderr, "%s: not a 32-bit window number after -window-id or in "
                         "XSCREENSAVER_WINDOW\n", argv[0]);
    return 1;
  }
  const std::optional<int> delay = ReadHackDelay(argc, argv, kSaverFramePeriodUs);
  if (!delay) {
    std::fprintf(stderr, "%s: -delay takes 0 to %d microseconds\n", argv[0], kLongestHackDelayUs);
    return 1;
  }
  const bool hosted = window.kind != HackWindow::kOwn;
  if (hosted && !AdoptHostWindow(window)) {
    return 1;
  }
  // Under xscreensaver its log is no place for a line at every deactivation.
  const bool byHand = xscreensaverWindow == nullptr || *xscreensaverWindow == '\0';
  if (!StartVideo(SaverManners(*delay, byHand))) {
    return 1;
  }
  runOptions = ReadRunOptions(argc, argv);
  runOptions.fullScreen = false;  // a saver's screen is the window it is given
  const RunWindow screen = hosted ? RunWindow{hostWidth, hostHeight, 0, nullptr} : DemoWindow(false);
  if (!OpenRun(screen)) {
    return 1;
  }
  while (!RunFrame(Ending::kEscape) && (!hosted || FollowHostWindow())) {
  }
  const int status = EndRun();
  if (display != nullptr) {
    XCloseDisplay(display);
  }
  return status;
}
