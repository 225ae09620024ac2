// Readings with their age: the cache files last-<provider>.json that keep a background
// source's last good reading, the background outcome of a run with its remembered
// error, and a SourceSlot's reading aged against the run's time.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/providers.hpp"
#include "refresh/result_table.hpp"

namespace bv {

// A cache file ahead of now by more than this is ignored (the clock went back).
inline constexpr int64_t kCacheFutureSlackMs = 60000;

struct CachedReading {
  std::optional<Json> reading;
  std::optional<int64_t> age;  // whole seconds; none for a fresh reading
};

// With a reading: writes {"at":now,"data":reading} over the file (a failure is recorded
// under "cache-write") and returns the reading without an age. Without one: the file's
// data and age; nothing for a missing, unreadable, non-object or future-dated file.
CachedReading write_source_cache(const std::filesystem::path& path,
                                 const std::optional<Json>& reading, int64_t now_ms);

// The cache file's name for a provider or account id: "last-<id>.json".
std::string source_cache_name(std::string_view id);

// What the background readers delivered during one run, by provider index.
using BackgroundOutcomes = std::array<std::optional<HandOverRecord>, kProviderCount>;

struct BackgroundResult {
  std::optional<Json> reading;
  std::optional<std::string> error;
  bool fresh = false;  // the record came from this run
};

// Takes the provider's record out of the outcomes and remembers its error; without a
// record, the error remembered from an earlier run (not fresh).
BackgroundResult take_background_result(BackgroundOutcomes& outcomes, std::size_t index);

// The slot's reading (grok's with "ageSeconds" set on the copy), its error, and the
// age in seconds (never negative) exactly when there is a reading.
SourceResult read_source_slot(std::size_t index, int64_t now_ms);

// Forgets every remembered background error; only tests need it.
void reset_background_errors_for_tests();

}  // namespace bv
