// The per-source result table: one locked SourceSlot per provider row, one hand-over
// slot per row where a read task leaves its record for the run that started it, and the
// records a run hands to the gauge mapping (SourceResult, RunEntry).
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/providers.hpp"

namespace bv {

// What a run hands to the gauge mapping for one provider.
struct SourceResult {
  std::optional<Json> reading;      // the raw reading of the source's reader
  std::optional<std::string> error;
  std::optional<int64_t> age;       // whole seconds
};

// Per-run overrides of one provider's card: present members win over the SourceResult's.
struct RunEntry {
  std::optional<std::string> error;
  std::optional<int64_t> age;  // whole seconds
};

using SourceResults = std::array<SourceResult, kProviderCount>;
using RunEntries = std::array<RunEntry, kProviderCount>;

// A finished read not yet taken by a run. A scheduled read leaves both empty: its
// outcome is in the SourceSlot.
struct HandOverRecord {
  std::optional<Json> reading;
  std::optional<std::string> error;
};

// The last reading, error and schedule state of one scheduled source. Only ever touched
// through lock_source_slot (or the helpers below), which hold the slot's own lock.
struct SourceSlot {
  std::optional<Json> reading;
  int64_t read_at = 0;                 // ms since the epoch; meaningful with a reading
  std::optional<std::string> error;    // of the last failed read
  std::optional<MonoTime> last_attempt;
  uint32_t failures = 0;               // failed reads in a row
  bool read_now = false;               // read on the next run whatever the age
  bool signin_needed = false;          // keeps the source from scheduled reads

  // No reading, no error, no attempt, count 0, both flags off.
  void empty() { *this = SourceSlot{}; }
};

// A slot held under its lock for one copy, move or decision.
class SlotLock {
 public:
  SlotLock(std::mutex& mu, SourceSlot& slot) : lock_(mu), slot_(&slot) {}
  SourceSlot* operator->() const { return slot_; }
  SourceSlot& operator*() const { return *slot_; }

 private:
  std::unique_lock<std::mutex> lock_;
  SourceSlot* slot_;
};

// `index` is a provider row (0 to 13); other values are a programming error.
SlotLock lock_source_slot(std::size_t index);
SourceSlot copy_source_slot(std::size_t index);
void empty_source_slot(std::size_t index);
// Empties the slot and hands back `record` unchanged, so a run keeps its early outcome.
HandOverRecord clear_source_slot(std::size_t index, HandOverRecord record);

// The meeting point of a run and the read task it started.
class HandOverSlot {
 public:
  // Replaces any record still there.
  void store(HandOverRecord record);
  // Moves the record out; none when there is none. The flags are untouched.
  std::optional<HandOverRecord> take();

  // True from the moment a run starts a read until that read's task ends.
  std::atomic<bool> in_flight{false};
  // Set by a run that stopped waiting; the task then asks for another run at its end.
  std::atomic<bool> follow_up{false};

 private:
  std::mutex mu_;
  std::optional<HandOverRecord> record_;
};

HandOverSlot& hand_over_slot(std::size_t index);
inline std::optional<HandOverRecord> take_provider_slot(HandOverSlot& slot) { return slot.take(); }

// Every slot of both tables back to its start state; only tests need it.
void reset_result_table_for_tests();

}  // namespace bv
