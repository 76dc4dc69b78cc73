/*
 * Checks the locker's password buffer and lock indicator through their public calls only. The
 * password test works one shared buffer through a fixed order of calls (keep apart, add, delete,
 * clear), and holds a pointer taken early to see that bytes let go become zeros in that same
 * storage. The indicator test flattens the shapes drawn for a 1280 by 720 screen into numbers, so
 * pictures can be compared and gathered in a set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "locker/lock_indicator.h"
#include "locker/password.h"

namespace {

// Copies the current password into a string so its bytes compare with a literal.
std::string Typed() { return {Password().begin(), Password().end()}; }

TEST(Password, KeepsWholeCharactersWithinItsLimitAndWipesWhatItLetsGo) {
  ASSERT_TRUE(KeepPasswordApart("lock_tests"));
  ASSERT_TRUE(AddToPassword("ab"));
  ASSERT_TRUE(AddToPassword("\xc3\x9c"));          // Ü: two bytes
  ASSERT_TRUE(AddToPassword("\xe2\x82\xac"));      // €: three
  const char* const kept = Password().data();
  DeleteLastCharacter();
  EXPECT_EQ(Typed(), "ab\xc3\x9c");
  // After "ab", Ü and € the buffer held 7 bytes; deleting € must zero bytes 4 to 6 in place, not
  // only shorten the length.
  EXPECT_EQ(std::string(kept + 4, 3), std::string(3, '\0'));
  DeleteLastCharacter();
  DeleteLastCharacter();
  EXPECT_EQ(Typed(), "a");
  // A piece that would pass the limit is dropped whole; the limit itself fits.
  EXPECT_FALSE(AddToPassword(std::string(kLongestPassword, 'x')));
  EXPECT_EQ(Typed(), "a");
  // "a" is one byte, so this fills the buffer to exactly kLongestPassword bytes, and the single
  // "y" after it is refused.
  EXPECT_TRUE(AddToPassword(std::string(kLongestPassword - 1, 'x')));
  EXPECT_FALSE(AddToPassword("y"));
  ClearPassword();
  EXPECT_EQ(Typed(), "");
  EXPECT_EQ(std::count(kept, kept + kLongestPassword, '\0'),
            static_cast<long>(kLongestPassword));
  DeleteLastCharacter();
  EXPECT_EQ(Typed(), "");
}

// The shapes as comparable numbers.
std::vector<std::vector<float>> Picture(const LockIndicator& indicator) {
  std::vector<std::vector<float>> picture;
  for (const Shape& shape : IndicatorShapes(indicator, 1280, 720)) {
    picture.push_back({shape.x[0], shape.x[1], shape.x[2], shape.x[3], shape.y[0], shape.y[1],
                       shape.y[2], shape.y[3], static_cast<float>(shape.colour)});
  }
  return picture;
}

TEST(LockIndicator, EachKeyMovesTheMarkButTheRingNeverCountsAndTheWordsComeWithTheirState) {
  LockIndicator indicator{LockPhase::kTyping, Edit::kTyped, 0, false};
  std::set<std::vector<std::vector<float>>> seen;
  // Counts 0 to 15 must each draw differently, and each count 16 higher must draw the same: the
  // mark repeats every 16 keys.
  for (uint32_t keys = 0; keys < 16; ++keys) {
    indicator.keys = keys;
    const auto picture = Picture(indicator);
    EXPECT_TRUE(seen.insert(picture).second) << keys << " keys look as fewer did";
    indicator.keys = keys + 16;
    EXPECT_EQ(Picture(indicator), picture) << "the ring tells " << keys + 16 << " from " << keys;
  }
  // The words add strokes only while they are true.
  indicator.keys = 0;
  const std::size_t ring = Picture(indicator).size();
  for (const LockPhase phase : {LockPhase::kChecking, LockPhase::kWrong}) {
    indicator.phase = phase;
    EXPECT_GT(Picture(indicator).size(), ring);
  }
  indicator.phase = LockPhase::kTyping;
  indicator.capsLock = true;
  EXPECT_GT(Picture(indicator).size(), ring);
}

}  // namespace
