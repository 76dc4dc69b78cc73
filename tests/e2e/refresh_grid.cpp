// Preloaded into a saver to give it a display that refreshes on a fixed grid, as a monitor
// does: once the program has asked for vertical sync, each buffer swap returns at the first
// refresh after it was called; without the ask, at once, as a driver whose default is off
// does. Each swap's return is appended to the record, in microseconds of the monotonic clock.
//
//   REFRESH_GRID_HZ   the display's refresh rate, such as 60.02, 75 or 144
//   REFRESH_GRID_OUT  the record, one line a swap
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr long kNanosecondsPerMicrosecond = 1000;

bool vsyncAsked = false;

double NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * kMicrosecondsPerSecond +
         static_cast<double>(now.tv_nsec) / kNanosecondsPerMicrosecond;
}

// The first refresh after now, on a grid of this period from the clock's zero, slept to.
double SleepToNextRefresh(double periodUs) {
  const double now = NowUs();
  const double refresh = (static_cast<long long>(now / periodUs) + 1) * periodUs;
  const auto whole = static_cast<long long>(refresh);
  timespec at{static_cast<time_t>(whole / 1000000),
              static_cast<long>(whole % 1000000) * kNanosecondsPerMicrosecond};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
  return NowUs();
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_GL_SetAttribute(SDL_GLattr attribute, int value) {
  static const auto next = Next<int (*)(SDL_GLattr, int)>("SDL_GL_SetAttribute");
  if (attribute == SDL_GL_SWAP_CONTROL) {
    vsyncAsked = value > 0;
  }
  return next(attribute, value);
}

extern "C" void SDL_GL_SwapBuffers() {
  static const auto next = Next<void (*)()>("SDL_GL_SwapBuffers");
  static std::FILE* record = std::fopen(std::getenv("REFRESH_GRID_OUT"), "w");
  next();
  const double hz = std::atof(std::getenv("REFRESH_GRID_HZ"));
  const double returned = vsyncAsked ? SleepToNextRefresh(kMicrosecondsPerSecond / hz) : NowUs();
  std::fprintf(record, "%.1f\n", returned);
  std::fflush(record);
}
