// One frame: colours, camera, the tunnel, the swap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "app/viewport.h"

// The display list that holds the tunnel; its name is fixed, never generated.
constexpr unsigned kTunnelList = 1;
// The radius of the tunnel's ring: the mesh is built round it, the inside camera rides it.
constexpr float kRingRadius = 5.0f;

// How far the inside camera has travelled round the ring; reset before the main loop.
extern std::uint32_t travelAccumulator;

// Whether the camera's angles are reduced to one revolution before OpenGL gets them as
// floats: off for the demo, which passes its exact values; on for the savers, whose angles
// grow all night.
extern bool reduceCameraAngles;

// The most pictures a frame holds: one a monitor, for more monitors than a desk has.
constexpr std::size_t kMostViewports = 16;

// Where the frames go: one picture in each viewport (the first kMostViewports), the same
// frame in all. With one viewport it is set here, once; with several, each is set before
// its picture.
void SetFrameViewports(std::span<const Viewport> viewports);

// Recolours the plasma and turns the camera for the next frame: once a frame, however many
// surfaces show it.
void AdvanceFrame();

// Draws the frame into the current surface's viewports, up to the flush; the caller presents it.
void DrawFrame();

// Draws and presents one complete frame in SDL's window.
void RenderFrame();
