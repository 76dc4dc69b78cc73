#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "app/frame_pacing.h"

namespace {

constexpr int kSaverPeriodUs = 1000000 / 60;

double RefreshUs(double hz) { return 1e6 / hz; }

// A display's rate, the frame period asked for, and the whole refreshes each frame lasts.
struct RateCase {
  double hz;
  int periodUs;
  int refreshes;
};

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
  for (const RateCase& c :
       {RateCase{60.02, kSaverPeriodUs, 1}, RateCase{59.94, kSaverPeriodUs, 1},
        RateCase{75, kSaverPeriodUs, 1}, RateCase{75.05, kSaverPeriodUs, 1},
        RateCase{90, kSaverPeriodUs, 2}, RateCase{120, kSaverPeriodUs, 2},
        RateCase{144, kSaverPeriodUs, 2}, RateCase{165, kSaverPeriodUs, 3},
        RateCase{240, kSaverPeriodUs, 4}, RateCase{144, 0, 1}, RateCase{60, 1000000 / 30, 2},
        RateCase{144, 1000000 / 30, 4}, RateCase{60, 50000, 3}}) {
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

// A compositor that repaints only when a frame comes, as Wayland compositors do: a frame
// committed at least kLatchUs before a refresh is shown at it, and the next one is asked for
// tellUs after that refresh (before it, where negative: as it starts the repaint), and where
// told, it says when each frame was shown and its refresh period. The saver notices each ask
// up to kWakeUs late (a scheduler's jitter, the same every run) and takes kDrawUs to draw.
// The refreshes that showed frames.
std::vector<long> RefreshesShowingFrames(double hz, int periodUs, int frames,
                                         double tellUs = 500.0, bool told = false) {
  constexpr double kLatchUs = 1000.0;
  constexpr double kWakeUs = 300.0;
  constexpr double kDrawUs = 2000.0;
  const double refreshUs = RefreshUs(hz);
  uint32_t noise = 1;
  RefreshPace pace;
  std::vector<long> shown;
  double askedUs = refreshUs + tellUs;
  for (int frame = 0; frame < frames; ++frame) {
    noise = noise * 1664525u + 1013904223u;  // a fixed sequence of wake-ups
    const double noticedUs = askedUs + kWakeUs * (noise >> 8) / (1u << 24);
    const double startUs = std::max(FrameStartUs(pace, noticedUs), noticedUs);
    NoteFrame(pace, noticedUs, startUs, periodUs);
    shown.push_back(std::lround(std::ceil((startUs + kDrawUs + kLatchUs) / refreshUs)));
    askedUs = shown.back() * refreshUs + tellUs;
    if (told) {
      NotePresentation(pace, shown.back() * refreshUs, refreshUs, periodUs);
    }
  }
  return shown;
}

TEST(FramePacing, OnACompositorThatRepaintsOnlyForANewFrameEachLastsTheSameWholeRefreshes) {
  for (const RateCase& c :
       {RateCase{59.94, kSaverPeriodUs, 1}, RateCase{75, kSaverPeriodUs, 1},
        RateCase{100, kSaverPeriodUs, 2}, RateCase{144, kSaverPeriodUs, 2},
        RateCase{165, kSaverPeriodUs, 3}, RateCase{240, kSaverPeriodUs, 4},
        RateCase{144, 0, 1}, RateCase{60, 50000, 3}}) {
    const std::vector<long> shown = RefreshesShowingFrames(c.hz, c.periodUs, 400);
    // Once the first frames, shown at every refresh, have told the period.
    for (std::size_t frame = kJudgedGaps + 2; frame < shown.size(); ++frame) {
      ASSERT_EQ(shown[frame] - shown[frame - 1], c.refreshes)
          << c.hz << " Hz, " << c.periodUs << " us, frame " << frame;
    }
    // Told when each frame was shown, and asking for the next as it starts the repaint that
    // shows it, a refresh early: from the second frame on.
    const double earlyUs = -RefreshUs(c.hz) / 2;
    const std::vector<long> told = RefreshesShowingFrames(c.hz, c.periodUs, 400, earlyUs, true);
    for (std::size_t frame = 2; frame < told.size(); ++frame) {
      ASSERT_EQ(told[frame] - told[frame - 1], c.refreshes)
          << c.hz << " Hz, " << c.periodUs << " us, told, frame " << frame;
    }
  }
}

// A compositor with no refreshes of its own, as a headless one: it repaints as soon as a
// frame is committed, but no sooner than kDelayUs after its last repaint, and asks for the
// next frame kTellUs after. The gaps between the repaints that showed frames, from the first
// asked for once the first frames have told the period, and the length each was meant to last.
struct Repaints {
  std::vector<double> gapsUs;
  double frameLengthUs;
};
Repaints RepaintsAsFramesCome(double delayUs, int frames) {
  constexpr double kTellUs = 500.0;
  constexpr double kDrawUs = 1000.0;
  RefreshPace pace;
  Repaints repaints{{}, 0.0};
  double repaintUs = 0.0;
  for (int frame = 0; frame < frames; ++frame) {
    const double askedUs = repaintUs + kTellUs;
    const double startUs = std::max(FrameStartUs(pace, askedUs), askedUs);
    NoteFrame(pace, askedUs, startUs, kSaverPeriodUs);
    const double nextUs = std::max(startUs + kDrawUs, repaintUs + delayUs);
    if (frame > kJudgedGaps + 1) {
      repaints.gapsUs.push_back(nextUs - repaintUs);
    }
    repaintUs = nextUs;
  }
  repaints.frameLengthUs = FrameLengthUs(pace);
  return repaints;
}

TEST(FramePacing, OnACompositorThatRepaintsAsSoonAsAFrameComesNoneComesMuchSoonerThanItsLength) {
  // A headless compositor at 144 Hz waits whole milliseconds: 6.
  for (const double delayUs : {6000.0, 6900.0, 8000.0}) {
    const Repaints repaints = RepaintsAsFramesCome(delayUs, 200);
    ASSERT_GT(repaints.frameLengthUs, delayUs);
    for (const double gapUs : repaints.gapsUs) {
      ASSERT_GE(gapUs, 0.9 * repaints.frameLengthUs) << delayUs << " us between repaints";
    }
  }
}

}  // namespace
