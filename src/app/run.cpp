// A run's start-up in a fixed order, its frames, and its shutdown with the statistics.
#include "app/run.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <thread>

#include "app/frame_pacing.h"
#include "app/render_frame.h"
#include "app/run_options.h"
#include "app/statistics.h"
#include "app/viewport.h"
#include "plasma/plasma.h"
#include "plasma/plasma_image.h"
#include "tunnel/tunnel_mesh.h"

namespace {

constexpr int kWindowWidth = 640;
constexpr int kWindowHeight = 480;
constexpr int kWindowDepth = 32;
constexpr char kCaption[] = "tovrelinkasumora 8)";
// Hardware surface, asynchronous blits, OpenGL.
constexpr Uint32 kBaseVideoFlags = SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_OPENGL;

constexpr double kFieldOfViewDegrees = 45.0;
// 4/3 rounded to single precision and widened again: the projection's exact aspect.
constexpr double kAspect = static_cast<double>(4.0f / 3.0f);
constexpr double kNearPlane = 0.1;
constexpr double kFarPlane = 100.0;

constexpr float kTubeRadius = 0.3f;
constexpr float kTubeDivisions = 64.0f;   // a turn round the tube, divided
constexpr float kRingDivisions = 128.0f;  // a turn round the ring, divided

// SDL's setting that leaves the system's screen saver and monitor power alone; SDL reads it
// when its video starts, and keeps the text as it is given.
char allowScreenSaverSetting[] = "SDL_VIDEO_ALLOW_SCREENSAVER=1";

// How this run treats the machine: set as SDL starts, read by every later step.
RunManners manners = kDemoManners;
// A paced run's first swaps' times, in microseconds: timed to judge whether they wait.
std::array<double, kJudgedSwaps> judgedSwapsUs{};
int judgedSwaps = 0;
// Once judged: the display's refresh period where the swaps wait for it (0 where they do
// not), and how many refreshes a frame lasts.
double refreshPeriodUs = 0.0;
int refreshesPerFrame = 1;
// Where the swaps' times told nothing: when they are timed again (0: they are not), and how
// long after that the time after.
double nextJudgingUs = 0.0;
double rejudgingUs = kFirstRejudgingUs;
// When the current frame started, in microseconds.
double frameStartUs = 0.0;
// Where the swaps do not wait: when the next frame is due, in microseconds.
double nextFrameDueUs = 0.0;
// The run's clock and count, from the end of start-up to the shutdown.
Uint32 startTicks = 0;
Uint32 frames = 0;
// Where the mouse was first seen in this run; a saver ends when it moves away from there.
bool mouseSeen = false;
int mouseX = 0;
int mouseY = 0;

// Sets the OpenGL state that stays fixed for the whole run, projection included.
void SetFixedGlState(int width, int height) {
  FitViewport(width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClearDepth(1.0);
  glDepthFunc(GL_LESS);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glShadeModel(GL_SMOOTH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(kFieldOfViewDegrees, kAspect, kNearPlane, kFarPlane);
  glMatrixMode(GL_MODELVIEW);
}

// Compiles the tunnel once into the display list that every frame replays.
void CompileTunnelList() {
  glNewList(kTunnelList, GL_COMPILE);
  BuildTunnelMesh(kTubeRadius, kRingRadius, kTubeDivisions, kRingDivisions);
  glEndList();
}

// True for a mouse position beyond the slack round where the mouse was first seen.
bool MouseMovedAway(int x, int y) {
  if (!mouseSeen) {
    mouseSeen = true;
    mouseX = x;
    mouseY = y;
    return false;
  }
  return std::abs(x - mouseX) > kMouseSlackPixels || std::abs(y - mouseY) > kMouseSlackPixels;
}

// True for an event that takes the keyboard's focus, or the whole program, away.
bool IsFocusLost(const SDL_ActiveEvent& event) {
  return event.gain == 0 && (event.state & (SDL_APPINPUTFOCUS | SDL_APPACTIVE)) != 0;
}

// True for an event that ends the run: a window close, Escape pressed, and for a saver
// any key or button, a real move of the mouse and another window taking the focus.
bool IsQuitEvent(const SDL_Event& event, Ending ending) {
  if (event.type == SDL_QUIT ||
      (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
    return true;
  }
  if (ending != Ending::kAnyInput) {
    return false;
  }
  return event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN ||
         (event.type == SDL_MOUSEMOTION && MouseMovedAway(event.motion.x, event.motion.y)) ||
         (event.type == SDL_ACTIVEEVENT && IsFocusLost(event.active));
}

// Empties the event queue; true if any event in it ended the run.
bool DrainEvents(Ending ending) {
  bool quit = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    quit = IsQuitEvent(event, ending) || quit;
  }
  return quit;
}

// The steady clock's time, in microseconds.
double NowUs() {
  return std::chrono::duration<double, std::micro>(
             std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sleeps until this steady-clock time, in microseconds.
void SleepUntilUs(double wakeUs) {
  const double now = NowUs();
  if (wakeUs > now) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(wakeUs - now));
  }
}

// Moves the deadline on to the next frame's: a period after the last frame's, or now for a
// frame that ran late, which is not caught up. Without a period there is none.
void AdvanceDeadline() {
  nextFrameDueUs = std::max(nextFrameDueUs + manners.framePeriodUs, NowUs());
}

// Times the run's first swaps, with a short sleep before every other frame, which a swap
// that waits for the display's next refresh takes out of its wait. Once all are timed,
// judges whether the swaps wait, and at what period; where they told nothing, times them
// again later.
void TimeJudgedSwap(double swappedUs) {
  AdvanceDeadline();  // frames drawn fast while judged are slept off should the swaps not wait
  judgedSwapsUs[static_cast<std::size_t>(judgedSwaps++)] = swappedUs;
  const std::span<const double> timed(judgedSwapsUs.data(),
                                      static_cast<std::size_t>(judgedSwaps));
  if (judgedSwaps < kJudgedSwaps) {
    SleepUntilUs(swappedUs + JudgingSleepUs(timed));
    return;
  }
  const SwapJudgement judgement = JudgeSwapTimes(timed);
  refreshPeriodUs = judgement.refreshPeriodUs;
  if (judgement.verdict == SwapsWait::kYes) {
    refreshesPerFrame = RefreshesPerFrame(refreshPeriodUs, manners.framePeriodUs);
  } else if (judgement.verdict == SwapsWait::kCannotTell) {
    nextJudgingUs = swappedUs + rejudgingUs;
    rejudgingUs = std::min(2 * rejudgingUs, kLongestRejudgingUs);
  }
}

// Where the swaps' times told nothing, starts timing them again once it is time.
void RejudgeWhenDue() {
  if (nextJudgingUs > 0.0 && NowUs() >= nextJudgingUs) {
    judgedSwaps = 0;
    nextJudgingUs = 0.0;
  }
}

// In a paced run, sleeps until the next frame may start: by whole refreshes where the swaps
// wait for the display, by the deadline where they do not, barely while they are judged.
void KeepPace() {
  if (!manners.followDisplay) {
    return;
  }
  const double swappedUs = NowUs();
  if (judgedSwaps < kJudgedSwaps) {
    TimeJudgedSwap(swappedUs);
  } else if (refreshPeriodUs > 0.0) {
    SleepUntilUs(NextFrameStartUs(swappedUs, frameStartUs, refreshPeriodUs, refreshesPerFrame));
  } else {
    AdvanceDeadline();
    SleepUntilUs(nextFrameDueUs);
    RejudgeWhenDue();
  }
  frameStartUs = NowUs();
}

// Returns both image buffers to the heap, index map first, and forgets them.
void FreeImageBuffers() {
  std::free(indexMap);
  indexMap = nullptr;
  std::free(rgbImage);
  rgbImage = nullptr;
}

// Takes both image buffers from the heap; on failure says which call failed and why.
bool AllocateImageBuffers() {
  rgbImage = static_cast<std::uint8_t*>(std::malloc(kRgbImageBytes));
  if (rgbImage != nullptr) {
    indexMap = static_cast<std::uint8_t*>(std::malloc(kIndexMapBytes));
  }
  if (rgbImage == nullptr || indexMap == nullptr) {
    std::fprintf(stderr, "malloc(): %s\n", std::strerror(errno));
    FreeImageBuffers();
    return false;
  }
  return true;
}

// Builds what every frame shows: palette, plasma, texture and the tunnel list. The
// plasma's tables and the tunnel's vertex stream are taken from the heap while they are
// built; if that fails, says so and gives false instead of ending the process.
bool BuildScene() {
  try {
    BuildPalette();
    GeneratePlasma(runOptions.stupidPlasma);
    CreatePlasmaTexture();
    CompileTunnelList();
  } catch (const std::bad_alloc& error) {
    std::fprintf(stderr, "operator new(): %s\n", error.what());
    return false;
  }
  return true;
}

}  // namespace

RunManners SaverManners(int framePeriodUs, bool printStatistics) {
  return {true, framePeriodUs, true, true, printStatistics};
}

RunWindow DemoWindow(bool fullScreen) {
  return {kWindowWidth, kWindowHeight, fullScreen ? SDL_FULLSCREEN : 0u, kCaption};
}

bool StartVideo(const RunManners& runManners) {
  manners = runManners;
  if (manners.allowScreenBlanking) {
    SDL_putenv(allowScreenSaverSetting);
  }
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "SDL_Init(): %s\n", SDL_GetError());
    return false;
  }
  return true;
}

bool StartClock(const RunManners& runManners) {
  manners = runManners;
  if (SDL_Init(0) < 0) {
    std::fprintf(stderr, "SDL_Init(): %s\n", SDL_GetError());
    return false;
  }
  return true;
}

bool OpenRun(const RunWindow& window) {
  const Uint32 videoFlags = kBaseVideoFlags | window.extraVideoFlags;
  if (manners.followDisplay) {
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 1);  // the display's pace, where it offers it
  }
  if (SDL_SetVideoMode(window.width, window.height, kWindowDepth, videoFlags) == nullptr) {
    std::fprintf(stderr, "SDL_SetVideoMode(): %s\n", SDL_GetError());
    SDL_Quit();
    return false;
  }
  if (window.caption != nullptr) {
    SDL_WM_SetCaption(window.caption, nullptr);
  }
  if (!StartScene(window.width, window.height)) {
    SDL_Quit();
    return false;
  }
  return true;
}

bool StartScene(int width, int height) {
  SetFixedGlState(width, height);
  if (!AllocateImageBuffers()) {
    return false;
  }
  if (!BuildScene()) {
    FreeImageBuffers();
    return false;
  }
  reduceCameraAngles = manners.reduceAngles;
  travelAccumulator = 0;
  judgedSwaps = 0;
  refreshPeriodUs = 0.0;
  refreshesPerFrame = 1;
  nextJudgingUs = 0.0;
  rejudgingUs = kFirstRejudgingUs;
  frameStartUs = NowUs();
  nextFrameDueUs = frameStartUs;
  startTicks = SDL_GetTicks();
  frames = 0;
  mouseSeen = false;
  return true;
}

void FitViewport(int windowWidth, int windowHeight) {
  const Viewport viewport = FitFourThree(windowWidth, windowHeight);
  SetFrameViewports({&viewport, 1});
}

void FitViewports(std::span<const Viewport> viewports) { SetFrameViewports(viewports); }

bool RunFrame(Ending ending) {
  const bool quit = DrainEvents(ending);
  RenderFrame();
  ++frames;
  KeepPace();
  return quit;
}

int EndRun() {
  FreeImageBuffers();
  const Uint32 elapsedMs = ElapsedMs(startTicks, SDL_GetTicks());
  SDL_Quit();
  if (manners.printStatistics) {
    std::fputs(FormatStatistics(elapsedMs, frames).data(), stdout);
  }
  return 0;
}
