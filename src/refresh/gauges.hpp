// The gauge mapping: each source's raw reading to a Reading, error texts to card states,
// and the 14 provider cards a run builds from its results. Pure: no I/O, no clock.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/detect.hpp"
#include "core/json.hpp"
#include "core/providers.hpp"
#include "refresh/reading.hpp"
#include "refresh/result_table.hpp"

namespace bv {

enum class ErrorCategory : std::uint8_t {
  not_installed,
  not_running,
  sign_in,
  organisation,
  format,
  other,
};

// The first group of key phrases found in the lower-cased text decides.
ErrorCategory classify_error_text(std::string_view text);
CardState card_state_for(ErrorCategory category);

// The mapping of one key-based source, installed by its reader at start-up.
using KeyedMapping = std::function<Reading(const Json& reading, std::int64_t now_ms)>;
// Installs the mapping for the key-based source `id` (one of keyed_sources()); an empty
// function removes it. False for any other id. Until a mapping is installed the source's
// cards have no reading.
bool set_keyed_mapping(std::string_view id, KeyedMapping mapping);

// The Reading of a source's raw reading; none when the reading is not an object or the
// alias has no mapping.
std::optional<Reading> gauges_for_source(std::string_view alias, const Json& reading,
                                         std::int64_t now_ms);

// One card per row, in row order. Run entries override the results' error and age;
// `settings` is the value load_settings_json gave.
std::vector<ProviderCard> build_gauges(std::span<const ProviderInfo, kProviderCount> rows,
                                       const SourceResults& results, const RunEntries& entries,
                                       std::int64_t now_ms, const ProviderFlags& detected,
                                       const Json& settings);

}  // namespace bv
