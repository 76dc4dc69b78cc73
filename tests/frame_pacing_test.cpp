#include <gtest/gtest.h>

#include <vector>

#include "app/frame_pacing.h"

namespace {

constexpr int kSaverPeriodUs = 1000000 / 60;

double RefreshUs(double hz) { return 1e6 / hz; }

// Swap times a gap apart, the first gap stretched as a first frame's is.
std::vector<double> Swaps(double gapUs, double firstGapUs) {
  std::vector<double> times{0.0, firstGapUs};
  while (times.size() < kJudgedGaps + 1) {
    times.push_back(times.back() + gapUs);
  }
  return times;
}

TEST(FramePacing, FramesLastTheFewestWholeRefreshesWithinAQuarterOfThePeriodsRate) {
  struct Case {
    double hz;
    int periodUs;
    int refreshes;
  };
  for (const Case& c : {Case{60.02, kSaverPeriodUs, 1}, Case{59.94, kSaverPeriodUs, 1},
                        Case{75, kSaverPeriodUs, 1}, Case{75.05, kSaverPeriodUs, 1},
                        Case{90, kSaverPeriodUs, 2},
                        Case{120, kSaverPeriodUs, 2}, Case{144, kSaverPeriodUs, 2},
                        Case{165, kSaverPeriodUs, 3}, Case{240, kSaverPeriodUs, 4},
                        Case{144, 0, 1}, Case{60, 1000000 / 30, 2}, Case{144, 1000000 / 30, 4},
                        Case{60, 50000, 3}}) {
    EXPECT_EQ(RefreshesPerFrame(RefreshUs(c.hz), c.periodUs), c.refreshes)
        << c.hz << " Hz, " << c.periodUs << " us";
  }
}

TEST(FramePacing, SwapsWaitWhereASleepBeforeThemLeavesTheirGap) {
  const double refresh = RefreshUs(144);
  const double plain = MedianGapUs(Swaps(refresh, 5 * refresh));
  EXPECT_DOUBLE_EQ(plain, refresh);
  EXPECT_DOUBLE_EQ(ReadRefreshPeriod(plain, MedianGapUs(Swaps(refresh, refresh))).value_or(0.0),
                   refresh);
  // Swaps that return once drawn: the sleep adds to every gap.
  const double drawn = 3000.0;
  const double slept = MedianGapUs(Swaps(drawn + JudgingSleepUs(drawn), drawn));
  EXPECT_EQ(ReadRefreshPeriod(drawn, slept), std::nullopt);
  EXPECT_EQ(ReadRefreshPeriod(0.0, 0.0), std::nullopt);
  EXPECT_EQ(MedianGapUs(std::vector<double>{5.0}), 0.0);
}

TEST(FramePacing, AFrameStartsAnEighthIntoTheRefreshBeforeItsOwnNeverSoonerThanItsShare) {
  const double refresh = 8000.0;
  // Every refresh: at once.
  EXPECT_DOUBLE_EQ(NextFrameStartUs(100000.0, 92000.0, refresh, 1), 100000.0);
  // Every other: an eighth into the next refresh, so that the swap waits for the one after.
  EXPECT_DOUBLE_EQ(NextFrameStartUs(100000.0, 85000.0, refresh, 2), 109000.0);
  // Swaps that have stopped waiting come back at once: three quarters of the frame's
  // refreshes after the last start, not sooner.
  EXPECT_DOUBLE_EQ(NextFrameStartUs(100500.0, 100000.0, refresh, 1), 106000.0);
  EXPECT_DOUBLE_EQ(NextFrameStartUs(90000.0, 100000.0, refresh, 2), 112000.0);
}

}  // namespace
