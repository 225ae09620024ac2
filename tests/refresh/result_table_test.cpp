// The result table's slots: emptying, the hand-over record taken once, and the early
// outcome passed through clear_source_slot unchanged.
#include "refresh/result_table.hpp"

#include <gtest/gtest.h>

namespace bv {
namespace {

// The result table is shared by the whole process, so it is reset on both sides of each test to
// keep one test's slots out of the next.
class ResultTableTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_result_table_for_tests(); }
  void TearDown() override { reset_result_table_for_tests(); }

  // Gives every field that is_empty looks at a non-empty value, so a clear that forgets one is
  // noticed. The slot lock is released when this returns.
  static void fill(std::size_t index) {
    SlotLock slot = lock_source_slot(index);
    slot->reading = Json{{"v", 1}};
    slot->read_at = 5;
    slot->error = "kiro: not logged in";
    slot->last_attempt = MonoTime{} + std::chrono::seconds(9);
    slot->failures = 3;
    slot->read_now = true;
    slot->signin_needed = true;
  }
  static bool is_empty(const SourceSlot& s) {
    return !s.reading && !s.error && !s.last_attempt && s.failures == 0 && !s.read_now &&
           !s.signin_needed;
  }
};

TEST_F(ResultTableTest, EveryProviderHasItsOwnEmptySlotAtStart) {
  for (std::size_t i = 0; i < kProviderCount; ++i) {
    EXPECT_TRUE(is_empty(copy_source_slot(i))) << i;
    EXPECT_FALSE(hand_over_slot(i).in_flight.load());
    EXPECT_FALSE(hand_over_slot(i).follow_up.load());
  }
  fill(12);
  // Checks the neighbour of the filled slot, where a wrong index would show.
  EXPECT_TRUE(is_empty(copy_source_slot(11))) << "slots are apart";
  empty_source_slot(12);
  EXPECT_TRUE(is_empty(copy_source_slot(12)));
}

TEST_F(ResultTableTest, HandOverRecordIsTakenOnce) {
  HandOverSlot& slot = hand_over_slot(2);
  EXPECT_FALSE(take_provider_slot(slot));
  slot.store(HandOverRecord{Json{{"a", 1}}, std::nullopt});
  slot.store(HandOverRecord{Json{{"a", 2}}, "late"});  // replaces the one still there
  slot.in_flight = true;
  auto first = take_provider_slot(slot);
  ASSERT_TRUE(first);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(first->reading, (Json{{"a", 2}}));
  EXPECT_EQ(first->error, "late");
  // The first take emptied the slot, so the earlier, replaced record must not surface here.
  EXPECT_FALSE(take_provider_slot(slot));
  EXPECT_TRUE(slot.in_flight.load()) << "taking leaves the flags alone";
}

TEST_F(ResultTableTest, ClearSourceSlotPassesTheRecordThrough) {
  // Starts from a filled slot, so the final check proves that the call emptied it.
  fill(4);
  const HandOverRecord given{std::nullopt, "Grok CLI is not installed"};
  const HandOverRecord back = clear_source_slot(4, given);
  EXPECT_EQ(back.error, given.error);
  EXPECT_FALSE(back.reading);
  EXPECT_TRUE(is_empty(copy_source_slot(4)));
}

}  // namespace
}  // namespace bv
