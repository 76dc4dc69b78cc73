// A saver's pace from its swaps' times: whether they wait, and for how many refreshes.
#include "app/frame_pacing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The judging sleep's share of the plain gap: small enough to fit beside a frame's own work
// in the time its swap waits.
constexpr double kJudgingSleepShare = 0.25;
// Slept gaps longer than the plain ones by half the sleep or more: the swaps did not take the
// sleep out of their wait.
constexpr double kLongerBySleepShare = 0.5;
// Gaps that tell something sit on one grid: at least this share of them lie within
// kGridTolerance of their middle. A busy machine's scattered gaps prove nothing.
constexpr double kOnGridShare = 0.75;
constexpr double kGridTolerance = 0.125;
// How much faster than its nominal rate a display may refresh as measured.
constexpr double kFastDisplayShare = 0.02;
// Where a frame starts within the refresh before the one it is shown at.
constexpr double kStartIntoRefresh = 0.125;
// The least share of its refreshes that may pass between two frames' starts.
constexpr double kShortestFrameShare = 0.75;
// How much of a refresh sooner than its whole refreshes after the last a frame asked for may
// start: a scheduler's jitter. A compositor that repaints as soon as a frame comes asks for
// the next one at once, and this is all that holds the pace there.
constexpr double kAskedStartJitter = 0.125;

// A frame's start, held to no sooner than its share of its refreshes after the last start.
double NoSoonerThanItsShare(double startUs, double lastStartUs, double refreshPeriodUs,
                            int refreshes) {
  return std::max(startUs, lastStartUs + refreshes * kShortestFrameShare * refreshPeriodUs);
}

// Every step-th gap between these swap times, from the first-th on.
struct Gaps {
  std::array<double, kJudgedSwaps> us{};
  std::size_t count = 0;
};
Gaps GapsOf(std::span<const double> timesUs, std::size_t first, std::size_t step) {
  Gaps gaps;
  for (std::size_t i = first; i + 1 < timesUs.size() && gaps.count < gaps.us.size(); i += step) {
    gaps.us[gaps.count++] = timesUs[i + 1] - timesUs[i];
  }
  return gaps;
}

// The middle of these gaps; 0 for none.
double MedianOf(Gaps gaps) {
  if (gaps.count == 0) {
    return 0.0;
  }
  const auto end = gaps.us.begin() + static_cast<std::ptrdiff_t>(gaps.count);
  const auto middle = gaps.us.begin() + static_cast<std::ptrdiff_t>(gaps.count / 2);
  std::nth_element(gaps.us.begin(), middle, end);
  return *middle;
}

// Whether most of these gaps lie near their middle, as gaps on one grid do.
bool OnOneGrid(const Gaps& gaps) {
  const double middle = MedianOf(gaps);
  const auto end = gaps.us.begin() + static_cast<std::ptrdiff_t>(gaps.count);
  const auto near = std::count_if(gaps.us.begin(), end, [middle](double gap) {
    return std::abs(gap - middle) <= middle * kGridTolerance;
  });
  return static_cast<double>(near) >= kOnGridShare * static_cast<double>(gaps.count);
}

// The sleep before a slept frame, given the middle plain gap.
double SleepForPlainGap(double plainGapUs) { return plainGapUs * kJudgingSleepShare; }

// The gaps after frames drawn at once, and after frames slept before.
Gaps PlainGaps(std::span<const double> timesUs) { return GapsOf(timesUs, 0, 2); }
Gaps SleptGaps(std::span<const double> timesUs) { return GapsOf(timesUs, 1, 2); }

}  // namespace

double MedianGapUs(std::span<const double> swapTimesUs) {
  return MedianOf(GapsOf(swapTimesUs, 0, 1));
}

double JudgingSleepUs(std::span<const double> swapTimesUs) {
  const bool nextGapSlept = swapTimesUs.size() % 2 == 0;
  return nextGapSlept ? SleepForPlainGap(MedianOf(PlainGaps(swapTimesUs))) : 0.0;
}

SwapJudgement JudgeSwapTimes(std::span<const double> swapTimesUs) {
  const Gaps plain = PlainGaps(swapTimesUs);
  const Gaps slept = SleptGaps(swapTimesUs);
  const double plainGapUs = MedianOf(plain);
  if (plainGapUs <= 0.0 || !OnOneGrid(plain) || !OnOneGrid(slept)) {
    return {SwapsWait::kCannotTell, 0.0};
  }
  if (MedianOf(slept) >= plainGapUs + SleepForPlainGap(plainGapUs) * kLongerBySleepShare) {
    return {SwapsWait::kNo, 0.0};
  }
  return {SwapsWait::kYes, plainGapUs};
}

int RefreshesPerFrame(double refreshPeriodUs, int framePeriodUs) {
  if (refreshPeriodUs <= 0.0) {
    return 1;
  }
  const double shortestFrameUs = framePeriodUs / kRefreshRateSlack;
  const double refreshes = shortestFrameUs / (refreshPeriodUs * (1.0 + kFastDisplayShare));
  return std::max(1, static_cast<int>(std::ceil(refreshes)));
}

double NextFrameStartUs(double swappedUs, double lastStartUs, double refreshPeriodUs,
                        int refreshes) {
  const double intoLastRefresh =
      refreshes > 1 ? swappedUs + (refreshes - 1 + kStartIntoRefresh) * refreshPeriodUs
                    : swappedUs;
  return NoSoonerThanItsShare(intoLastRefresh, lastStartUs, refreshPeriodUs, refreshes);
}

double FrameStartUs(const RefreshPace& pace, double askedUs) {
  if (pace.timed <= kJudgedGaps) {
    return askedUs;
  }
  // The ask comes after the refresh that showed the last frame, late by the compositor's
  // telling and the saver's waking: a frame started whole refreshes after it is as far into
  // its refresh as the frames started at once while judging were, which made every refresh.
  // (A swap comes back on the refresh itself, hence the eighth into it there.)
  const double intoLastRefresh =
      pace.shownUs + (pace.refreshes - 1 + kStartIntoRefresh) * pace.refreshUs;
  return std::max({askedUs + (pace.refreshes - 1) * pace.refreshUs,
                   pace.lastStartUs + FrameLengthUs(pace) - kAskedStartJitter * pace.refreshUs,
                   intoLastRefresh});
}

void NoteFrame(RefreshPace& pace, double askedUs, double startUs, int framePeriodUs) {
  pace.lastStartUs = startUs;
  if (pace.timed > kJudgedGaps) {
    return;
  }
  pace.askedUs[static_cast<std::size_t>(pace.timed++)] = askedUs;
  if (pace.timed > kJudgedGaps) {
    pace.refreshUs = MedianGapUs(pace.askedUs);
    pace.refreshes = RefreshesPerFrame(pace.refreshUs, framePeriodUs);
  }
}

void NotePresentation(RefreshPace& pace, double shownUs, double refreshUs, int framePeriodUs) {
  if (refreshUs <= 0.0) {
    return;
  }
  pace.timed = kJudgedGaps + 1;
  pace.refreshUs = refreshUs;
  pace.refreshes = RefreshesPerFrame(refreshUs, framePeriodUs);
  pace.shownUs = shownUs;
}

double FrameLengthUs(const RefreshPace& pace) {
  return pace.timed > kJudgedGaps ? pace.refreshUs * pace.refreshes : 0.0;
}
