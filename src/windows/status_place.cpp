// Choosing and keeping the status item's preferred place.
#include "windows/status_place.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

constexpr double kStatusLayer = 25;

// The whole text must be one finite number, so "420px", "inf" and an empty text all give none.
std::optional<double> number_in(std::string_view text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

}  // namespace

double choose_status_item_place(const std::optional<BarScreen>& screen,
                                const std::optional<std::vector<BarWindow>>& windows) {
  if (!screen || !windows) return 420;
  const double w = screen->width;
  std::vector<double> xs;
  for (const auto& win : *windows) {
    // Entries lacking a value are skipped, and the next test keeps windows narrower than 400 that
    // start on the screen, within one point of its top.
    if (win.layer != kStatusLayer || !win.x || !win.y || !win.width) continue;
    if (*win.width < 400 && *win.width > 0 && 0 <= *win.x && *win.x < w && std::abs(*win.y) < 1) {
      xs.push_back(*win.x);
    }
  }
  if (xs.empty()) return 420;
  std::sort(xs.begin(), xs.end());
  // With left edges 900, 1000, 1100, 1200, 1300 and 1350 on a width of 1440, the place is 1440 -
  // 1350 + 2 = 92. Fewer than six items use the last one.
  double place = w - xs[std::min<std::size_t>(xs.size() - 1, 5)] + 2;
  if (screen->camera_height > 0) place = std::min(place, std::max(screen->camera_width - 130, 0.0));
  return std::round(place);
}

void place_status_item(const std::filesystem::path& data_dir, const StatusPlaceSources& sources) {
  const std::optional<double> current = sources.read_place ? sources.read_place() : std::nullopt;
  if (current) {
    std::optional<double> kept;
    if (!data_dir.empty()) {
      if (auto text = read_file(data_dir / kMenuPlaceFile)) kept = number_in(trim_view(*text));
    }
    // The file holds a whole number, so a difference of up to 1 counts as unmoved. A current place
    // without a readable file counts as the user's own.
    if (!kept || std::abs(*kept - *current) > 1) return;  // the user placed the item
  }
  const double place = choose_status_item_place(sources.screen, sources.windows);
  if (sources.write_place) sources.write_place(place);
  // The file records what was set, for the comparison on the next call.
  if (data_dir.empty() || !ensure_dir(data_dir)) return;
  (void)write_file_atomic(data_dir / kMenuPlaceFile, fmt::format("{}", static_cast<long long>(place)));
}

void load_status_item_place(const std::filesystem::path&) {}

}  // namespace bv
