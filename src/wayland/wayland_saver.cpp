// The demo as a Wayland screen saver: the run's frame on every output, over every window,
// until a key, a button, a touch or a real move of the pointer; or, with --idle, each time
// the seat has been idle that long, for as long as the process lives. A desktop's idle tool
// starts and kills it; SIGTERM and SIGINT end it at once. Paced by the compositor's frame
// callbacks and the --delay deadline, it draws nothing for outputs nobody sees, and never
// holds off the compositor's own blanking, power-off or lock.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>

#include "app/run.h"
#include "app/run_options.h"
#include "saver/saver_arguments.h"
#include "wayland/wayland_host.h"

namespace {

using Clock = std::chrono::steady_clock;

// The scene is built before any surface exists, fitted to the demo's own window; each
// surface sets its own viewport before it is drawn.
constexpr int kSceneWidth = 640;
constexpr int kSceneHeight = 480;

// The ending signals, taken from a descriptor instead of a handler, so that the wait for
// the compositor wakes for them.
int TakeEndingSignals() {
  sigset_t endings;
  sigemptyset(&endings);
  sigaddset(&endings, SIGTERM);
  sigaddset(&endings, SIGINT);
  sigprocmask(SIG_BLOCK, &endings, nullptr);
  return signalfd(-1, &endings, SFD_CLOEXEC);
}

// How long the wait for news may last: until the frame's deadline while a surface is
// ready to draw, else until the compositor says something.
std::optional<timespec> WaitBefore(Clock::time_point due) {
  if (!AnyOutputDue()) {
    return std::nullopt;
  }
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::max(due - Clock::now(), Clock::duration::zero()));
  constexpr long kNanosecondsPerSecond = 1000000000;
  return timespec{static_cast<time_t>(left.count() / kNanosecondsPerSecond),
                  static_cast<long>(left.count() % kNanosecondsPerSecond)};
}

// Covers the outputs and draws on them until the showing ends: true for an ending that
// leaves the process waiting for the next idle time (activity, the seat in use again, the
// compositor closing our surfaces), false for one that ends the process (a signal, the
// compositor gone).
bool Show(int signalFd, int framePeriodUs) {
  CoverOutputs();
  Clock::time_point due = Clock::now();
  for (;;) {
    const std::optional<timespec> wait = WaitBefore(due);
    if (WaitForNews(signalFd, wait ? &*wait : nullptr)) {
      return false;
    }
    const HostNews news = TakeNews();
    if (news.gone) {
      return false;
    }
    if (news.activity || news.resumed || news.closed) {
      UncoverOutputs();
      return true;
    }
    const Clock::time_point now = Clock::now();
    if (now >= due && AnyOutputDue()) {
      DrawDueOutputs();
      // As the other savers keep pace: a frame that ran late is not caught up.
      due = std::max(due + std::chrono::microseconds(framePeriodUs), now);
    }
  }
}

// Waits, using nothing, until the seat has been idle as long as watched; false when a signal
// or the compositor's going ends the process instead.
bool AwaitIdle(int signalFd) {
  for (;;) {
    if (WaitForNews(signalFd, nullptr)) {
      return false;
    }
    const HostNews news = TakeNews();
    if (news.gone) {
      return false;
    }
    if (news.idled && !news.resumed) {
      return true;
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::optional<int> delay = ReadHackDelay(argc, argv, kSaverFramePeriodUs);
  if (!delay) {
    std::fprintf(stderr, "%s: --delay takes 0 to %d microseconds\n", argv[0], kLongestHackDelayUs);
    return 1;
  }
  const std::optional<int> idleSeconds = ReadIdleSeconds(argc, argv);
  if (!idleSeconds) {
    std::fprintf(stderr, "%s: --idle takes 1 to %d seconds\n", argv[0], kLongestIdleSeconds);
    return 1;
  }
  runOptions = ReadRunOptions(argc, argv);
  runOptions.fullScreen = false;  // a saver's screens are the outputs
  const int signalFd = TakeEndingSignals();
  if (!ConnectToCompositor(argv[0]) || (*idleSeconds > 0 && !WatchIdle(argv[0], *idleSeconds)) ||
      !StartClock(SaverManners(*delay, false)) || !StartGraphics() ||
      !StartScene(kSceneWidth, kSceneHeight)) {
    Disconnect();
    return 1;
  }
  if (*idleSeconds == 0) {
    Show(signalFd, *delay);
  } else {
    while (AwaitIdle(signalFd) && Show(signalFd, *delay)) {
    }
  }
  Disconnect();
  close(signalFd);
  return EndRun();
}
