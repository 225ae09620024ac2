// The phone snapshot: each run (not a demonstration) turns its provider cards into a short
// flat list of meters a phone can show, and keeps it, with the run's time, as the latest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

struct PhoneItem {
  std::string id;      // at most 64 bytes of a-z 0-9 - . _, unique in the snapshot
  std::string name;
  std::string window;  // "FIVE_HOUR", "WEEK" or "MONTH"
  uint32_t left = 0;   // percent left, 0 to 100
  std::optional<std::string> resets;
  std::string updated;
  std::string source = "DESKTOP";
};

struct PhoneSnapshot {
  std::vector<PhoneItem> items;
  int64_t at = 0;  // the run's time, ms since the epoch
};

inline constexpr std::size_t kPhoneItemLimit = 32;

// A provider's name as a phone shows it (codex follows the setting "codexName").
std::string phone_display_name(std::string_view provider_id, const Json& settings);

// The items of one run, in card order, at most kPhoneItemLimit.
std::vector<PhoneItem> build_phone_items(const std::vector<ProviderCard>& cards,
                                         const Json& settings, int64_t now_ms);

// Builds the items and replaces the latest snapshot with them.
void store_phone_snapshot(const std::vector<ProviderCard>& cards, const Json& settings,
                          int64_t now_ms);
// A copy of the latest snapshot; none before the first run.
std::optional<PhoneSnapshot> latest_phone_snapshot();
void reset_phone_snapshot_for_tests();

// "%Y-%m-%dT%H:%M:%SZ" in UTC, ms cut down to the second; empty outside the calendar's range.
std::string utc_text(int64_t ms);

}  // namespace bv
