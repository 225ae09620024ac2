// The provider table: one constant row per source, in slot order. A row's position is the
// source's slot everywhere (result table, detection flags, cards); rows are found by id or alias.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bv {

// How a source is read; the numbers are the kind bytes the pages and gauges carry.
enum class ProviderKind : std::uint8_t {
  local_process = 0,  // a local language server
  local_cli = 1,      // a command-line tool
  local_file = 2,     // a local file
  user_key = 3,       // a web API with the user's key
  oauth_device = 4,   // a web API with a device sign-in
};

struct ProviderLink {
  std::string_view key;  // the link id the pages ask for
  std::string_view url;
};

// When a source counts as stale, and how long to wait after failures.
struct ProviderSchedule {
  std::int64_t stale_after_ms;               // the last wait
  std::span<const std::int64_t> backoff_ms;  // the waits, in order
};

struct ProviderInfo {
  std::chrono::seconds timeout;  // read time-out; 0 means never waited for
  std::string_view alias;
  std::string_view id;
  std::span<const ProviderLink> links;
  std::optional<ProviderSchedule> schedule;  // none: read on its own paths
  bool uses_cli;                             // reads take the command-line permit
  ProviderKind kind;
  std::uint8_t index;                        // equal to the row's position
};

inline constexpr std::size_t kProviderCount = 14;

// Row positions, by provider.
inline constexpr std::size_t kManus = 0, kAntigravity = 1, kCodex = 2, kClaude = 3, kGrok = 4,
                             kOpenrouter = 5, kDeepseek = 6, kKimi = 7, kMinimax = 8, kOpenai = 9,
                             kAnthropic = 10, kCopilot = 11, kKiro = 12, kJetbrains = 13;

// The 14 rows in slot order.
std::span<const ProviderInfo, kProviderCount> provider_table();

// The first row whose id equals `name`, or failing that on the same row, whose alias does.
const ProviderInfo* provider_by_id(std::string_view name);

}  // namespace bv
