// Whether a source is due for a read: the fixed-threshold rule of the Claude sources and
// the scheduled rule, whose thresholds come from the provider table's rows.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "core/clock.hpp"
#include "core/providers.hpp"
#include "refresh/result_table.hpp"

namespace bv {

// A reading dated further ahead than this means the clock went back: read again.
inline constexpr int64_t kFutureSlackMs = 60000;

// The back-off of the Claude sources after `failures` failed reads in a row.
int64_t claude_backoff_ms(uint32_t failures);

// Stale-after of a Claude reading by its lowest percentage left (none or not a number:
// the longest).
int64_t claude_stale_after_ms(std::optional<double> lowest_left);

// The Claude rule. `since_attempt` is none when the source was never attempted. Pure.
bool source_due(int64_t age_ms, std::optional<std::chrono::nanoseconds> since_attempt,
                uint32_t failures, int64_t stale_after_ms);

// The scheduled rule, called with the slot locked. Takes and clears the read-now flag and,
// when the source is due, stores `mono` as its last attempt. A row without a schedule is a
// programming error (throws Panic "scheduled source").
bool scheduled_due(SourceSlot& slot, const ProviderInfo& row, int64_t now_ms, MonoTime mono);

}  // namespace bv
