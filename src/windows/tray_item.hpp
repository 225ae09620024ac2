// The records the panel page sends to describe the status item and the strip: what
// each item shows, read from JSON at the edge, and written back for the strip page.
#pragma once
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace bv {

// One ring meter of an item.
struct Gauge {
  std::string letter{};
  std::uint8_t level = 0;
  std::optional<float> pace{};
  std::optional<float> mark{};
  std::optional<std::string> text{};
  std::optional<std::string> reset{};  // passed through to the strip page
  bool operator==(const Gauge&) const = default;
};

// One status-bar or strip item.
struct TrayItem {
  std::string title{};
  std::optional<std::uint8_t> level{};
  std::optional<float> pace{};
  std::optional<std::string> tip{};
  std::optional<std::string> lead{};
  bool used = false;
  bool grey = false;
  std::vector<Gauge> gauges{};
  std::optional<std::string> name{};
  std::optional<std::string> tail{};
  std::optional<std::string> id{};  // passed through to the strip page
  std::optional<Json> start{};      // passed through unchanged; null reads as none
  bool operator==(const TrayItem&) const = default;
};

// Reads a JSON array of items (each an object, or an array of values in field order).
// Keys are exact, unknown keys are ignored, and a key repeated within an item or a
// gauge is refused. With `member` set, the text is an object and the list is that
// member of it (a command's arguments).
std::expected<std::vector<TrayItem>, std::string> parse_tray_items(std::string_view json_text,
                                                                   std::string_view member = {});
// The same with the list found by following members from the top (a page's message:
// "args", then "items").
std::expected<std::vector<TrayItem>, std::string> parse_tray_items(
    std::string_view json_text, std::initializer_list<std::string_view> path);

// The same rules on an already parsed value, where repeated keys can no longer be seen.
std::expected<std::vector<TrayItem>, std::string> tray_items_from_json(const Json& list);

// Compact JSON array, keys in field order; absent members (of items and gauges) are
// left out. Floats in the shortest form that reads back as the same 32-bit value, a
// value that is not finite as null.
std::string serialize_tray_item(const std::vector<TrayItem>& items);

// The shortest decimal text that reads back as `v` as a 32-bit float, in the page
// number form (whole values as integers); null when not finite.
void write_float32(std::string& out, float v);

}  // namespace bv
