// The indicator's shapes: a ring of pieces round the middle of the surface, words below and
// above it drawn from a stroke font of the few letters they need, each stroke a thin
// four-sided shape; then drawn with the fixed pipeline over whatever the frame left.
#include "locker/lock_indicator.h"

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

LockIndicator lockIndicator;

namespace {

// The ring: this many pieces, its radius a share of the surface's shorter side, its width a
// share of the radius.
constexpr int kRingPieces = 16;
constexpr float kRingRadiusShare = 0.12F;
constexpr float kRingWidthShare = 0.2F;
// Steps between the pieces lit by successive keys: prime to kRingPieces, so every piece is
// reached and neighbours are far apart.
constexpr uint32_t kPieceStep = 7;

constexpr uint32_t kRingColour = 0x202830;
constexpr uint32_t kTypedColour = 0x60b0ff;
constexpr uint32_t kDeletedColour = 0xffa040;
constexpr uint32_t kClearedColour = 0xffffff;
constexpr uint32_t kCheckingColour = 0xf0d040;
constexpr uint32_t kWrongColour = 0xe03030;
constexpr uint32_t kWordColour = 0xf0f0f0;

// The stroke font: letters on a grid kGlyphAdvance units wide, from the baseline (0) to the
// capitals' height (6), descenders to -2; each stroke two points.
struct Stroke {
  float x0, y0, x1, y1;
};
struct Glyph {
  char letter;
  std::initializer_list<Stroke> strokes;
};
constexpr float kGlyphAdvance = 6.0F;
constexpr float kStrokeWidth = 0.8F;  // in the grid's units
// A word's letters are this many of the ring's radii per grid unit.
constexpr float kUnitShare = 0.05F;
const std::array<Glyph, 16> kGlyphs{{
    {'C', {{4, 6, 0, 6}, {0, 6, 0, 0}, {0, 0, 4, 0}}},
    {'L', {{0, 6, 0, 0}, {0, 0, 4, 0}}},
    {'a', {{0, 4, 4, 4}, {4, 4, 4, 0}, {4, 0, 0, 0}, {0, 0, 0, 2}, {0, 2, 4, 2}}},
    {'c', {{4, 4, 0, 4}, {0, 4, 0, 0}, {0, 0, 4, 0}}},
    {'e', {{0, 2, 4, 2}, {4, 2, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 0}, {0, 0, 4, 0}}},
    {'g', {{4, 4, 0, 4}, {0, 4, 0, 1}, {0, 1, 4, 1}, {4, 4, 4, -2}, {4, -2, 0, -2}}},
    {'h', {{0, 6, 0, 0}, {0, 4, 4, 4}, {4, 4, 4, 0}}},
    {'i', {{2, 4, 2, 0}, {2, 5.2F, 2, 6}}},
    {'k', {{0, 6, 0, 0}, {0, 1.5F, 3.5F, 4}, {1.5F, 2.5F, 4, 0}}},
    {'n', {{0, 4, 0, 0}, {0, 4, 4, 4}, {4, 4, 4, 0}}},
    {'o', {{0, 0, 4, 0}, {4, 0, 4, 4}, {4, 4, 0, 4}, {0, 4, 0, 0}}},
    {'p', {{0, 4, 0, -2}, {0, 4, 4, 4}, {4, 4, 4, 1}, {4, 1, 0, 1}}},
    {'r', {{0, 4, 0, 0}, {0, 3, 1, 4}, {1, 4, 4, 4}}},
    {'s', {{4, 4, 0, 4}, {0, 4, 0, 2}, {0, 2, 4, 2}, {4, 2, 4, 0}, {4, 0, 0, 0}}},
    {'w', {{0, 4, 1, 0}, {1, 0, 2, 3}, {2, 3, 3, 0}, {3, 0, 4, 4}}},
    {' ', {}},
}};

// A stroke from (x0, y0) to (x1, y1), this wide, as a shape.
Shape StrokeShape(float x0, float y0, float x1, float y1, float width, uint32_t colour) {
  const float length = std::hypot(x1 - x0, y1 - y0);
  // Across the stroke, half its width; a dot (no length) is a square.
  const float acrossX = length > 0 ? -(y1 - y0) / length * width / 2 : width / 2;
  const float acrossY = length > 0 ? (x1 - x0) / length * width / 2 : 0;
  const float alongX = length > 0 ? (x1 - x0) / length * width / 2 : 0;
  const float alongY = length > 0 ? (y1 - y0) / length * width / 2 : width / 2;
  return {{x0 - alongX + acrossX, x0 - alongX - acrossX, x1 + alongX - acrossX,
           x1 + alongX + acrossX},
          {y0 - alongY + acrossY, y0 - alongY - acrossY, y1 + alongY - acrossY,
           y1 + alongY + acrossY},
          colour};
}

// Adds a word's strokes, centred on x, its baseline at y, unit pixels to a grid unit.
void AddWord(std::vector<Shape>& shapes, std::string_view word, float x, float y, float unit) {
  float left = x - (static_cast<float>(word.size()) * kGlyphAdvance - 2) * unit / 2;
  for (const char letter : word) {
    for (const Glyph& glyph : kGlyphs) {
      if (glyph.letter != letter) {
        continue;
      }
      for (const Stroke& s : glyph.strokes) {
        shapes.push_back(StrokeShape(left + s.x0 * unit, y + s.y0 * unit, left + s.x1 * unit,
                                     y + s.y1 * unit, kStrokeWidth * unit, kWordColour));
      }
    }
    left += kGlyphAdvance * unit;
  }
}

// The colour of the lit piece after this key.
uint32_t MarkColour(Edit mark) {
  switch (mark) {
    case Edit::kTyped:
      return kTypedColour;
    case Edit::kDeleted:
      return kDeletedColour;
    default:
      return kClearedColour;
  }
}

// Adds the ring: each piece in the phase's colour, or the lit piece in the last key's.
void AddRing(std::vector<Shape>& shapes, const LockIndicator& indicator, float x, float y,
             float radius) {
  const float inner = radius * (1 - kRingWidthShare);
  const uint32_t phaseColour = indicator.phase == LockPhase::kChecking ? kCheckingColour
                               : indicator.phase == LockPhase::kWrong  ? kWrongColour
                                                                       : kRingColour;
  const bool lit = indicator.phase == LockPhase::kTyping && indicator.mark != Edit::kNone;
  const uint32_t litPiece = indicator.keys * kPieceStep % kRingPieces;
  for (int piece = 0; piece < kRingPieces; ++piece) {
    const float from = 2 * std::numbers::pi_v<float> * static_cast<float>(piece) / kRingPieces;
    const float to = 2 * std::numbers::pi_v<float> * static_cast<float>(piece + 1) / kRingPieces;
    const bool isLit = lit && (indicator.mark == Edit::kCleared ||
                               static_cast<uint32_t>(piece) == litPiece);
    shapes.push_back({{x + inner * std::cos(from), x + radius * std::cos(from),
                       x + radius * std::cos(to), x + inner * std::cos(to)},
                      {y + inner * std::sin(from), y + radius * std::sin(from),
                       y + radius * std::sin(to), y + inner * std::sin(to)},
                      isLit ? MarkColour(indicator.mark) : phaseColour});
  }
}

}  // namespace

std::vector<Shape> IndicatorShapes(const LockIndicator& indicator, int width, int height) {
  std::vector<Shape> shapes;
  const float x = static_cast<float>(width) / 2;
  const float y = static_cast<float>(height) / 2;
  const float radius = kRingRadiusShare * static_cast<float>(std::min(width, height));
  const float unit = kUnitShare * radius;
  AddRing(shapes, indicator, x, y, radius);
  const float below = y - radius - 10 * unit;
  if (indicator.phase == LockPhase::kChecking) {
    AddWord(shapes, "checking", x, below, unit);
  } else if (indicator.phase == LockPhase::kWrong) {
    AddWord(shapes, "wrong", x, below, unit);
  }
  if (indicator.capsLock) {
    AddWord(shapes, "Caps Lock", x, y + radius + 4 * unit, unit);
  }
  return shapes;
}

void DrawLockIndicator(int width, int height) {
  constexpr float kChannel = 255.0F;
  constexpr int kRedShift = 16;
  constexpr int kGreenShift = 8;
  constexpr uint32_t kChannelMask = 0xff;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, width, 0, height, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, width, height);
  glBegin(GL_QUADS);
  for (const Shape& shape : IndicatorShapes(lockIndicator, width, height)) {
    glColor3f(static_cast<float>(shape.colour >> kRedShift & kChannelMask) / kChannel,
              static_cast<float>(shape.colour >> kGreenShift & kChannelMask) / kChannel,
              static_cast<float>(shape.colour & kChannelMask) / kChannel);
    for (int corner = 0; corner < 4; ++corner) {
      glVertex2f(shape.x[corner], shape.y[corner]);
    }
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}
