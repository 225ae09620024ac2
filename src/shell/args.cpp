// Conversion of a command's JSON arguments to typed values, and its error texts.
#include "shell/args.hpp"

#include <fmt/format.h>

#include "core/async.hpp"

namespace bv {
namespace {

// What the page sent, in words; numbers show their value, texts never do.
std::string described(const Json& v) {
  // Signed and unsigned integers are kept apart so that each prints in full: -1 through int64,
  // 18446744073709551615 through uint64.
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "the boolean true" : "the boolean false";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer: return fmt::format("the number {}", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("the number {}", v.get<std::uint64_t>());
    case Json::value_t::number_float: return "the number " + number_text(v.get<double>());
    default: return "an unreadable value";
  }
}

std::string expected_got(std::string_view what, const Json& v) {
  return fmt::format("expected {}, got {}", what, described(v));
}

using Converted = std::expected<ArgValue, std::string>;

// All or nothing: one bad item refuses the whole list. For [[0,0,10,5],[1,2,3]] the first item
// passes, the second has size 3, and the error says that item 1 is not four numbers. An empty
// array gives an empty list.
Converted rects_from(const Json& v) {
  constexpr std::string_view what = "an array of [x, y, w, h] arrays of four numbers";
  if (!v.is_array()) return std::unexpected(expected_got(what, v));
  std::vector<RectArg> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    const Json& r = v[i];
    bool ok = r.is_array() && r.size() == 4;
    // The loop runs only while ok holds, so r[k] is not read on a non-array or a list of another
    // length.
    for (std::size_t k = 0; ok && k < 4; ++k) ok = r[k].is_number();
    if (!ok) return std::unexpected(fmt::format("expected {}, item {} is not four numbers", what, i));
    out.push_back({r[0].get<double>(), r[1].get<double>(), r[2].get<double>(), r[3].get<double>()});
  }
  return ArgValue(std::in_place_type<std::vector<RectArg>>, std::move(out));
}

Converted texts_from(const Json& v) {
  constexpr std::string_view what = "an array of strings";
  if (!v.is_array()) return std::unexpected(expected_got(what, v));
  std::vector<std::string> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_string()) {
      return std::unexpected(fmt::format("expected {}, item {} is {}", what, i, described(v[i])));
    }
    out.push_back(v[i].get<std::string>());
  }
  return ArgValue(std::in_place_type<std::vector<std::string>>, std::move(out));
}

// Checks only that each element is an object; the fields inside stay unchecked, and the array is
// stored whole as Json, to be read back through json().
Converted status_items_from(const Json& v) {
  constexpr std::string_view what = "an array of status item objects";
  if (!v.is_array()) return std::unexpected(expected_got(what, v));
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_object()) {
      return std::unexpected(fmt::format("expected {}, item {} is {}", what, i, described(v[i])));
    }
  }
  return ArgValue(std::in_place_type<Json>, v);
}

// Goes by how the number is stored, not by its value: 7 passes, -1 is refused for its sign, and
// 7.0 is refused because it is held as a float.
Converted whole_from(const Json& v) {
  constexpr std::string_view what = "a whole number from 0 to 18446744073709551615";
  if (v.is_number_unsigned()) return ArgValue(std::in_place_type<std::uint64_t>, v.get<std::uint64_t>());
  // Unsigned values have returned above; this takes non-negative numbers held in signed form, as
  // JSON built in code from an int is.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
    return ArgValue(std::in_place_type<std::uint64_t>, static_cast<std::uint64_t>(v.get<std::int64_t>()));
  }
  return std::unexpected(expected_got(what, v));
}

// A value that is present (null included).
Converted convert_present(const Json& v, ArgType type) {
  // The optional types turn null into monostate, while json keeps null as a Json value, so the two
  // read back differently.
  switch (type) {
    case ArgType::text:
    case ArgType::text_or_none:
      if (v.is_string()) return ArgValue(std::in_place_type<std::string>, v.get<std::string>());
      if (type == ArgType::text_or_none && v.is_null()) return ArgValue();
      return std::unexpected(expected_got("a string", v));
    case ArgType::boolean:
      if (v.is_boolean()) return ArgValue(std::in_place_type<bool>, v.get<bool>());
      return std::unexpected(expected_got("a boolean", v));
    case ArgType::number:
    case ArgType::number_or_none:
      // Integers are widened to double too, so those beyond 2^53 may lose their last digits.
      if (v.is_number()) return ArgValue(std::in_place_type<double>, v.get<double>());
      if (type == ArgType::number_or_none && v.is_null()) return ArgValue();
      return std::unexpected(expected_got("a number", v));
    case ArgType::whole: return whole_from(v);
    case ArgType::rects: return rects_from(v);
    case ArgType::text_list: return texts_from(v);
    case ArgType::status_items: return status_items_from(v);
    case ArgType::json: return ArgValue(std::in_place_type<Json>, v);
  }
  // Reached only with a value outside the enum, since each enumerator returns in the switch.
  return std::unexpected(std::string("unknown argument type"));
}

// Decides for an absent key only; convert_present decides for a null one. A new optional type has
// to be added in both places, or one of the two cases is refused.
bool optional_type(ArgType type) {
  return type == ArgType::text_or_none || type == ArgType::number_or_none;
}

}  // namespace

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::expected<ArgValue, std::string> convert_arg(std::string_view command, const Json& args,
                                                 const ArgSpec& desc) {
  // Checked per argument, so a command that declares none accepts args of any shape.
  if (!args.is_object() && !args.is_null()) {
    return std::unexpected(arg_error(command, desc.key, expected_got("an object of arguments", args)));
  }
  // Points into args; null here means that the key is absent, as opposed to present with a null
  // value.
  const Json* found = nullptr;
  if (args.is_object()) {
    auto it = args.find(desc.key);
    if (it != args.end()) found = &*it;
  }
  if (!found) {
    if (optional_type(desc.type)) return ArgValue();
    return std::unexpected(arg_error(
        command, desc.key, fmt::format("command {} missing required key {}", command, desc.key)));
  }
  auto converted = convert_present(*found, desc.type);
  if (!converted) return std::unexpected(arg_error(command, desc.key, converted.error()));
  return converted;
}

std::expected<CommandArgs, std::string> convert_args(std::string_view command, const Json& args,
                                                     std::span<const ArgSpec> descs) {
  std::vector<std::pair<std::string_view, ArgValue>> values;
  values.reserve(descs.size());
  // Declared order decides which error is reported when several arguments are wrong, whatever the
  // order in the page's object.
  for (const ArgSpec& desc : descs) {
    auto v = convert_arg(command, args, desc);
    if (!v) return std::unexpected(std::move(v.error()));
    values.emplace_back(desc.key, std::move(*v));
  }
  return CommandArgs(std::string(command), std::move(values));
}

// The reference points into values_, so it holds only as long as this object does.
const ArgValue& CommandArgs::value(std::string_view key) const {
  for (const auto& [k, v] : values_) {
    if (k == key) return v;
  }
  throw Panic(fmt::format("command {} has no argument {}", command_, key));
}

// The stored alternative must match T exactly, with no conversion: an argument declared whole
// holds a uint64, so number() on it throws.
template <class T>
const T& CommandArgs::get(std::string_view key) const {
  const ArgValue& v = value(key);
  if (const T* got = std::get_if<T>(&v)) return *got;
  throw Panic(fmt::format("argument {} of command {} read as another type", key, command_));
}

const std::string& CommandArgs::text(std::string_view key) const { return get<std::string>(key); }

// Monostate becomes none. text() on the same argument would throw, because monostate is not a
// string; a key declared as plain text can be read here as well.
std::optional<std::string> CommandArgs::opt_text(std::string_view key) const {
  const ArgValue& v = value(key);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return get<std::string>(key);
}

bool CommandArgs::boolean(std::string_view key) const { return get<bool>(key); }
double CommandArgs::number(std::string_view key) const { return get<double>(key); }

// Looks the key up first to tell none from a number; get then still throws if another type is
// stored.
std::optional<double> CommandArgs::opt_number(std::string_view key) const {
  const ArgValue& v = value(key);
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  return get<double>(key);
}

std::uint64_t CommandArgs::whole(std::string_view key) const { return get<std::uint64_t>(key); }

const std::vector<RectArg>& CommandArgs::rects(std::string_view key) const {
  return get<std::vector<RectArg>>(key);
}

const std::vector<std::string>& CommandArgs::texts(std::string_view key) const {
  return get<std::vector<std::string>>(key);
}

const Json& CommandArgs::json(std::string_view key) const { return get<Json>(key); }

}  // namespace bv
