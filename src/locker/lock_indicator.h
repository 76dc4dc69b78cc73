// What the lock shows over the tunnel: a ring whose lit piece moves with each key, without
// telling how many were typed; "checking" while the password is checked, "wrong" after a
// wrong one; "Caps Lock" while it is on. Drawn as shapes at the surface's own pixels, sharp
// at any scale.
#pragma once

#include <cstdint>
#include <vector>

#include "locker/typing.h"

// Where the lock stands.
enum class LockPhase { kTyping, kChecking, kWrong };
struct LockIndicator {
  LockPhase phase = LockPhase::kTyping;
  Edit mark = Edit::kNone;  // what the last key did: the lit piece's colour
  uint32_t keys = 0;  // keys answered: moves the lit piece
  bool capsLock = false;
};

// The lock's indicator as it stands.
extern LockIndicator lockIndicator;

// A filled four-sided shape in pixels from the surface's lower left, and its colour.
struct Shape {
  float x[4];
  float y[4];
  uint32_t colour;  // 0xRRGGBB
};

// The shapes of the indicator on a surface of these pixels.
std::vector<Shape> IndicatorShapes(const LockIndicator& indicator, int width, int height);

// Draws the indicator over the frame in the current GL context, leaving its state as found.
void DrawLockIndicator(int width, int height);
