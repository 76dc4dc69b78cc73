// The demo as a Wayland screen saver: the run's frame on every output, over every window,
// until a key, a button, a touch or a real move of the pointer; or, with --idle, each time
// the seat has been idle that long, for as long as the process lives. A desktop's idle tool
// starts and kills it; SIGTERM and SIGINT end it at once. Paced by the compositor's frame
// callbacks, each frame lasting whole refreshes (as many as keep near the --delay rate), it
// draws nothing for outputs nobody sees, and never holds off the compositor's own blanking,
// power-off or lock.
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>

#include "app/frame_pacing.h"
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

// A steady-clock time in microseconds, as the pace is reckoned.
double InMicroseconds(Clock::time_point time) {
  return std::chrono::duration<double, std::micro>(time.time_since_epoch()).count();
}

// The compositor's refreshes as a showing learns them: the times its first frames were asked
// for, each drawn at once, give the refresh period; then each frame lasts whole refreshes.
struct RefreshPace {
  std::array<double, kJudgedGaps + 1> askedUs{};
  int timed = 0;
  double refreshUs = 0.0;
  int refreshes = 1;
  double lastStartUs = 0.0;
};

// When the frame the compositor asked for at askedUs may be drawn: at once while the
// refreshes are timed, else so that it lasts the pace's whole refreshes.
Clock::time_point FrameStart(const RefreshPace& pace, Clock::time_point asked) {
  if (pace.timed <= kJudgedGaps) {
    return asked;
  }
  const double startUs = NextFrameStartUs(InMicroseconds(asked), pace.lastStartUs,
                                          pace.refreshUs, pace.refreshes);
  return asked + std::chrono::duration_cast<Clock::duration>(
                     std::chrono::duration<double, std::micro>(startUs - InMicroseconds(asked)));
}

// Notes a frame drawn now, asked for at askedUs; once enough are timed, sets the pace.
void NoteFrame(RefreshPace& pace, Clock::time_point asked, int framePeriodUs) {
  pace.lastStartUs = InMicroseconds(Clock::now());
  if (pace.timed > kJudgedGaps) {
    return;
  }
  pace.askedUs[static_cast<std::size_t>(pace.timed++)] = InMicroseconds(asked);
  if (pace.timed > kJudgedGaps) {
    pace.refreshUs = MedianGapUs(pace.askedUs);
    pace.refreshes = RefreshesPerFrame(pace.refreshUs, framePeriodUs);
  }
}

// Covers the outputs and draws on them until the showing ends: true for an ending that
// leaves the process waiting for the next idle time (activity, the seat in use again, the
// compositor closing our surfaces), false for one that ends the process (a signal, the
// compositor gone).
bool Show(int signalFd, int framePeriodUs) {
  CoverOutputs();
  RefreshPace pace;
  std::optional<Clock::time_point> asked;  // when a surface was last asked for a frame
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
    if (!AnyOutputDue()) {
      asked.reset();
      continue;
    }
    if (!asked) {
      asked = now;
      due = FrameStart(pace, now);
    }
    if (now >= due) {
      DrawDueOutputs();
      NoteFrame(pace, *asked, framePeriodUs);
      asked.reset();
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
