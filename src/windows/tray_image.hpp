// The status item's image: text runs, dividers and gauge pictures laid out on one line
// with pango and drawn with cairo into a single picture for the tray.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "shell/status_item.hpp"
#include "windows/tray_icon.hpp"

namespace bv {

struct TitleText {
  std::string text;
};
// The divider between two items.
struct TitleSeparator {};
// A gauge picture by its item's index and its index within that item.
struct TitlePicture {
  std::size_t item = 0;
  std::size_t gauge = 0;
};
using TitleSegment = std::variant<TitleText, TitleSeparator, TitlePicture>;

// Sizes are in points; the image is drawn at `scale` pixels per point so the tray
// host can scale it down sharply.
struct StatusImageStyle {
  std::string font_family = "Sans";
  double font_size = 14.0;
  double scale = 2.0;
  std::array<std::uint8_t, 4> label_rgba{255, 255, 255, 255};
};

// Lead (with a space after it), then the segments in order. A picture is 19 points
// square, 4 points below the baseline, with its letter centred on it in white; a
// reference to a missing picture is skipped. An empty title gives a one-pixel
// transparent image, since the tray has no empty picture.
std::expected<StatusIcon, std::string> compose_status_item_image(
    const std::vector<TitleSegment>& segments,
    const std::vector<std::vector<GaugeImage>>& pictures, const std::optional<std::string>& lead,
    const StatusImageStyle& style = {});

// Main thread: composes the image and sets it on the item; nothing without an item.
std::expected<void, std::string> draw_status_item_image(
    StatusItem* item, const std::vector<TitleSegment>& segments,
    const std::vector<std::vector<GaugeImage>>& pictures, const std::optional<std::string>& lead,
    const StatusImageStyle& style = {});

}  // namespace bv
