// Cache files are written whole through a temporary file and never read before a write;
// reading one never fails outward.
#include "refresh/cache_files.hpp"

#include <limits>
#include <mutex>

#include "core/error_clean.hpp"
#include "core/files.hpp"

namespace bv {
namespace {

struct RememberedError {
  std::mutex mu;
  std::optional<std::string> error;
};

std::array<RememberedError, kProviderCount>& remembered_errors() {
  static std::array<RememberedError, kProviderCount> cells;
  return cells;
}

int64_t saturate(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// `at` as a signed 64-bit time: a signed integer, or an unsigned one that fits.
std::optional<int64_t> cache_time(const Json& file) {
  auto it = file.find("at");
  if (it == file.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  return it->get<int64_t>();
}

CachedReading read_cache(const std::filesystem::path& path, int64_t now_ms) {
  const auto text = read_file(path);
  if (!text) return {};
  const auto file = parse_json(*text);
  if (!file || !file->is_object()) return {};
  const auto at = cache_time(*file);
  if (at && static_cast<__int128>(*at) > static_cast<__int128>(now_ms) + kCacheFutureSlackMs)
    return {};
  CachedReading out;
  if (auto it = file->find("data"); it != file->end()) out.reading = *it;
  if (at) out.age = saturate((static_cast<__int128>(now_ms) - *at) / 1000);
  return out;
}

}  // namespace

std::string source_cache_name(std::string_view id) {
  return "last-" + std::string(id) + ".json";
}

CachedReading write_source_cache(const std::filesystem::path& path,
                                 const std::optional<Json>& reading, int64_t now_ms) {
  if (!reading) return read_cache(path, now_ms);
  const Json file{{"at", now_ms}, {"data", *reading}};
  if (auto written = write_file_atomic(path, json_compact(file)); !written)
    record_source_error("cache-write", written.error(), "");
  return CachedReading{reading, std::nullopt};
}

BackgroundResult take_background_result(BackgroundOutcomes& outcomes, std::size_t index) {
  std::optional<HandOverRecord> record = std::exchange(outcomes.at(index), std::nullopt);
  RememberedError& cell = remembered_errors().at(index);
  std::lock_guard lock(cell.mu);
  if (!record) return BackgroundResult{std::nullopt, cell.error, false};
  cell.error = record->error;
  return BackgroundResult{std::move(record->reading), std::move(record->error), true};
}

SourceResult read_source_slot(std::size_t index, int64_t now_ms) {
  SlotLock slot = lock_source_slot(index);
  SourceResult out;
  out.error = slot->error;
  if (!slot->reading) return out;
  int64_t age = saturate((static_cast<__int128>(now_ms) - slot->read_at) / 1000);
  if (age < 0) age = 0;
  out.age = age;
  out.reading = slot->reading;
  if (provider_table()[index].id == "grok" && out.reading->is_object())
    (*out.reading)["ageSeconds"] = age;
  return out;
}

void reset_background_errors_for_tests() {
  for (RememberedError& cell : remembered_errors()) {
    std::lock_guard lock(cell.mu);
    cell.error.reset();
  }
}

}  // namespace bv
