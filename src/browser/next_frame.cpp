// The browser draws a frame and delivers input only when the page's script gives control
// back. The demo's main loop never returns, so each buffer swap gives control back until
// the browser's next animation frame, and the loop carries on from there. While the browser
// has taken the WebGL context away, nothing it draws could be seen: the loop waits, without
// recolouring or uploading, until the context comes back or the run is asked to end (the
// page's End, or Escape); once it is back, the graphics are made again first, and if it is
// taken away again while they are made, the wait starts over.
#include <SDL.h>
#include <emscripten.h>

#include "legacy_gl.h"

namespace {

EM_ASYNC_JS(void, WaitForNextAnimationFrame, (), {
  await new Promise(requestAnimationFrame);
});

// How often a run whose graphics are gone looks whether they are back, in milliseconds:
// often enough to go on at once, rarely enough to cost nothing.
constexpr int kLostGraphicsCheckMs = 100;

EM_ASYNC_JS(void, WaitWhileGraphicsLost, (int checkMs), {
  while (GLctx.isContextLost() && !Module.endAsked) {
    await new Promise(function (resume) { setTimeout(resume, checkMs); });
  }
});

// True once for each time the page has seen its context restored (Module.contextRestored).
EM_JS(bool, TakeContextRestored, (), {
  var restored = Module.contextRestored === true;
  Module.contextRestored = false;
  return restored;
});

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
  WaitForNextAnimationFrame();
  do {
    WaitWhileGraphicsLost(kLostGraphicsCheckMs);
  } while (TakeContextRestored() && !RemakeLostGraphics());
}

// The page's SDL has nothing to shut down; its own SDL_Quit only says so, on the standard
// output that carries the statistics line.
extern "C" void SDL_Quit() {}
