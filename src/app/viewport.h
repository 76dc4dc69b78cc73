// Where in a window the picture goes: the largest 4:3 rectangle, centred; on a desktop of
// several monitors, one such rectangle on each.
#pragma once

#include <span>
#include <vector>

struct Viewport {
  int x;  // from the window's left edge
  int y;  // from the window's bottom edge, as OpenGL counts
  int width;
  int height;
};

// A rectangle of the desktop, as Windows gives monitors: y grows downwards, right and
// bottom are just outside it.
struct ScreenRect {
  int left;
  int top;
  int right;
  int bottom;
};

// The largest 4:3 rectangle that fits a window of this size, centred in it; the rest of
// the window stays black. A 640 x 480 window is filled exactly.
Viewport FitFourThree(int windowWidth, int windowHeight);

// One viewport a monitor, each the largest centred 4:3 rectangle of that monitor, for a
// window that covers the whole desktop; monitors of no area get none. Where no monitor has
// an area (or none is reported), one picture over the whole desktop, not a black one.
std::vector<Viewport> FitEachMonitor(const ScreenRect& desktop,
                                     std::span<const ScreenRect> monitors);
