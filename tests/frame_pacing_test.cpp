#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "app/frame_pacing.h"

namespace {

constexpr int kSaverPeriodUs = 1000000 / 60;

double RefreshUs(double hz) { return 1e6 / hz; }

// The times of the swaps judged: the first gap stretched as a first frame's is, then gaps
// after a frame drawn at once and after one slept before, in turn.
std::vector<double> JudgedSwaps(double firstGapUs, double plainGapUs, double sleptGapUs) {
  std::vector<double> times{0.0, firstGapUs};
  while (times.size() < kJudgedSwaps) {
    times.push_back(times.back() + (times.size() % 2 == 0 ? sleptGapUs : plainGapUs));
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
  EXPECT_EQ(RefreshesPerFrame(0.0, kSaverPeriodUs), 1);
}

TEST(FramePacing, SwapsWaitWhereASleepBeforeThemLeavesTheirGapAndABusyMachineTellsNothing) {
  const double refresh = RefreshUs(144);
  const std::vector<double> waited = JudgedSwaps(5 * refresh, refresh, refresh);
  const SwapJudgement judged = JudgeSwapTimes(waited);
  EXPECT_EQ(judged.verdict, SwapsWait::kYes);
  EXPECT_NEAR(judged.refreshPeriodUs, refresh, 1e-6);
  EXPECT_NEAR(MedianGapUs(waited), refresh, 1e-6);
  // The sleep goes before every other frame: a quarter of the plain gaps' middle so far.
  const std::span<const double> times(waited);
  EXPECT_EQ(JudgingSleepUs(times.first(1)), 0.0);
  EXPECT_EQ(JudgingSleepUs(times.first(3)), 0.0);
  EXPECT_NEAR(JudgingSleepUs(times.first(6)), refresh / 4, 1e-6);
  // Swaps that return once drawn: the sleep adds to the gaps after it, or half of it does.
  const double drawn = 3000.0;
  EXPECT_EQ(JudgeSwapTimes(JudgedSwaps(drawn, drawn, drawn + drawn / 4)).verdict, SwapsWait::kNo);
  EXPECT_EQ(JudgeSwapTimes(JudgedSwaps(drawn, drawn, drawn + drawn / 8)).verdict, SwapsWait::kNo);
  EXPECT_EQ(JudgeSwapTimes(JudgedSwaps(drawn, drawn, drawn + drawn / 9)).verdict, SwapsWait::kYes);
  // A busy machine's: the slept gaps no longer than the plain ones, but scattered, or the
  // plain ones scattered.
  std::vector<double> busy{0.0};
  for (const double gap : {2000, 3000, 9000, 3100, 2100, 2900, 8800, 3000, 2050, 3050,
                           9500, 2950, 2000, 3000, 7000, 3100, 4000, 2900, 2100, 3000}) {
    busy.push_back(busy.back() + gap);
  }
  EXPECT_EQ(JudgeSwapTimes(busy).verdict, SwapsWait::kCannotTell);
  std::vector<double> sleptScattered{0.0};
  for (int gap = 0; gap < 2 * kJudgedGaps; ++gap) {
    const bool stretched = gap % 6 == 1;  // four of the ten slept gaps
    sleptScattered.push_back(sleptScattered.back() + (stretched ? 6 * drawn : drawn));
  }
  EXPECT_EQ(JudgeSwapTimes(sleptScattered).verdict, SwapsWait::kCannotTell);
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
