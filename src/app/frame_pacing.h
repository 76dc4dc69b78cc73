// A saver's pace, reckoned without a clock of its own: from the times its swaps returned.
// Where the swaps wait for the display, frames last whole refreshes; where they do not, a
// deadline a period after the last frame keeps the pace.
#pragma once

#include <array>
#include <span>

// Swaps timed to judge whether they wait: this many gaps as fast as they go, and as many
// with a short sleep before the frame, taken in turn.
constexpr int kJudgedGaps = 10;
constexpr int kJudgedSwaps = 2 * kJudgedGaps + 1;

// Where frames last whole refreshes, they may come this much faster than the period asks:
// at the savers' 60 a second, up to 75 (a 75 Hz display is drawn at every refresh, a 144 Hz
// one at every other).
constexpr double kRefreshRateSlack = 1.25;

// The middle of the gaps between these swap times, all in microseconds; 0 for fewer than
// two times.
double MedianGapUs(std::span<const double> swapTimesUs);

// The sleep before the next frame while the swaps are judged, given the times of those
// swapped so far: after every other swap, a quarter of the middle plain gap, which a swap
// that waits for the next refresh takes out of its own wait; else none.
double JudgingSleepUs(std::span<const double> swapTimesUs);

// What the kJudgedSwaps swaps timed tell: that they wait for the display (the middle plain
// gap its refresh period), where the sleeps left the gaps after them as they were; that they
// do not, where the sleeps made those gaps longer; nothing, where the gaps of either kind
// scatter, as a busy machine's do.
enum class SwapsWait { kYes, kNo, kCannotTell };
struct SwapJudgement {
  SwapsWait verdict;
  double refreshPeriodUs;  // where they wait
};
SwapJudgement JudgeSwapTimes(std::span<const double> swapTimesUs);

// Where the swaps' times told nothing, they are timed again this long after, then after
// twice as long each time, up to the longest.
constexpr double kFirstRejudgingUs = 1e6;
constexpr double kLongestRejudgingUs = 64e6;

// How many whole refreshes each frame lasts: the fewest that keep the rate within
// kRefreshRateSlack of one frame a period, allowing the display to run a little fast. One
// for a period of 0, where no pace is asked, and for no refresh period.
int RefreshesPerFrame(double refreshPeriodUs, int framePeriodUs);

// When the next frame may start, its swap having returned at swappedUs on a refresh and the
// last frame having started at lastStartUs: an eighth of a refresh into the last refresh
// before the one it is shown at, so that its swap waits the rest of the way; never sooner
// than three quarters of its refreshes after the last start, should the swaps stop waiting.
double NextFrameStartUs(double swappedUs, double lastStartUs, double refreshPeriodUs,
                        int refreshes);

// The refreshes of an output whose compositor asks for each frame (a Wayland frame callback),
// as a showing learns them, in microseconds of one steady clock: the refresh period as the
// compositor tells it with each frame shown, else the times the first frames were asked for,
// each started at once; then each frame lasts whole refreshes.
struct RefreshPace {
  std::array<double, kJudgedGaps + 1> askedUs{};
  int timed = 0;
  double refreshUs = 0.0;
  int refreshes = 1;
  double lastStartUs = 0.0;
  double shownUs = 0.0;  // when the compositor said the last frame was shown; 0: not told
};

// When the frame asked for at askedUs may start: at once while the refreshes are timed, then
// whole refreshes after the ask; never sooner than its whole refreshes after the last start,
// less an eighth of a refresh, nor than an eighth into the last refresh before the one it is
// shown at, reckoned from when the last frame was shown where that was told.
double FrameStartUs(const RefreshPace& pace, double askedUs);

// Notes a frame asked for at askedUs and started at startUs; once enough are timed, sets the
// pace for frames of this period.
void NoteFrame(RefreshPace& pace, double askedUs, double startUs, int framePeriodUs);

// Takes what the compositor told of the last frame shown (at shownUs, on an output refreshing
// every refreshUs): where it tells a refresh period, that sets the pace at once, instead of
// the times of the first frames asked for.
void NotePresentation(RefreshPace& pace, double shownUs, double refreshUs, int framePeriodUs);

// How long each frame lasts once the refreshes are judged; 0 before.
double FrameLengthUs(const RefreshPace& pace);
