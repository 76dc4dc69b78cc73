// A saver's pace from its swaps' times: whether they wait, and for how many refreshes.
#include "app/frame_pacing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// The judging sleep's share of the plain gap: small enough to fit beside a frame's own work
// in the time its swap waits.
constexpr double kJudgingSleepShare = 0.25;
// A slept gap this much longer than the plain one (half the sleep) means the swaps did not
// take the sleep out of their wait.
constexpr double kLongerGapShare = kJudgingSleepShare / 2;
// How much faster than its nominal rate a display may refresh as measured.
constexpr double kFastDisplayShare = 0.02;
// Where a frame starts within the refresh before the one it is shown at.
constexpr double kStartIntoRefresh = 0.125;
// The least share of its refreshes that may pass between two frames' starts.
constexpr double kShortestFrameShare = 0.75;

}  // namespace

double MedianGapUs(std::span<const double> swapTimesUs) {
  if (swapTimesUs.size() < 2) {
    return 0.0;
  }
  std::array<double, kJudgedGaps> gaps{};
  const std::size_t count = std::min(swapTimesUs.size() - 1, gaps.size());
  for (std::size_t i = 0; i < count; ++i) {
    gaps[i] = swapTimesUs[i + 1] - swapTimesUs[i];
  }
  const auto middle = gaps.begin() + static_cast<std::ptrdiff_t>(count / 2);
  std::nth_element(gaps.begin(), middle, gaps.begin() + static_cast<std::ptrdiff_t>(count));
  return *middle;
}

double JudgingSleepUs(double plainGapUs) { return plainGapUs * kJudgingSleepShare; }

std::optional<double> ReadRefreshPeriod(double plainGapUs, double sleptGapUs) {
  if (plainGapUs <= 0.0 || sleptGapUs >= plainGapUs * (1.0 + kLongerGapShare)) {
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
