// The two process-wide tables, built once and never rebuilt.
#include "refresh/result_table.hpp"

#include <utility>

namespace bv {
namespace {

// Two static arrays hold one entry per provider row: a source slot paired with the mutex that
// guards it, and a hand-over slot that locks itself. The source helpers all go through
// lock_source_slot, so each reads or changes a slot only while its lock is held.
struct LockedSlot {
  std::mutex mu;
  SourceSlot slot;
};

std::array<LockedSlot, kProviderCount>& source_slots() {
  static std::array<LockedSlot, kProviderCount> slots;
  return slots;
}

std::array<HandOverSlot, kProviderCount>& hand_over_slots() {
  static std::array<HandOverSlot, kProviderCount> slots;
  return slots;
}

}  // namespace

// The lock lasts as long as the returned object; locking the same row again on that thread
// meanwhile would deadlock.
SlotLock lock_source_slot(std::size_t index) {
  LockedSlot& entry = source_slots().at(index);
  return SlotLock(entry.mu, entry.slot);
}

SourceSlot copy_source_slot(std::size_t index) { return *lock_source_slot(index); }

void empty_source_slot(std::size_t index) { lock_source_slot(index)->empty(); }

HandOverRecord clear_source_slot(std::size_t index, HandOverRecord record) {
  empty_source_slot(index);
  return record;
}

void HandOverSlot::store(HandOverRecord record) {
  std::lock_guard lock(mu_);
  record_ = std::move(record);
}

std::optional<HandOverRecord> HandOverSlot::take() {
  std::lock_guard lock(mu_);
  // A plain move would leave the optional engaged with a moved-from record; the exchange makes a
  // second take give none.
  return std::exchange(record_, std::nullopt);
}

HandOverSlot& hand_over_slot(std::size_t index) { return hand_over_slots().at(index); }

void reset_result_table_for_tests() {
  for (std::size_t i = 0; i < kProviderCount; ++i) {
    empty_source_slot(i);
    HandOverSlot& slot = hand_over_slot(i);
    slot.take();
    slot.in_flight = false;
    slot.follow_up = false;
  }
}

}  // namespace bv
