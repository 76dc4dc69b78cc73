// Preloaded into a saver to give it a display that refreshes on a fixed grid, as a monitor
// does: once the program has asked for vertical sync, each buffer swap returns at the first
// refresh after it was called; without the ask, at once, as a driver whose default is off
// does. Each swap appends to the record the number of the refresh that shows its frame (the
// first after the call, counted from the monotonic clock's zero), which late wake-ups on a
// busy machine do not change.
//
//   REFRESH_GRID_HZ   the display's refresh rate, such as 60.02, 75 or 144
//   REFRESH_GRID_OUT  the record, one line a swap
//   REFRESH_GRID_BUSY_SECONDS  for this long from the first swap, each waiting swap is shown
//                     0, 1, 2 or 3 refreshes late in turn, as on a machine too busy to keep up
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr double kMicrosecondsPerSecond = 1e6;
constexpr long kNanosecondsPerMicrosecond = 1000;

// How many refreshes late a busy machine shows a frame, in turn.
constexpr long long kBusyLateRefreshes = 4;

bool vsyncAsked = false;

double NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * kMicrosecondsPerSecond +
         static_cast<double>(now.tv_nsec) / kNanosecondsPerMicrosecond;
}

// The number of the first refresh after now, on a grid of this period from the clock's zero.
long long NextRefresh(double periodUs) { return static_cast<long long>(NowUs() / periodUs) + 1; }

// Sleeps until this refresh, on a grid of this period.
void SleepToRefresh(long long refresh, double periodUs) {
  const auto at = static_cast<long long>(static_cast<double>(refresh) * periodUs);
  const timespec wake{static_cast<time_t>(at / 1000000),
                      static_cast<long>(at % 1000000) * kNanosecondsPerMicrosecond};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) != 0) {
  }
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
  static const double periodUs =
      kMicrosecondsPerSecond / std::atof(std::getenv("REFRESH_GRID_HZ"));
  static const char* busySeconds = std::getenv("REFRESH_GRID_BUSY_SECONDS");
  static const double busyUntilUs =
      NowUs() + (busySeconds != nullptr ? std::atof(busySeconds) * kMicrosecondsPerSecond : 0.0);
  static long long swaps = 0;
  next();
  const bool busy = NowUs() < busyUntilUs;
  const long long shownAt = NextRefresh(periodUs) + (busy ? swaps % kBusyLateRefreshes : 0);
  ++swaps;
  if (vsyncAsked) {
    SleepToRefresh(shownAt, periodUs);
  }
  std::fprintf(record, "%lld\n", shownAt);
  std::fflush(record);
}
