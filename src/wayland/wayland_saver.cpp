// The demo as a Wayland screen saver: the run's frame on every output, over every window,
// until a key, a button, a touch, a real move of the pointer or a lock screen taking the
// keyboard or the pointer; or, with --idle, each time the seat has been idle that long, for as long as the
// process lives. A desktop's idle tool starts and kills it; SIGTERM and SIGINT end it at
// once. Paced by the compositor's frame callbacks, each frame lasting whole refreshes of its
// output (as many as keep near the --delay rate), the flight stepping with the output of the
// shortest frames, it draws nothing for outputs nobody sees, and never holds off the
// compositor's own blanking, power-off or lock. With --lock, it is that lock: the session
// locked through ext-session-lock-v1, the tunnel on every output, until PAM takes the user's
// password; nothing else opens it.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "app/frame_pacing.h"
#include "app/render_frame.h"
#include "app/run.h"
#include "app/run_options.h"
#include "locker/lock_indicator.h"
#include "locker/lock_keys.h"
#include "locker/password.h"
#include "locker/password_check.h"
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

// How long the wait for news may last: until the next thing due, else until the compositor
// says something.
std::optional<timespec> WaitBefore(std::optional<Clock::time_point> due) {
  if (!due) {
    return std::nullopt;
  }
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::max(*due - Clock::now(), Clock::duration::zero()));
  constexpr long kNanosecondsPerSecond = 1000000000;
  return timespec{static_cast<time_t>(left.count() / kNanosecondsPerSecond),
                  static_cast<long>(left.count() % kNanosecondsPerSecond)};
}

// A steady-clock time in microseconds, as the pace is reckoned.
double InMicroseconds(Clock::time_point time) {
  return std::chrono::duration<double, std::micro>(time.time_since_epoch()).count();
}

// The steady clock's span of this many microseconds, and its time point at this many from
// its start, as the pace is reckoned.
Clock::duration Microseconds(double us) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(us));
}
Clock::time_point FromMicroseconds(double us) { return Clock::time_point(Microseconds(us)); }

// A lead that has shown nothing for this many of its frames (its output powered off, hidden),
// and at least this long, longer than any monitor's refresh, leads no more: the others step
// the flight.
constexpr int kSilentLeadFrames = 3;
constexpr double kSilentLeadLeastUs = 250000.0;

// One output in a showing: what is learnt of its refreshes, and what it shows.
struct OutputPace {
  unsigned generation = 0;  // the host's, for the surface and mode the pace was learnt of
  RefreshPace pace;
  std::optional<Clock::time_point> asked;  // when the compositor asked for its next frame
  long shownStep = -1;                     // the flight's step it shows
  Clock::time_point shownAt;
};

// The showing's outputs, and the flight's steps: one a frame of the lead output, the one with
// the shortest frames, so that the others, in step or not, show those steps and never add
// steps of their own.
std::array<OutputPace, kMostOutputs> paces;
long step = 0;
int framePeriodUs = 0;

// How long the output's frames last: as judged, and never shorter than the period asked.
double FrameUs(const OutputPace& output) {
  return std::max(FrameLengthUs(output.pace), static_cast<double>(framePeriodUs));
}

// When a lead that shows nothing would stop leading.
Clock::time_point SilentFrom(const OutputPace& output) {
  const double silentUs = std::max(kSilentLeadFrames * FrameUs(output), kSilentLeadLeastUs);
  return output.shownAt + Microseconds(silentUs);
}

// Learns, as of now, which outputs the compositor asks frames of and what it told of the
// frames shown; an output's new surface or mode starts its pace anew.
void FollowOutputs(Clock::time_point now) {
  for (std::size_t slot = 0; slot < kMostOutputs; ++slot) {
    OutputPace& output = paces[slot];
    if (output.generation != OutputGeneration(slot)) {
      output = OutputPace{.generation = OutputGeneration(slot)};
    }
    const Presentation shown = OutputPresentation(slot);
    NotePresentation(output.pace, shown.shownUs, shown.refreshUs, framePeriodUs);
    if (!OutputDue(slot)) {
      output.asked.reset();
    } else if (!output.asked) {
      output.asked = now;
    }
  }
}

// Whether one output's frames are judged shorter than another's, or judged where the
// other's are not yet.
bool ShorterFrames(const OutputPace& output, const OutputPace& other) {
  const double length = FrameLengthUs(output.pace);
  return length > 0.0 &&
         (FrameLengthUs(other.pace) == 0.0 || length < FrameLengthUs(other.pace));
}

// The output whose frames step the flight: of those showing, not silent, the one with the
// shortest judged frames (the first while none is judged); else the first asked for a frame.
std::optional<std::size_t> ChooseLead(Clock::time_point now) {
  std::optional<std::size_t> lead;
  for (std::size_t slot = 0; slot < kMostOutputs; ++slot) {
    const OutputPace& output = paces[slot];
    const bool showing = output.shownStep >= 0 && now < SilentFrom(output);
    if (showing && (!lead || ShorterFrames(output, paces[*lead]))) {
      lead = slot;
    }
  }
  for (std::size_t slot = 0; !lead && slot < kMostOutputs; ++slot) {
    if (paces[slot].asked) {
      lead = slot;
    }
  }
  return lead;
}

// When the output's next frame may start; none while no frame is asked of it.
std::optional<Clock::time_point> StartOf(const OutputPace& output) {
  if (!output.asked) {
    return std::nullopt;
  }
  return FromMicroseconds(FrameStartUs(output.pace, InMicroseconds(*output.asked)));
}

// Whether the output's next frame is asked for and may start by now.
bool MayStart(const OutputPace& output, Clock::time_point now) {
  const std::optional<Clock::time_point> start = StartOf(output);
  return start && *start <= now;
}

// Shows the flight's step on the output in this slot, now.
void ShowStepOn(std::size_t slot, Clock::time_point now) {
  OutputPace& output = paces[slot];
  const bool shown = ShowFrameOnOutput(slot);
  output.shownStep = step;
  output.shownAt = now;
  if (!shown) {
    // Tried again a frame later (at least a saver's default one), as if asked for then, and
    // not counted in the pace.
    output.asked =
        now + Microseconds(std::max(FrameUs(output), static_cast<double>(kSaverFramePeriodUs)));
    return;
  }
  NoteFrame(output.pace, InMicroseconds(*output.asked), InMicroseconds(now), framePeriodUs);
  output.asked.reset();
}

// Draws what is due now: the lead's frame, a new step, first; then each other output whose
// frame may start, where the flight has stepped since it last showed.
void DrawDueOutputs(Clock::time_point now) {
  const std::optional<std::size_t> lead = ChooseLead(now);
  if (lead && MayStart(paces[*lead], now)) {
    AdvanceFrame();
    ++step;
    ShowStepOn(*lead, now);
  }
  for (std::size_t slot = 0; slot < kMostOutputs; ++slot) {
    if (MayStart(paces[slot], now) && paces[slot].shownStep != step) {
      ShowStepOn(slot, now);
    }
  }
}

// When something is next due: the lead's frame, another output's with a step to show, or a
// silent lead's losing the lead; none while nothing is asked for.
std::optional<Clock::time_point> NextDue(Clock::time_point now) {
  const std::optional<std::size_t> lead = ChooseLead(now);
  std::optional<Clock::time_point> due;
  const auto take = [&due](std::optional<Clock::time_point> time) {
    if (time && (!due || *time < *due)) {
      due = time;
    }
  };
  for (std::size_t slot = 0; slot < kMostOutputs; ++slot) {
    const OutputPace& output = paces[slot];
    if (slot == lead || output.shownStep != step) {
      take(StartOf(output));
    } else if (output.asked && lead) {
      take(SilentFrom(paces[*lead]));
    }
  }
  return due;
}

// Where a showing or a wait leaves the process: going on (to the next showing or wait),
// ending (a signal, the compositor gone), or failing (a fault said on standard error).
enum class Outcome { kGoOn, kEnd, kFail };

// Where news that ends the process leaves it; kGoOn for any other news.
Outcome EndingIn(const HostNews& news) {
  if (news.failed) {
    return Outcome::kFail;
  }
  return news.gone ? Outcome::kEnd : Outcome::kGoOn;
}

// Covers the outputs and draws on them until the showing ends: kGoOn where the process waits
// for the next idle time (activity, the seat in use again, the keyboard taken by a lock or
// another window, the compositor closing our surfaces).
Outcome Show(int signalFd) {
  CoverOutputs();
  paces = {};
  std::optional<Clock::time_point> due;
  for (;;) {
    const std::optional<timespec> wait = WaitBefore(due);
    if (WaitForNews(signalFd, wait ? &*wait : nullptr)) {
      return Outcome::kEnd;
    }
    const HostNews news = TakeNews();
    if (EndingIn(news) != Outcome::kGoOn) {
      return EndingIn(news);
    }
    if (news.activity || news.takenOver || news.resumed || news.closed) {
      UncoverOutputs();
      return Outcome::kGoOn;
    }
    const Clock::time_point now = Clock::now();
    FollowOutputs(now);
    DrawDueOutputs(now);
    due = NextDue(Clock::now());
  }
}

// Waits, using nothing, until the seat has been idle as long as watched: kGoOn then.
Outcome AwaitIdle(int signalFd) {
  for (;;) {
    if (WaitForNews(signalFd, nullptr)) {
      return Outcome::kEnd;
    }
    const HostNews news = TakeNews();
    if (EndingIn(news) != Outcome::kGoOn) {
      return EndingIn(news);
    }
    if (news.idled && !news.resumed) {
      return Outcome::kGoOn;
    }
  }
}

// Where -f asks, the process started waits until the lock it forks says the session is
// locked (status 0) or ends first (its status); only the lock goes on, in a session of its
// own. The descriptor the lock tells through; -1 where there is no one to tell.
int Daemonize() {
  std::array<int, 2> told{};
  if (pipe2(told.data(), O_CLOEXEC) != 0) {
    return -1;
  }
  const pid_t lock = fork();
  if (lock > 0) {
    close(told[1]);
    char locked = 0;
    ssize_t got = 0;
    while ((got = read(told[0], &locked, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) {
      _exit(0);
    }
    int status = 0;
    waitpid(lock, &status, 0);
    _exit(WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1);
  }
  close(told[0]);
  if (lock < 0) {
    close(told[1]);
    return -1;
  }
  setsid();
  return told[1];
}

// Tells the process that started the lock, where it waits, that the session is locked.
void TellLocked(int& toldFd) {
  if (toldFd >= 0) {
    const char locked = 1;
    [[maybe_unused]] const ssize_t written = write(toldFd, &locked, 1);
    close(toldFd);
    toldFd = -1;
  }
}

// Holds the session locked, drawing on every output, until the check takes a password:
// kEnd once unlocked; kFail where the compositor refuses or ends the lock, or the check or
// the connection is lost (the session stays locked), each said on standard error.
Outcome GuardLock(const char* program, int toldFd) {
  LockSession();
  paces = {};
  bool locked = false;
  std::optional<Clock::time_point> due;
  for (;;) {
    const std::optional<timespec> wait = WaitBefore(due);
    const bool answered = WaitForNews(PasswordCheckFd(), wait ? &*wait : nullptr);
    const HostNews news = TakeNews();
    if (news.lockFinished) {
      if (!locked) {
        GiveUpLock();
      }
      std::fprintf(stderr, locked ? "%s: the compositor ended the lock\n"
                                  : "%s: the compositor refused the lock: another holds it\n",
                   program);
      return Outcome::kFail;
    }
    if (news.gone || news.failed) {
      return Outcome::kFail;
    }
    if (news.locked) {
      locked = true;
      TellLocked(toldFd);
    }
    if (answered || LockCheckGone()) {
      const CheckAnswer answer = LockCheckGone() ? CheckAnswer::kGone : ReadCheckAnswer();
      if (answer == CheckAnswer::kGone) {
        std::fprintf(stderr, "%s: the password check ended: the session stays locked\n", program);
        return Outcome::kFail;
      }
      if (answer == CheckAnswer::kRight && locked) {
        return UnlockSession() ? Outcome::kEnd : Outcome::kFail;
      }
      lockIndicator.phase = LockPhase::kWrong;
    }
    const Clock::time_point now = Clock::now();
    FollowOutputs(now);
    DrawDueOutputs(now);
    due = NextDue(now);
  }
}

// Locks the session until the user's password opens it: the process kept out of others'
// reach (no core dump, no tracing by the user's other processes), the password in locked
// memory and checked by a process of its own, started before any thread.
int Lock(const char* program, bool daemonize, int delay) {
  prctl(PR_SET_DUMPABLE, 0);
  const int toldFd = daemonize ? Daemonize() : -1;
  if (daemonize && toldFd < 0) {
    std::fprintf(stderr, "%s: cannot go on in the background: %s\n", program, strerror(errno));
    return 1;
  }
  if (!KeepPasswordApart(program) || !StartPasswordCheck(program) ||
      !ConnectToCompositor(program, true) || !StartClock(SaverManners(delay, false)) ||
      !StartGraphics() || !StartScene(kSceneWidth, kSceneHeight)) {
    Disconnect();
    return 1;
  }
  const Outcome outcome = GuardLock(program, toldFd);
  ClearPassword();
  Disconnect();
  EndRun();
  return outcome == Outcome::kEnd ? 0 : 1;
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
  framePeriodUs = *delay;
  const int signalFd = TakeEndingSignals();
  const LockRequest lock = ReadLockRequest(argc, argv);
  if (lock.lock) {
    // The ending signals stay held back: no signal opens the lock or ends it.
    if (*idleSeconds > 0) {
      std::fprintf(stderr, "%s: --lock locks at once; --idle is for the saver\n", argv[0]);
      return 1;
    }
    return Lock(argv[0], lock.daemonize, *delay);
  }
  if (!ConnectToCompositor(argv[0], false) || (*idleSeconds > 0 && !WatchIdle(argv[0], *idleSeconds)) ||
      !StartClock(SaverManners(*delay, false)) || !StartGraphics() ||
      !StartScene(kSceneWidth, kSceneHeight)) {
    Disconnect();
    return 1;
  }
  Outcome outcome = Outcome::kGoOn;
  if (*idleSeconds == 0) {
    outcome = Show(signalFd);
  } else {
    while ((outcome = AwaitIdle(signalFd)) == Outcome::kGoOn &&
           (outcome = Show(signalFd)) == Outcome::kGoOn) {
    }
  }
  Disconnect();
  close(signalFd);
  const int status = EndRun();
  return outcome == Outcome::kFail ? 1 : status;
}
