// The per-frame pipeline, top to bottom: recolour, clear, camera, replay, present.
#include "app/render_frame.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>

#include "app/camera.h"
#include "app/run_options.h"
#include "plasma/plasma.h"

std::uint32_t travelAccumulator = 0;
bool reduceCameraAngles = false;

namespace {

constexpr float kOutsideDistance = 12.0f;  // from the ring's centre; the ring's radius is 5

// Where the pictures of a frame go; set at start-up and when the window changes size.
Viewport frameViewports[kMostViewports];
std::size_t viewportCount = 0;

// This frame's two turns of the camera, as OpenGL takes them: about x (outside the tumble,
// inside the roll) and about z (outside the spin, inside the travel round the ring).
struct CameraTurns {
  float aboutX;
  float aboutZ;
};

// An angle as OpenGL gets it: single precision, reduced first where the run asks for it.
float GlDegrees(double degrees) {
  return static_cast<float>(reduceCameraAngles ? ReduceDegrees(degrees) : degrees);
}

// Reads the clock and, inside the tube, takes one more travel step.
CameraTurns TakeCameraTurns() {
  const double ticks = SDL_GetTicks();
  if (runOptions.outOfTunnel) {
    return {GlDegrees(TumbleDegrees(ticks)), GlDegrees(SpinDegrees(ticks))};
  }
  travelAccumulator = AdvanceTravel(travelAccumulator, ticks);
  return {GlDegrees(RollDegrees(ticks)), GlDegrees(TravelDegrees(travelAccumulator))};
}

// Stands back from the ring and lets it tumble with the clock.
void PlaceOutsideCamera(const CameraTurns& turns) {
  glTranslatef(0.0f, 0.0f, -kOutsideDistance);
  glRotatef(turns.aboutX, 1.0f, 0.0f, 0.0f);
  glRotatef(turns.aboutZ, 0.0f, 0.0f, 1.0f);
}

// Looks along the tube from its centre line, rolling, at the travel's point of the ring.
void PlaceInsideCamera(const CameraTurns& turns) {
  glRotatef(90.0f, 0.0f, 1.0f, 0.0f);  // the ring's tangent becomes the line of sight
  glRotatef(turns.aboutX, 1.0f, 0.0f, 0.0f);
  glTranslatef(0.0f, -kRingRadius, 0.0f);  // the eye on the tube's centre line
  glRotatef(turns.aboutZ, 0.0f, 0.0f, 1.0f);
}

// The camera of the frame being drawn, taken once however many surfaces show the frame.
CameraTurns frameTurns{};

}  // namespace

void SetFrameViewports(std::span<const Viewport> viewports) {
  viewportCount = std::min(viewports.size(), std::size(frameViewports));
  std::copy_n(viewports.begin(), viewportCount, frameViewports);
  if (viewportCount == 1) {
    glViewport(frameViewports[0].x, frameViewports[0].y, frameViewports[0].width,
               frameViewports[0].height);
  }
}

void AdvanceFrame() {
  if (!runOptions.noMovingPlasma) {
    CyclePlasmaColours();
  }
  frameTurns = TakeCameraTurns();
}

void DrawFrame() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  for (const Viewport& viewport : std::span(frameViewports, viewportCount)) {
    if (viewportCount > 1) {
      glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    }
    glLoadIdentity();
    if (runOptions.outOfTunnel) {
      PlaceOutsideCamera(frameTurns);
    } else {
      PlaceInsideCamera(frameTurns);
    }
    glCallList(kTunnelList);
  }
  glFlush();
}

void RenderFrame() {
  AdvanceFrame();
  DrawFrame();
  SDL_GL_SwapBuffers();
}
