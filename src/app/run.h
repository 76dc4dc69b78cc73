// One run of the demo, from SDL's start to the statistics line, in named steps that every
// way into the program calls in the same order: the demo's main, and the screen saver's.
#pragma once

#include <SDL.h>

#include <span>

#include "app/viewport.h"

// Which input ends a run. A window close always does.
enum class Ending {
  kEscape,    // Escape pressed: the demo, and a saver drawing into a window it was handed
  kAnyInput,  // also any key, any mouse button, a move of the mouse beyond a few pixels,
              // the window losing the focus to another
};

// How far the mouse may drift, in pixels either way, before it ends a saver's run.
constexpr int kMouseSlackPixels = 4;

// The window a run draws into and how it is opened.
struct RunWindow {
  int width;
  int height;
  Uint32 extraVideoFlags;  // beside OpenGL's: full screen, no frame
  const char* caption;     // nullptr: the window belongs to another program, keep its title
};

// How a run treats the machine it runs on through the hours nobody watches: the demo's way
// (draw as fast as the swaps go, keep the screen awake as SDL does, pass exact angles, say
// how it went) or a saver's.
struct RunManners {
  bool followDisplay;       // vertical sync asked for, and frames paced: by whole refreshes
                            // where the swaps wait for the display, else by the period
  int framePeriodUs;        // the shortest frame asked for; 0: as fast as the display goes
  bool allowScreenBlanking; // the system's screen saver and monitor power stay the system's
  bool reduceAngles;        // growing camera angles reduced to a turn before they are floats
  bool printStatistics;     // the statistics line at the end
};

// The demo's manners: SDL's defaults, its exact angles and its statistics line.
constexpr RunManners kDemoManners{false, 0, false, false, true};
// A saver's frame period where nothing else is asked: at most 60 frames a second.
constexpr int kSaverFramePeriodUs = 1000000 / 60;

// A saver's manners: paced to this period, letting the screen blank, its angles reduced.
RunManners SaverManners(int framePeriodUs, bool printStatistics);

// The demo's own window: 640 x 480, or the full screen at that mode.
RunWindow DemoWindow(bool fullScreen);

// Starts SDL's video subsystem for a run of these manners, which the later steps keep; on
// failure says so on standard error and gives false.
bool StartVideo(const RunManners& manners);

// Starts only SDL's clock for a run of these manners, for a host that makes its own surfaces
// and GL context; on failure says so on standard error and gives false.
bool StartClock(const RunManners& manners);

// Opens the window and builds everything a frame shows, in the demo's start-up order;
// on failure says why, shuts SDL down and gives false.
bool OpenRun(const RunWindow& window);

// Builds everything a frame shows into the current GL context, fitted to a surface of this
// size, and starts the run's clock and count: OpenRun's part once the window is open. On
// failure says why and gives false.
bool StartScene(int width, int height);

// Puts the picture in the largest centred 4:3 part of a window of this size.
void FitViewport(int windowWidth, int windowHeight);

// Puts the same picture in each of these parts of the window: one a monitor.
void FitViewports(std::span<const Viewport> viewports);

// Takes every waiting event, draws and counts one frame and, in a paced run, sleeps until
// the next frame may start; true once an event has ended the run.
bool RunFrame(Ending ending);

// Frees the buffers, shuts SDL down and prints the statistics line where the run's manners
// ask for it; gives the exit status.
int EndRun();
