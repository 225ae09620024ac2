// The two due rules. Ages are signed and saturate rather than wrap, so a clock far
// off in either direction still decides sensibly.
#include "refresh/due.hpp"

#include <array>
#include <limits>

#include "core/async.hpp"
#include "core/json.hpp"

namespace bv {
namespace {

constexpr std::array<int64_t, 3> kClaudeBackoff{60000, 120000, 300000};
constexpr int64_t kClaudeBackoffBeyond = 900000;

int64_t saturate(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t elapsed_ms(std::chrono::nanoseconds since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

// A Grok billing period whose end (whole seconds as a JSON integer) has passed.
bool grok_period_ended(const Json& reading, int64_t now_ms) {
  if (!reading.is_object()) return false;
  auto it = reading.find("periodEnd");
  if (it == reading.end() || !it->is_number_integer()) return false;
  __int128 end = it->is_number_unsigned() ? static_cast<__int128>(it->get<uint64_t>())
                                          : static_cast<__int128>(it->get<int64_t>());
  return end * 1000 <= now_ms;
}

}  // namespace

int64_t claude_backoff_ms(uint32_t failures) {
  if (failures == 0) return 0;
  if (failures > kClaudeBackoff.size()) return kClaudeBackoffBeyond;
  return kClaudeBackoff[failures - 1];
}

int64_t claude_stale_after_ms(std::optional<double> lowest_left) {
  if (lowest_left && *lowest_left < 5) return 180000;
  if (lowest_left && *lowest_left < 20) return 300000;
  return 900000;  // also NaN, which compares false above
}

bool source_due(int64_t age_ms, std::optional<std::chrono::nanoseconds> since_attempt,
                uint32_t failures, int64_t stale_after_ms) {
  const int64_t backoff = claude_backoff_ms(failures);
  const bool waited = since_attempt && backoff <= elapsed_ms(*since_attempt);
  if (age_ms > stale_after_ms) return !since_attempt || waited;
  const bool from_future = age_ms < -kFutureSlackMs;
  return from_future && (!since_attempt || waited);
}

bool scheduled_due(SourceSlot& slot, const ProviderInfo& row, int64_t now_ms, MonoTime mono) {
  if (!row.schedule) throw Panic("scheduled source");
  const ProviderSchedule& schedule = *row.schedule;

  bool due = std::exchange(slot.read_now, false);
  if (!due && !slot.signin_needed) {
    const int64_t age = slot.reading ? saturate(static_cast<__int128>(now_ms) - slot.read_at)
                                     : std::numeric_limits<int64_t>::max();
    const bool candidate = age > schedule.stale_after_ms || age < -kFutureSlackMs ||
                           (row.id == "grok" && slot.reading && grok_period_ended(*slot.reading, now_ms));
    if (candidate) {
      if (!slot.last_attempt) {
        due = true;
      } else {
        int64_t backoff = 0;
        if (slot.failures > 0) {
          backoff = slot.failures - 1 < schedule.backoff_ms.size()
                        ? schedule.backoff_ms[slot.failures - 1]
                        : schedule.stale_after_ms;
        }
        due = backoff <= elapsed_ms(mono - *slot.last_attempt);
      }
    }
  }
  if (due) slot.last_attempt = mono;
  return due;
}

}  // namespace bv
