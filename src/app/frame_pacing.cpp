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
// Swaps that wait land on one grid: at least this share of the gaps judged lie within
// kGridTolerance of the middle plain gap. A busy machine's scattered gaps prove nothing.
constexpr double kOnGridShare = 0.75;
constexpr double kGridTolerance = 0.125;
// How much faster than its nominal rate a display may refresh as measured.
constexpr double kFastDisplayShare = 0.02;
// Where a frame starts within the refresh before the one it is shown at.
constexpr double kStartIntoRefresh = 0.125;
// The least share of its refreshes that may pass between two frames' starts.
constexpr double kShortestFrameShare = 0.75;

// The middle of every step-th gap between these swap times, from the first-th on; 0 for none.
double MedianOfGaps(std::span<const double> timesUs, std::size_t first, std::size_t step) {
  std::array<double, kJudgedSwaps> gaps{};
  std::size_t count = 0;
  for (std::size_t i = first; i + 1 < timesUs.size() && count < gaps.size(); i += step) {
    gaps[count++] = timesUs[i + 1] - timesUs[i];
  }
  if (count == 0) {
    return 0.0;
  }
  const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(gaps.begin(), middle, gaps.begin() + static_cast<std::ptrdiff_t>(count));
  return *middle;
}

// The middle gap after a frame drawn at once, and after a frame slept before.
double MedianPlainGapUs(std::span<const double> timesUs) { return MedianOfGaps(timesUs, 0, 2); }
double MedianSleptGapUs(std::span<const double> timesUs) { return MedianOfGaps(timesUs, 1, 2); }

// How many of the gaps between these swap times lie within kGridTolerance of this one.
std::size_t GapsNear(std::span<const double> timesUs, double gapUs) {
  std::size_t near = 0;
  for (std::size_t i = 1; i < timesUs.size(); ++i) {
    near += std::abs(timesUs[i] - timesUs[i - 1] - gapUs) <= gapUs * kGridTolerance ? 1 : 0;
  }
  return near;
}

}  // namespace

double MedianGapUs(std::span<const double> swapTimesUs) {
  return MedianOfGaps(swapTimesUs, 0, 1);
}

double JudgingSleepUs(std::span<const double> swapTimesUs) {
  const bool nextGapSlept = swapTimesUs.size() % 2 == 0;
  return nextGapSlept ? MedianPlainGapUs(swapTimesUs) * kJudgingSleepShare : 0.0;
}

std::optional<double> ReadRefreshPeriod(std::span<const double> swapTimesUs) {
  const double plainGapUs = MedianPlainGapUs(swapTimesUs);
  const double sleepUs = plainGapUs * kJudgingSleepShare;
  const bool sleptTakenOut =
      MedianSleptGapUs(swapTimesUs) < plainGapUs + sleepUs * kLongerBySleepShare;
  const bool onGrid = static_cast<double>(GapsNear(swapTimesUs, plainGapUs)) >=
                      kOnGridShare * static_cast<double>(swapTimesUs.size() - 1);
  if (plainGapUs <= 0.0 || !sleptTakenOut || !onGrid) {
    return std::nullopt;
  }
  return plainGapUs;
}

int RefreshesPerFrame(double refreshPeriodUs, int framePeriodUs) {
  const double shortestFrameUs = framePeriodUs / kRefreshRateSlack;
  const double refreshes = shortestFrameUs / (refreshPeriodUs * (1.0 + kFastDisplayShare));
  return std::max(1, static_cast<int>(std::ceil(refreshes)));
}

double NextFrameStartUs(double swappedUs, double lastStartUs, double refreshPeriodUs,
                        int refreshes) {
  const double intoLastRefresh =
      refreshes > 1 ? swappedUs + (refreshes - 1 + kStartIntoRefresh) * refreshPeriodUs
                    : swappedUs;
  const double soonest = lastStartUs + refreshes * kShortestFrameShare * refreshPeriodUs;
  return std::max(intoLastRefresh, soonest);
}
