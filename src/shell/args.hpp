// Command arguments: the argument types a command declares, their conversion from the
// page's JSON object key by key, and the one argument error text every command answers.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json.hpp"

namespace bv {

enum class ArgType {
  text,            // a string
  text_or_none,    // a string, null or absent
  boolean,         // true or false
  number,          // any number, as a 64-bit float
  number_or_none,  // a number, null or absent
  whole,           // an integer from 0 to 2^64 - 1
  rects,           // an array of [x, y, w, h] arrays of numbers
  text_list,       // an array of strings
  status_items,    // an array of objects, kept as JSON until the item reader takes it
  json,            // any value, present
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

using RectArg = std::array<double, 4>;  // x, y, w, h

// One converted argument; monostate stands for none.
using ArgValue = std::variant<std::monostate, std::string, bool, double, std::uint64_t,
                              std::vector<RectArg>, std::vector<std::string>, Json>;

// "invalid args `<key>` for command `<command>`: <reason>"
std::string arg_error(std::string_view command, std::string_view key, std::string_view reason);

// Converts one argument of `args` (an object; null counts as an empty one).
std::expected<ArgValue, std::string> convert_arg(std::string_view command, const Json& args,
                                                 const ArgSpec& desc);

// The converted arguments of one call, in declared order. Reading a key the command
// does not declare, or as another type, is a fault of the program and throws Panic.
class CommandArgs {
 public:
  CommandArgs() = default;
  CommandArgs(std::string command, std::vector<std::pair<std::string_view, ArgValue>> values)
      : command_(std::move(command)), values_(std::move(values)) {}

  const std::string& text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  double number(std::string_view key) const;
  std::optional<double> opt_number(std::string_view key) const;
  std::uint64_t whole(std::string_view key) const;
  const std::vector<RectArg>& rects(std::string_view key) const;
  const std::vector<std::string>& texts(std::string_view key) const;
  const Json& json(std::string_view key) const;  // json and status_items
  const ArgValue& value(std::string_view key) const;
  std::size_t size() const { return values_.size(); }

 private:
  template <class T>
  const T& get(std::string_view key) const;
  std::string command_;
  std::vector<std::pair<std::string_view, ArgValue>> values_;
};

// Converts the declared arguments in order; the first missing or mistyped one stops
// the conversion with its argument error. Keys not declared are ignored. The descs
// must outlive the result (their keys are kept as views).
std::expected<CommandArgs, std::string> convert_args(std::string_view command, const Json& args,
                                                     std::span<const ArgSpec> descs);

}  // namespace bv
