// The compositor's globals, an overlay-layer surface on each output (a full-screen window
// where the compositor has no layer shell), one EGL context that draws into all of them, and
// the wait for the compositor's news. A surface is drawn only once the compositor has asked
// for its next frame, so an output that nobody sees (powered off, hidden) costs nothing.
#include "wayland/wayland_host.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <poll.h>
#include <wayland-client.h>
#include <wayland-egl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "app/render_frame.h"
#include "app/run.h"
#include "ext-idle-notify-v1-client-protocol.h"
#include "ext-session-lock-v1-client-protocol.h"
#include "locker/lock_indicator.h"
#include "wayland/gnome_idle.h"
#include "fractional-scale-v1-client-protocol.h"
#include "idle-client-protocol.h"
#include "layer-shell-client-protocol.h"
#include "presentation-time-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wayland/wayland_seat.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Versions bound: surfaces that take a buffer scale, outputs that tell their scale and can
// be released, and the first of the rest.
constexpr uint32_t kCompositorVersion = 4;
constexpr uint32_t kOutputVersion = WL_OUTPUT_RELEASE_SINCE_VERSION;
constexpr uint32_t kFirstVersion = 1;

constexpr uint32_t kOverlayLayer = 3;                // above every window and panel
constexpr uint32_t kAllEdges = 1 | 2 | 4 | 8;        // top, bottom, left, right: the output
constexpr int32_t kIgnoreOtherZones = -1;            // over panels too, not beside them
constexpr uint32_t kKeyboardExclusive = 1;           // every key comes to the saver
constexpr char kLayerNamespace[] = "plasma-tunnel";  // how the compositor's rules name it
constexpr char kAppId[] = "org.plasmatunnel.plasma_tunnel";
constexpr char kTitle[] = "Plasma tunnel screen saver";

// A fractional scale's denominator: the compositor tells scales in 120ths.
constexpr int kScaleDenominator = 120;

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kNanosecondsPerMicrosecond = 1e3;

// An output and, while it is covered, the surface of ours on it.
struct Output {
  uint32_t name = 0;  // the compositor's name for the global; 0: this slot is free
  wl_output* output = nullptr;
  int scale = 1;        // output pixels to a logical pixel
  int modeWidth = 0;    // the output's current mode, in its own pixels
  int modeHeight = 0;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layerSurface = nullptr;
  xdg_surface* windowSurface = nullptr;
  xdg_toplevel* window = nullptr;
  ext_session_lock_surface_v1* lockSurface = nullptr;
  int width = 0;        // the surface's size in logical pixels, as last configured
  int height = 0;
  int bufferScale = 1;  // the scale its buffer was made at
  // Where the compositor takes buffers of any size and scales in 120ths: the surface's
  // viewport, set to its logical size, and the scale the compositor prefers (0: not told).
  wp_viewport* viewport = nullptr;
  wp_fractional_scale_v1* fractionalScale = nullptr;
  int preferredScale120 = 0;
  int destinationWidth = 0;
  int destinationHeight = 0;
  wl_egl_window* eglWindow = nullptr;
  EGLSurface eglSurface = EGL_NO_SURFACE;
  wl_callback* frameCallback = nullptr;
  // The compositor's word on when a frame was shown: asked of one frame at a time, and what
  // it last told (none since the last surface or mode).
  struct wp_presentation_feedback* feedback = nullptr;
  Presentation presented{};
  bool due = false;         // configured, and the compositor wants its next frame
  bool closed = false;      // the compositor took the surface back
  bool activated = false;   // its window has the focus
  bool failing = false;     // its last frame could not be shown, and that was said
  unsigned generation = 0;  // changed by each new surface and each new mode
};

wl_display* display = nullptr;
wl_registry* registry = nullptr;
wl_compositor* compositor = nullptr;
zwlr_layer_shell_v1* layerShell = nullptr;
xdg_wm_base* windowManager = nullptr;
wp_viewporter* viewporter = nullptr;
wp_fractional_scale_manager_v1* fractionalScales = nullptr;
wp_presentation* presentation = nullptr;
ext_session_lock_manager_v1* lockManager = nullptr;
ext_session_lock_v1* sessionLock = nullptr;  // while the session is locked, or asked to be
bool locking = false;  // the run locks the session: its seat's keys go to the password
clockid_t presentationClock = CLOCK_MONOTONIC;  // the clock its times are told in
ext_idle_notifier_v1* idleNotifier = nullptr;
org_kde_kwin_idle* olderIdleNotifier = nullptr;
std::array<Output, kMostOutputs> outputs;
const char* programName = "";
bool seatTaken = false;  // one seat is heard: the first the compositor names
bool covering = false;
bool activationLost = false;  // a window of ours lost the focus since the news was taken
HostNews news{};

EGLDisplay eglDisplay = EGL_NO_DISPLAY;
EGLConfig eglConfig = nullptr;
EGLContext eglContext = EGL_NO_CONTEXT;

void CoverOutput(Output& output);

void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t) {}
void OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* output = static_cast<Output*>(data);
  if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
    output->modeWidth = width;
    output->modeHeight = height;
    output->presented = {};
    ++output->generation;
  }
}
void OnOutputDone(void*, wl_output*) {}
void OnScale(void* data, wl_output*, int32_t factor) {
  static_cast<Output*>(data)->scale = std::max(factor, 1);
}
// Bound at kOutputVersion at most, which names and describes no output.
const wl_output_listener kOutputListener{
    .geometry = OnGeometry, .mode = OnMode, .done = OnOutputDone, .scale = OnScale};

// The surface's frame is on the screen, and the compositor wants the next one.
void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
  auto* output = static_cast<Output*>(data);
  wl_callback_destroy(callback);
  output->frameCallback = nullptr;
  output->due = true;
}
const wl_callback_listener kFrameListener{OnFrameDone};

// The compositor's clock for the times it tells frames were shown at.
void OnClockId(void*, wp_presentation*, uint32_t clock) {
  presentationClock = static_cast<clockid_t>(clock);
}
const wp_presentation_listener kPresentationListener{OnClockId};

// A time of the compositor's clock in microseconds of the saver's steady clock.
double SteadyMicroseconds(uint32_t secondsHigh, uint32_t secondsLow, uint32_t nanoseconds) {
  constexpr int kHighBits = 32;
  timespec now{};
  clock_gettime(presentationClock, &now);
  const double seconds =
      static_cast<double>((static_cast<uint64_t>(secondsHigh) << kHighBits) | secondsLow);
  const double agoUs =
      (static_cast<double>(now.tv_sec) - seconds) * kMicrosecondsPerSecond +
      (static_cast<double>(now.tv_nsec) - nanoseconds) / kNanosecondsPerMicrosecond;
  const double steadyNowUs = std::chrono::duration<double, std::micro>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
  return steadyNowUs - agoUs;
}

void OnSyncOutput(void*, struct wp_presentation_feedback*, wl_output*) {}
// The frame was shown: when, and the refresh period (0 where the output has none).
void OnPresented(void* data, struct wp_presentation_feedback* feedback, uint32_t secondsHigh,
                 uint32_t secondsLow, uint32_t nanoseconds, uint32_t refreshNs, uint32_t,
                 uint32_t, uint32_t) {
  auto* output = static_cast<Output*>(data);
  wp_presentation_feedback_destroy(feedback);
  output->feedback = nullptr;
  output->presented = {SteadyMicroseconds(secondsHigh, secondsLow, nanoseconds),
                       refreshNs / kNanosecondsPerMicrosecond};
}
// The frame was never shown: replaced before a refresh, or its surface hidden.
void OnDiscarded(void* data, struct wp_presentation_feedback* feedback) {
  wp_presentation_feedback_destroy(feedback);
  static_cast<Output*>(data)->feedback = nullptr;
}
const wp_presentation_feedback_listener kFeedbackListener{OnSyncOutput, OnPresented,
                                                          OnDiscarded};

// Notes the size the compositor gives a surface, where it gives one (0: the surface's choice).
void NoteSize(Output& output, int32_t width, int32_t height) {
  if (width > 0 && height > 0) {
    output.width = width;
    output.height = height;
  }
}

// Takes the size the compositor gives a surface; the first one lets it draw.
void TakeSize(Output& output, int32_t width, int32_t height) {
  NoteSize(output, width, height);
  output.due = output.due || output.eglWindow == nullptr;
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* surface, uint32_t serial,
                      uint32_t width, uint32_t height) {
  zwlr_layer_surface_v1_ack_configure(surface, serial);
  TakeSize(*static_cast<Output*>(data), static_cast<int32_t>(width), static_cast<int32_t>(height));
}
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) { static_cast<Output*>(data)->closed = true; }
const zwlr_layer_surface_v1_listener kLayerListener{OnLayerConfigure, OnLayerClosed};

void OnWindowConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
                       wl_array* states) {
  auto* output = static_cast<Output*>(data);
  NoteSize(*output, width, height);
  const auto* state = static_cast<const uint32_t*>(states->data);
  const bool activated =
      std::find(state, state + states->size / sizeof *state, XDG_TOPLEVEL_STATE_ACTIVATED) !=
      state + states->size / sizeof *state;
  activationLost = activationLost || (output->activated && !activated);
  output->activated = activated;
}
void OnWindowClose(void* data, xdg_toplevel*) { static_cast<Output*>(data)->closed = true; }
// Bound at the first version, which tells no bounds nor capabilities.
const xdg_toplevel_listener kWindowListener{.configure = OnWindowConfigure, .close = OnWindowClose};

void OnLockSurfaceConfigure(void* data, ext_session_lock_surface_v1* surface, uint32_t serial,
                            uint32_t width, uint32_t height) {
  ext_session_lock_surface_v1_ack_configure(surface, serial);
  TakeSize(*static_cast<Output*>(data), static_cast<int32_t>(width), static_cast<int32_t>(height));
}
const ext_session_lock_surface_v1_listener kLockSurfaceListener{OnLockSurfaceConfigure};

void OnLocked(void*, ext_session_lock_v1*) { news.locked = true; }
void OnLockFinished(void*, ext_session_lock_v1*) { news.lockFinished = true; }
const ext_session_lock_v1_listener kSessionLockListener{OnLocked, OnLockFinished};

void OnWindowSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  TakeSize(*static_cast<Output*>(data), 0, 0);
}
const xdg_surface_listener kWindowSurfaceListener{OnWindowSurfaceConfigure};

void OnPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale120) {
  static_cast<Output*>(data)->preferredScale120 = static_cast<int>(scale120);
}
const wp_fractional_scale_v1_listener kFractionalScaleListener{OnPreferredScale};

void OnPing(void*, xdg_wm_base* manager, uint32_t serial) { xdg_wm_base_pong(manager, serial); }
const xdg_wm_base_listener kWindowManagerListener{OnPing};

// Binds a global at the version given, or the compositor's where that is older.
template <typename Proxy>
Proxy* Bind(uint32_t name, const wl_interface* interface, uint32_t offered, uint32_t wanted) {
  return static_cast<Proxy*>(
      wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void AddOutput(uint32_t name, uint32_t version) {
  const auto free = std::find_if(outputs.begin(), outputs.end(),
                                 [](const Output& output) { return output.name == 0; });
  if (free == outputs.end()) {
    return;
  }
  *free = Output{};
  free->name = name;
  free->output = Bind<wl_output>(name, &wl_output_interface, version, kOutputVersion);
  wl_output_add_listener(free->output, &kOutputListener, &*free);
  if (covering) {
    CoverOutput(*free);
  }
}

void OnGlobal(void*, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = Bind<wl_compositor>(name, &wl_compositor_interface, version, kCompositorVersion);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    AddOutput(name, version);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seatTaken) {
    seatTaken = true;
    ListenToSeat(Bind<wl_seat>(name, &wl_seat_interface, version, kSeatVersion), locking);
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    layerShell = Bind<zwlr_layer_shell_v1>(name, &zwlr_layer_shell_v1_interface, version,
                                           kFirstVersion);
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    windowManager = Bind<xdg_wm_base>(name, &xdg_wm_base_interface, version, kFirstVersion);
    xdg_wm_base_add_listener(windowManager, &kWindowManagerListener, nullptr);
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    viewporter = Bind<wp_viewporter>(name, &wp_viewporter_interface, version, kFirstVersion);
  } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0) {
    fractionalScales = Bind<wp_fractional_scale_manager_v1>(
        name, &wp_fractional_scale_manager_v1_interface, version, kFirstVersion);
  } else if (std::strcmp(interface, ext_session_lock_manager_v1_interface.name) == 0) {
    lockManager = Bind<ext_session_lock_manager_v1>(
        name, &ext_session_lock_manager_v1_interface, version, kFirstVersion);
  } else if (std::strcmp(interface, wp_presentation_interface.name) == 0) {
    presentation = Bind<wp_presentation>(name, &wp_presentation_interface, version, kFirstVersion);
    wp_presentation_add_listener(presentation, &kPresentationListener, nullptr);
  } else if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
    idleNotifier = Bind<ext_idle_notifier_v1>(name, &ext_idle_notifier_v1_interface, version,
                                              kFirstVersion);
  } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
    olderIdleNotifier = Bind<org_kde_kwin_idle>(name, &org_kde_kwin_idle_interface, version,
                                                kFirstVersion);
  }
}

// Lets go of an output's surface: its frame, its EGL surface and window, its role, itself.
void UncoverOutput(Output& output) {
  if (output.surface == nullptr) {
    return;
  }
  if (output.eglSurface != EGL_NO_SURFACE) {
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext);
    eglDestroySurface(eglDisplay, output.eglSurface);
    wl_egl_window_destroy(output.eglWindow);
  }
  if (output.frameCallback != nullptr) {
    wl_callback_destroy(output.frameCallback);
  }
  if (output.feedback != nullptr) {
    wp_presentation_feedback_destroy(output.feedback);
  }
  if (output.viewport != nullptr) {
    wp_viewport_destroy(output.viewport);
    wp_fractional_scale_v1_destroy(output.fractionalScale);
  }
  if (output.layerSurface != nullptr) {
    zwlr_layer_surface_v1_destroy(output.layerSurface);
  }
  if (output.lockSurface != nullptr) {
    ext_session_lock_surface_v1_destroy(output.lockSurface);
  }
  if (output.window != nullptr) {
    xdg_toplevel_destroy(output.window);
    xdg_surface_destroy(output.windowSurface);
  }
  wl_surface_destroy(output.surface);
  output = Output{.name = output.name,
                  .output = output.output,
                  .scale = output.scale,
                  .modeWidth = output.modeWidth,
                  .modeHeight = output.modeHeight,
                  .generation = output.generation};
}

// An output that went takes its surface with it; the run goes on with the others. The
// compositor forgets the output too where its version lets us say so.
void OnGlobalRemove(void*, wl_registry*, uint32_t name) {
  for (Output& output : outputs) {
    if (output.name == name) {
      UncoverOutput(output);
      LetGo<wl_output, wl_output_release, wl_output_destroy, WL_OUTPUT_RELEASE_SINCE_VERSION>(
          output.output);
      output = Output{};
    }
  }
}
const wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// Puts a surface of ours on one output: the lock's surface there while locking; else on the
// overlay layer over all of it, taking every key, or else as a window the compositor shows
// full screen there.
void CoverOutput(Output& output) {
  output.surface = wl_compositor_create_surface(compositor);
  ++output.generation;
  if (viewporter != nullptr && fractionalScales != nullptr) {
    output.viewport = wp_viewporter_get_viewport(viewporter, output.surface);
    output.fractionalScale =
        wp_fractional_scale_manager_v1_get_fractional_scale(fractionalScales, output.surface);
    wp_fractional_scale_v1_add_listener(output.fractionalScale, &kFractionalScaleListener,
                                        &output);
  }
  if (sessionLock != nullptr) {
    output.lockSurface =
        ext_session_lock_v1_get_lock_surface(sessionLock, output.surface, output.output);
    ext_session_lock_surface_v1_add_listener(output.lockSurface, &kLockSurfaceListener, &output);
  } else if (layerShell != nullptr) {
    output.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
        layerShell, output.surface, output.output, kOverlayLayer, kLayerNamespace);
    zwlr_layer_surface_v1_set_anchor(output.layerSurface, kAllEdges);
    zwlr_layer_surface_v1_set_exclusive_zone(output.layerSurface, kIgnoreOtherZones);
    zwlr_layer_surface_v1_set_keyboard_interactivity(output.layerSurface, kKeyboardExclusive);
    zwlr_layer_surface_v1_add_listener(output.layerSurface, &kLayerListener, &output);
  } else {
    output.windowSurface = xdg_wm_base_get_xdg_surface(windowManager, output.surface);
    xdg_surface_add_listener(output.windowSurface, &kWindowSurfaceListener, &output);
    output.window = xdg_surface_get_toplevel(output.windowSurface);
    xdg_toplevel_add_listener(output.window, &kWindowListener, &output);
    xdg_toplevel_set_title(output.window, kTitle);
    xdg_toplevel_set_app_id(output.window, kAppId);
    xdg_toplevel_set_fullscreen(output.window, output.output);
    // Until the compositor says otherwise, the output's whole size.
    output.width = output.modeWidth / output.scale;
    output.height = output.modeHeight / output.scale;
  }
  // A lock surface is configured unasked, and has no buffer to commit until then.
  if (output.lockSurface == nullptr) {
    wl_surface_commit(output.surface);
  }
}

// How many of the output's pixels a length of the surface's logical pixels covers: at the
// compositor's preferred fractional scale where it tells one (rounded half away from zero,
// as it reckons), else at the output's whole scale.
int PixelsOf(const Output& output, int logical) {
  if (output.preferredScale120 > 0) {
    return (logical * output.preferredScale120 + kScaleDenominator / 2) / kScaleDenominator;
  }
  return logical * output.scale;
}

// Tells the compositor how to fit the buffer to the surface: through the viewport, whose
// destination is the logical size, with the buffer at scale 1; else by the whole scale.
void FitSurface(Output& output, int width, int height) {
  if (output.viewport != nullptr &&
      (width != output.destinationWidth || height != output.destinationHeight)) {
    wp_viewport_set_destination(output.viewport, width, height);
    output.destinationWidth = width;
    output.destinationHeight = height;
  }
  const int scale = output.viewport != nullptr ? 1 : output.scale;
  if (scale != output.bufferScale) {
    wl_surface_set_buffer_scale(output.surface, scale);
    output.bufferScale = scale;
  }
}

// Gives the output's surface a buffer of this many pixels, made anew when its size changed;
// false where EGL cannot, its error still to be read.
bool FitBuffer(Output& output, int width, int height) {
  if (output.eglWindow == nullptr) {
    output.eglWindow = wl_egl_window_create(output.surface, width, height);
    output.eglSurface = eglCreateWindowSurface(
        eglDisplay, eglConfig, reinterpret_cast<EGLNativeWindowType>(output.eglWindow), nullptr);
    if (output.eglSurface == EGL_NO_SURFACE) {
      wl_egl_window_destroy(output.eglWindow);
      output.eglWindow = nullptr;
      return false;
    }
  } else {
    wl_egl_window_resize(output.eglWindow, width, height, 0, 0);
  }
  return true;
}

// Notes a frame that could not be shown on an output: said once until one is shown again,
// and tried again at the output's next frame. A lost context ends the run.
void NoteFailedFrame(Output& output, const char* call) {
  const EGLint error = eglGetError();
  if (!output.failing || error == EGL_CONTEXT_LOST) {
    std::fprintf(stderr, "%s(): error 0x%x\n", call, error);
  }
  output.failing = true;
  output.due = true;
  news.failed = news.failed || error == EGL_CONTEXT_LOST;
}

// Draws the frame into one output's surface at its own pixels and presents it, asking to be
// told when the compositor wants the next; false where it could not.
bool ShowFrameOn(Output& output) {
  output.due = false;
  const int logicalWidth = std::max(output.width, 1);
  const int logicalHeight = std::max(output.height, 1);
  const int width = PixelsOf(output, logicalWidth);
  const int height = PixelsOf(output, logicalHeight);
  if (!FitBuffer(output, width, height)) {
    NoteFailedFrame(output, "eglCreateWindowSurface");
    return false;
  }
  FitSurface(output, logicalWidth, logicalHeight);
  if (eglMakeCurrent(eglDisplay, output.eglSurface, output.eglSurface, eglContext) == EGL_FALSE) {
    NoteFailedFrame(output, "eglMakeCurrent");
    return false;
  }
  // The compositor's frame callbacks pace every surface; EGL's own wait for them would hold
  // the other surfaces and the input behind an output that is not shown.
  eglSwapInterval(eglDisplay, 0);
  FitViewport(width, height);
  DrawFrame();
  if (sessionLock != nullptr) {
    DrawLockIndicator(width, height);
  }
  // Asked for before the swap, which commits the surface; a swap that fails commits nothing,
  // and the callback would never come.
  output.frameCallback = wl_surface_frame(output.surface);
  wl_callback_add_listener(output.frameCallback, &kFrameListener, &output);
  const bool feedbackAsked = presentation != nullptr && output.feedback == nullptr;
  if (feedbackAsked) {
    output.feedback = wp_presentation_feedback(presentation, output.surface);
    wp_presentation_feedback_add_listener(output.feedback, &kFeedbackListener, &output);
  }
  if (eglSwapBuffers(eglDisplay, output.eglSurface) == EGL_FALSE) {
    wl_callback_destroy(output.frameCallback);
    output.frameCallback = nullptr;
    if (feedbackAsked) {
      wp_presentation_feedback_destroy(output.feedback);
      output.feedback = nullptr;
    }
    NoteFailedFrame(output, "eglSwapBuffers");
    return false;
  }
  output.failing = false;
  return true;
}

// An EGL configuration for window surfaces drawn with desktop OpenGL, with a depth buffer
// and no alpha channel: the compositor must not see through the black around the picture.
EGLConfig ChooseOpaqueConfig() {
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                           EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                           EGL_DEPTH_SIZE, 16, EGL_NONE};
  constexpr EGLint kMostConfigs = 64;
  std::array<EGLConfig, kMostConfigs> configs{};
  EGLint count = 0;
  eglChooseConfig(eglDisplay, wanted, configs.data(), kMostConfigs, &count);
  for (EGLint i = 0; i < count; ++i) {
    EGLint alpha = 0;
    eglGetConfigAttrib(eglDisplay, configs[i], EGL_ALPHA_SIZE, &alpha);
    if (alpha == 0) {
      return configs[i];
    }
  }
  return nullptr;
}

// libwayland's last message, kept to be said in the run's own line: the compositor's words
// on a request it refused ("wl_surface@3: error 2: ..."), the interface and code named. The
// saver prints nothing else of libwayland's: a run that goes on has nothing to say.
std::array<char, 256> wlMessage{};
void KeepWaylandMessage(const char* format, va_list arguments) {
  std::vsnprintf(wlMessage.data(), wlMessage.size(), format, arguments);
  wlMessage[std::strcspn(wlMessage.data(), "\n")] = '\0';
}

// Notes a connection that failed: a request the compositor refused ends the run in one line
// and status 1, the compositor's going ends it quietly.
void NoteLostConnection() {
  if (!news.gone && wl_display_get_error(display) == EPROTO) {
    std::fprintf(stderr, "%s: the compositor refused a request: %s\n", programName,
                 wlMessage.data());
    news.failed = true;
  }
  news.gone = true;
}

}  // namespace

bool ConnectToCompositor(const char* program, bool toLock) {
  programName = program;
  locking = toLock;
  wl_log_set_handler_client(KeepWaylandMessage);
  display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: no Wayland compositor to connect to (WAYLAND_DISPLAY)\n", program);
    return false;
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  // The globals, then what the outputs and the seat tell of themselves.
  wl_display_roundtrip(display);
  wl_display_roundtrip(display);
  if (locking && (compositor == nullptr || lockManager == nullptr)) {
    std::fprintf(stderr, "%s: the compositor offers no ext_session_lock_manager_v1 to lock the "
                         "session with: lock it with the desktop's own lock\n", program);
    return false;
  }
  if (compositor == nullptr || (layerShell == nullptr && windowManager == nullptr && !locking)) {
    std::fprintf(stderr, "%s: the compositor offers neither zwlr_layer_shell_v1 nor xdg_wm_base "
                         "to cover its outputs\n", program);
    return false;
  }
  return true;
}

bool WatchIdle(const char* program, int seconds) {
  constexpr unsigned kMsPerSecond = 1000;
  const unsigned timeoutMs = static_cast<unsigned>(seconds) * kMsPerSecond;
  if (!WatchSeatIdle(idleNotifier, olderIdleNotifier, timeoutMs) && !WatchGnomeIdle(timeoutMs)) {
    std::fprintf(stderr, "%s: the compositor offers neither ext_idle_notifier_v1 nor "
                         "org_kde_kwin_idle with a seat, nor is org.gnome.Mutter.IdleMonitor "
                         "on the session bus, which --idle needs\n", program);
    return false;
  }
  return true;
}

bool StartGraphics() {
  eglDisplay = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, display, nullptr);
  if (eglDisplay == EGL_NO_DISPLAY || eglInitialize(eglDisplay, nullptr, nullptr) == EGL_FALSE) {
    std::fprintf(stderr, "eglInitialize(): error 0x%x\n", eglGetError());
    return false;
  }
  eglBindAPI(EGL_OPENGL_API);
  eglConfig = ChooseOpaqueConfig();
  if (eglConfig == nullptr) {
    std::fprintf(stderr, "eglChooseConfig(): no opaque OpenGL window configuration\n");
    return false;
  }
  eglContext = eglCreateContext(eglDisplay, eglConfig, EGL_NO_CONTEXT, nullptr);
  if (eglContext == EGL_NO_CONTEXT ||
      eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, eglContext) == EGL_FALSE) {
    std::fprintf(stderr, "eglCreateContext(): error 0x%x\n", eglGetError());
    return false;
  }
  return true;
}

void LockSession() {
  sessionLock = ext_session_lock_manager_v1_lock(lockManager);
  ext_session_lock_v1_add_listener(sessionLock, &kSessionLockListener, nullptr);
  CoverOutputs();
}

void GiveUpLock() {
  ext_session_lock_v1_destroy(sessionLock);
  sessionLock = nullptr;
}

bool UnlockSession() {
  ext_session_lock_v1_unlock_and_destroy(sessionLock);
  sessionLock = nullptr;
  // Only once the compositor has read the unlock may the connection close.
  return wl_display_roundtrip(display) >= 0;
}

void CoverOutputs() {
  covering = true;
  for (Output& output : outputs) {
    if (output.name != 0) {
      CoverOutput(output);
    }
  }
}

void UncoverOutputs() {
  covering = false;
  for (Output& output : outputs) {
    UncoverOutput(output);
  }
  wl_display_flush(display);
}

bool OutputDue(std::size_t slot) {
  return outputs[slot].surface != nullptr && outputs[slot].due;
}

unsigned OutputGeneration(std::size_t slot) { return outputs[slot].generation; }

Presentation OutputPresentation(std::size_t slot) { return outputs[slot].presented; }

bool ShowFrameOnOutput(std::size_t slot) { return ShowFrameOn(outputs[slot]); }

bool WaitForNews(int signalFd, const timespec* timeout) {
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      NoteLostConnection();
      return false;
    }
  }
  wl_display_flush(display);
  // A descriptor of -1, the bus's where none is watched, is passed over.
  std::array<pollfd, 3> watched{{{wl_display_get_fd(display), POLLIN, 0},
                                 {signalFd, POLLIN, 0},
                                 {GnomeIdleFd(), GnomeIdleEvents(), 0}}};
  bool read = true;
  if (ppoll(watched.data(), watched.size(), timeout, nullptr) > 0 &&
      (watched[0].revents & POLLIN) != 0) {
    read = wl_display_read_events(display) == 0;
  } else {
    wl_display_cancel_read(display);
  }
  const bool dispatched = wl_display_dispatch_pending(display) >= 0;
  if (!read || !dispatched || (watched[0].revents & (POLLERR | POLLHUP)) != 0) {
    NoteLostConnection();
  }
  // The session's bus going is the session ending, as the compositor's going is.
  if (watched[2].revents != 0 && !ReadGnomeIdle()) {
    news.gone = true;
  }
  return (watched[1].revents & POLLIN) != 0;
}

HostNews TakeNews() {
  // A surface closed because its output went is no news, nor a device leaving one of ours
  // for another: once the rest of what the compositor said has had time to come too, only
  // surfaces closed on outputs still there, and a device on none of ours, count.
  const auto isClosed = [](const Output& output) { return output.closed; };
  if ((std::any_of(outputs.begin(), outputs.end(), isClosed) || DeviceLeftUs() ||
       activationLost) &&
      !news.gone && wl_display_roundtrip(display) < 0) {
    NoteLostConnection();
  }
  news.closed = std::any_of(outputs.begin(), outputs.end(), isClosed);
  const auto isActivated = [](const Output& output) { return output.activated; };
  const bool windowLeft =
      activationLost && std::none_of(outputs.begin(), outputs.end(), isActivated);
  activationLost = false;
  const SeatNews seat = TakeSeatNews();
  const GnomeIdleNews bus = TakeGnomeIdleNews();
  HostNews taken = news;
  taken.activity = seat.activity;
  taken.takenOver = seat.takenOver || windowLeft;
  taken.idled = seat.idled || bus.idled;
  taken.resumed = seat.resumed || bus.resumed;
  news = {};
  return taken;
}

void Disconnect() {
  if (display == nullptr) {
    return;
  }
  for (Output& output : outputs) {
    UncoverOutput(output);
  }
  if (eglDisplay != EGL_NO_DISPLAY) {
    eglMakeCurrent(eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(eglDisplay);
  }
  ReleaseSeat();
  StopWatchingGnomeIdle();
  wl_display_disconnect(display);
  display = nullptr;
}
