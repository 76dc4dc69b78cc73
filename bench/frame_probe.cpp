// Preloaded into the demo to time it from outside. At each buffer swap it appends one
// line to $FRAME_PROBE_OUT, in ms since the process started:
// "<presented> <first upload of the frame began> <time spent uploading> <surface> <uploads>"
// (0 0 for the two upload times without uploads): the surface is numbered in the order first
// swapped, from 1 (0 for SDL's window), and uploads counts them all since the start, each
// frame of a moving plasma uploading once. Lines go straight to the file, each as it is written, so the probe's own memory
// stays flat however long the run, and the file can be read while the program runs. The
// swaps are SDL's; in a program that swaps through EGL itself (xscreensaver's hacks, measured
// beside the demo's saver), EGL's.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double startedAt = 0.0;
double uploadBeganAt = 0.0;  // of the frame being drawn; 0 before its first upload
double uploadTime = 0.0;
long uploads = 0;
std::FILE* notes = nullptr;
// The surfaces swapped so far, in the order first swapped.
constexpr int kMostSurfaces = 16;
void* surfaces[kMostSurfaces] = {};

// A surface's number, from 1 in the order first swapped; 0 past the most numbered.
int NumberOf(void* surface) {
  for (int i = 0; i < kMostSurfaces; ++i) {
    if (surfaces[i] == nullptr) {
      surfaces[i] = surface;
    }
    if (surfaces[i] == surface) {
      return i + 1;
    }
  }
  return 0;
}

double NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void NoteStart() { startedAt = NowMs(); }

__attribute__((destructor)) void CloseNotes() {
  if (notes != nullptr) {
    std::fclose(notes);
  }
}

// Opened at the first swap: preloading also reaches a wrapper process (a timer), which
// must not touch the file.
void WriteFrame(double presentedAt, int surface) {
  if (notes == nullptr) {
    const char* path = std::getenv("FRAME_PROBE_OUT");
    notes = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (notes == nullptr) {
      return;
    }
    std::setvbuf(notes, nullptr, _IOLBF, BUFSIZ);
  }
  const double began = uploadBeganAt > 0.0 ? uploadBeganAt - startedAt : 0.0;
  std::fprintf(notes, "%.4f %.4f %.4f %d %ld\n", presentedAt - startedAt, began, uploadTime,
               surface, uploads);
}

}  // namespace

extern "C" void SDL_GL_SwapBuffers() {
  static const auto next = Next<void (*)()>("SDL_GL_SwapBuffers");
  next();
  WriteFrame(NowMs(), 0);
  uploadBeganAt = 0.0;
  uploadTime = 0.0;
}

// EGL's swap, by the types its header gives it: a boolean, a display and a surface.
extern "C" unsigned eglSwapBuffers(void* display, void* surface) {
  static const auto next = Next<unsigned (*)(void*, void*)>("eglSwapBuffers");
  const unsigned swapped = next(display, surface);
  WriteFrame(NowMs(), NumberOf(surface));
  return swapped;
}

extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels) {
  static const auto next =
      Next<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)>(
          "glTexImage2D");
  const double before = NowMs();
  next(target, level, internalFormat, width, height, border, format, type, pixels);
  if (uploadBeganAt == 0.0) {
    uploadBeganAt = before;
  }
  uploadTime += NowMs() - before;
  ++uploads;
}
