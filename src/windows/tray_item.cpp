// Reading and writing the status-bar and strip items: a field table per record, a
// parse that remembers repeated keys (the JSON library keeps only the last), and the
// compact writer of the strip page's form.
#include "windows/tray_item.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

namespace bv {
namespace {

using Status = std::expected<void, std::string>;
template <class T>
using Result = std::expected<T, std::string>;

// Keys seen more than once, by the JSON Pointer of the object that holds them.
using KeyRepeats = std::unordered_map<std::string, std::vector<std::string>>;

// Adds one step to a JSON Pointer, escaping "~" and "/": the key "a/b" becomes "/a~1b" and cannot
// be mistaken for key "b" inside "a". The parser and Place both build pointers here, and lookups
// succeed only because the two spell them alike.
void append_token(std::string& pointer, std::string_view token) {
  pointer += '/';
  for (char c : token) {
    if (c == '~')
      pointer += "~0";
    else if (c == '/')
      pointer += "~1";
    else
      pointer += c;
  }
}

// Where a value sits in the document, so a record can look up its repeated keys.
struct Place {
  // Null when the value did not come from text parsed here; repeated_keys then reports nothing.
  // The map is borrowed and must outlive the place. An empty pointer is the document's root.
  const KeyRepeats* repeats = nullptr;
  std::string pointer;
  Place child(std::string_view token) const {
    Place p{repeats, pointer};
    append_token(p.pointer, token);
    return p;
  }
  const std::vector<std::string>* repeated_keys() const {
    if (!repeats) return nullptr;
    auto it = repeats->find(pointer);
    return it == repeats->end() ? nullptr : &it->second;
  }
};

// Parses while a callback follows the nesting on a stack, one frame for each open object or array,
// and files a repeated key under its object's pointer. In [5,{"a":1,"a":2}] the 5 moves the index
// to 1, so the object is "/1" and repeats["/1"] holds "a". Finding a repeat is no error here; the
// readers decide whether it matters.
Result<Json> parse_noting_repeats(std::string_view text, KeyRepeats& repeats) {
  struct Frame {
    bool object = false;
    std::string pointer;
    std::string key;        // the key whose value comes next
    std::size_t index = 0;  // the next element's index
    std::unordered_set<std::string> keys;
  };
  std::vector<Frame> stack;
  // The pointer is finished before the push, since growing the vector can invalidate `parent`.
  // Taking the index also advances it, which counts nested containers as array elements.
  auto open = [&stack](bool object) {
    std::string pointer;
    if (!stack.empty()) {
      Frame& parent = stack.back();
      pointer = parent.pointer;
      append_token(pointer, parent.object ? parent.key : std::to_string(parent.index++));
    }
    stack.push_back(Frame{object, std::move(pointer), {}, 0, {}});
  };
  Json::parser_callback_t note = [&](int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    switch (event) {
      case E::object_start: open(true); break;
      case E::array_start: open(false); break;
      case E::object_end:
      case E::array_end:
        if (!stack.empty()) stack.pop_back();
        break;
      case E::key: {
        Frame& frame = stack.back();
        const auto& key = parsed.get_ref<const std::string&>();
        // The insert fails from the second sighting on, so a key seen three times is listed twice.
        if (!frame.keys.insert(key).second) repeats[frame.pointer].push_back(key);
        frame.key = key;
        break;
      }
      case E::value:
        // Plain values in an array advance the index here, containers in open(). A document that
        // is a single plain value has no frame, hence the test for an empty stack.
        if (!stack.empty() && !stack.back().object) ++stack.back().index;
        break;
    }
    // True keeps the value; the callback only watches and filters nothing out.
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), note);
  } catch (const Json::exception& e) {
    std::string_view what = e.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (auto end = what.find("] "); what.starts_with('[') && end != std::string_view::npos)
      what.remove_prefix(end + 2);
    // Copied into a string because `what` only views text owned by the exception.
    return std::unexpected(std::string(what));
  }
}

// Names a value for an error message, such as "integer `-3`". Strings are shown quoted as JSON,
// while objects and arrays are only named, so a large one does not fill the message.
std::string describe(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", number_text(v.get<double>()));
    case Json::value_t::string: return "string " + json_compact(v);
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    default: return "a value";
  }
}

std::unexpected<std::string> invalid_type(const Json& v, std::string_view expected) {
  return std::unexpected(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

constexpr std::string_view kLevelWords = "a whole number 0 to 255";

// This reader and those below convert nothing: the number 1 is no boolean and the string "5" is no
// level.
Result<std::string> read_text(const Json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

Result<bool> read_bool(const Json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

Result<std::uint8_t> read_level(const Json& v) {
  // The unsigned test comes first because is_number_integer is true for unsigned numbers too. 255
  // passes and 256 is an invalid value, while 50.0 is held as floating point and ends as an
  // invalid type.
  if (v.is_number_unsigned()) {
    const auto n = v.get<uint64_t>();
    if (n <= 255) return static_cast<std::uint8_t>(n);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", n, kLevelWords));
  }
  if (v.is_number_integer())
    return std::unexpected(
        fmt::format("invalid value: integer `{}`, expected {}", v.get<int64_t>(), kLevelWords));
  return invalid_type(v, kLevelWords);
}

// Stored as a 32-bit float; integers and fractions alike.
Result<float> read_float(const Json& v) {
  if (!v.is_number()) return invalid_type(v, "a number");
  return static_cast<float>(v.get<double>());
}

// Keeps a copy of the JSON as it stands, so a field of free form can use the same table as the
// typed ones.
Result<Json> read_any(const Json& v) { return v; }

// Null reads as none for the fields that may be absent.
template <auto Read>
auto optional_of(const Json& v)
    -> Result<std::optional<typename decltype(Read(v))::value_type>> {
  // Only null is let through as none; a value of the wrong type is still an error.
  if (v.is_null()) return std::nullopt;
  auto r = Read(v);
  if (!r) return std::unexpected(r.error());
  return std::move(*r);
}

// One row of a record's table. The row's place in the table is also the value's place in the array
// form, so inserting or moving a row changes how arrays are read.
template <class R>
struct Field {
  const char* key;
  bool required;
  Status (*read)(const Json& v, R& out, const Place& at);
};

// The stock reader for a table row: Read converts the value and Member says where it goes. The
// member is written only after a successful read. The place is unused because these values hold no
// nested records.
template <class R, auto Member, auto Read>
Status assign(const Json& v, R& out, const Place&) {
  auto r = Read(v);
  if (!r) return std::unexpected(r.error());
  out.*Member = std::move(*r);
  return {};
}

// Reads a record from an object (exact keys, unknown ones ignored, repeats refused)
// or from an array of values in table order.
template <class R, std::size_t N>
Result<R> read_record(const Json& v, const Place& at, const std::array<Field<R>, N>& fields,
                      std::string_view what) {
  // Starts from the record's defaults, which stay in force for optional fields that are absent.
  R out{};
  if (v.is_object()) {
    // Only repeats of keys in the table are refused; an unknown key may appear twice, as it is
    // ignored anyway.
    if (const auto* repeated = at.repeated_keys())
      for (const auto& key : *repeated)
        for (const auto& f : fields)
          if (key == f.key) return std::unexpected(fmt::format("duplicate field `{}`", key));
    // Fields are visited in table order, not document order, so with several faults the message is
    // about the first one in the table.
    for (const auto& f : fields) {
      auto it = v.find(f.key);
      if (it == v.end()) {
        if (f.required) return std::unexpected(fmt::format("missing field `{}`", f.key));
        continue;
      }
      if (auto r = f.read(*it, out, at.child(f.key)); !r) return std::unexpected(r.error());
    }
    return out;
  }
  if (v.is_array()) {
    if (v.size() > N)
      return std::unexpected(
          fmt::format("invalid length {}, expected {} of at most {} values", v.size(), what, N));
    // A short array is fine as long as the values left out are optional: for a gauge, ["A", 40]
    // gives letter and level, while ["A"] fails with missing field `level`. Skipping a middle
    // value takes an explicit null, and only where the field's reader accepts it.
    for (std::size_t i = 0; i < N; ++i) {
      if (i >= v.size()) {
        if (fields[i].required)
          return std::unexpected(fmt::format("missing field `{}`", fields[i].key));
        continue;
      }
      if (auto r = fields[i].read(v[i], out, at.child(std::to_string(i))); !r)
        return std::unexpected(r.error());
    }
    return out;
  }
  return invalid_type(v, what);
}

// Letter and level must be present and not null; the other four may be absent or null, which both
// read as none.
const std::array<Field<Gauge>, 6> kGaugeFields{{
    {"letter", true, &assign<Gauge, &Gauge::letter, read_text>},
    {"level", true, &assign<Gauge, &Gauge::level, read_level>},
    {"pace", false, &assign<Gauge, &Gauge::pace, optional_of<read_float>>},
    {"mark", false, &assign<Gauge, &Gauge::mark, optional_of<read_float>>},
    {"text", false, &assign<Gauge, &Gauge::text, optional_of<read_text>>},
    {"reset", false, &assign<Gauge, &Gauge::reset, optional_of<read_text>>},
}};

// Has the signature of a table row's reader, so it can stand in kItemFields. It uses the place to
// extend the pointer, for example to "/0/gauges/1", so that keys repeated inside a gauge are
// found.
Status read_gauges(const Json& v, TrayItem& out, const Place& at) {
  if (!v.is_array()) return invalid_type(v, "a list of gauges");
  out.gauges.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto g = read_record(v[i], at.child(std::to_string(i)), kGaugeFields, "a gauge");
    if (!g) return std::unexpected(g.error());
    out.gauges.push_back(std::move(*g));
  }
  return {};
}

// Only the title is required. `used`, `grey` and `gauges` may be left out, but null is an error
// for them because their readers are not wrapped in optional_of.
const std::array<Field<TrayItem>, 12> kItemFields{{
    {"title", true, &assign<TrayItem, &TrayItem::title, read_text>},
    {"level", false, &assign<TrayItem, &TrayItem::level, optional_of<read_level>>},
    {"pace", false, &assign<TrayItem, &TrayItem::pace, optional_of<read_float>>},
    {"tip", false, &assign<TrayItem, &TrayItem::tip, optional_of<read_text>>},
    {"lead", false, &assign<TrayItem, &TrayItem::lead, optional_of<read_text>>},
    {"used", false, &assign<TrayItem, &TrayItem::used, read_bool>},
    {"grey", false, &assign<TrayItem, &TrayItem::grey, read_bool>},
    {"gauges", false, &read_gauges},
    {"name", false, &assign<TrayItem, &TrayItem::name, optional_of<read_text>>},
    {"tail", false, &assign<TrayItem, &TrayItem::tail, optional_of<read_text>>},
    {"id", false, &assign<TrayItem, &TrayItem::id, optional_of<read_text>>},
    {"start", false, &assign<TrayItem, &TrayItem::start, optional_of<read_any>>},
}};

// All or nothing: the first bad item ends the reading with its error, and the items read before it
// are dropped.
Result<std::vector<TrayItem>> read_list(const Json& v, const Place& at) {
  if (!v.is_array()) return invalid_type(v, "a list of status items");
  std::vector<TrayItem> items;
  items.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto item = read_record(v[i], at.child(std::to_string(i)), kItemFields, "a status item");
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

// A present value that is not finite is written as null.
void write_float_if_present(JsonWriter& w, const char* key, std::optional<float> v) {
  // An absent value writes no key at all. A present one goes in raw because write_float32 has
  // already made the JSON text.
  if (!v) return;
  std::string text;
  write_float32(text, *v);
  w.key(key).raw(text);
}

template <class T>
void write_if_present(JsonWriter& w, const char* key, const std::optional<T>& v) {
  if (v) w.member(key, *v);
}

}  // namespace

// Follows `path` through nested objects to the list, then reads it. `at` and `place` must move
// together, since the place's pointer is what finds the keys repeated in the object being looked
// at.
std::expected<std::vector<TrayItem>, std::string> parse_tray_items(
    std::string_view json_text, std::initializer_list<std::string_view> path) {
  KeyRepeats repeats;
  auto doc = parse_noting_repeats(json_text, repeats);
  if (!doc) return std::unexpected(doc.error());
  Place place{&repeats, ""};
  const Json* at = &*doc;
  for (std::string_view member : path) {
    if (!at->is_object()) return invalid_type(*at, "an object");
    // Only a repeat of the member being followed is refused; repeats of its neighbours do not
    // affect which list is read.
    if (const auto* repeated = place.repeated_keys())
      for (const auto& key : *repeated)
        if (key == member) return std::unexpected(fmt::format("duplicate field `{}`", key));
    auto it = at->find(std::string(member));
    if (it == at->end()) return std::unexpected(fmt::format("missing field `{}`", member));
    at = &*it;
    place = place.child(member);
  }
  return read_list(*at, place);
}

std::expected<std::vector<TrayItem>, std::string> parse_tray_items(std::string_view json_text,
                                                                   std::string_view member) {
  // An empty member means the document itself is the list. The initializer_list type is spelled
  // out in both calls so that they pick the overload above and do not come back to this one.
  if (member.empty()) return parse_tray_items(json_text, std::initializer_list<std::string_view>{});
  return parse_tray_items(json_text, std::initializer_list<std::string_view>{member});
}

std::expected<std::vector<TrayItem>, std::string> tray_items_from_json(const Json& list) {
  // An already parsed value has lost its repeated keys, so the place is empty and no duplicate is
  // reported on this route.
  return read_list(list, Place{});
}

// Casting 0.1f straight to double would bring out digits like 0.10000000149; going through the
// float's shortest text "0.1" gives the double 0.1 instead. Infinity and NaN have no JSON form and
// become null.
void write_float32(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // The float's own shortest digits, read back as a double, then the page form.
  char buf[32];
  // to_chars adds no terminating zero, so res.ptr marks where the digits end. The shortest form of
  // a float fits well within 32 characters.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, res.ptr, d);
  write_number(out, d);
}

// Writes keys in the order of the field tables. Absent optional values are left out, while `used`,
// `grey` and `gauges` are written even when false or empty. parse_tray_items with an empty path
// accepts the result; a pace or mark that was not finite comes back as none.
std::string serialize_tray_item(const std::vector<TrayItem>& items) {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  for (const auto& item : items) {
    w.begin_object();
    w.member("title", item.title);
    // Widened because uint8_t is a character type and the level has to go out as a number.
    if (item.level) w.member("level", static_cast<int64_t>(*item.level));
    write_float_if_present(w, "pace", item.pace);
    write_if_present(w, "tip", item.tip);
    write_if_present(w, "lead", item.lead);
    w.member("used", item.used);
    w.member("grey", item.grey);
    w.key("gauges").begin_array();
    for (const auto& g : item.gauges) {
      w.begin_object();
      w.member("letter", g.letter);
      w.member("level", static_cast<int64_t>(g.level));
      write_float_if_present(w, "pace", g.pace);
      write_float_if_present(w, "mark", g.mark);
      write_if_present(w, "text", g.text);
      write_if_present(w, "reset", g.reset);
      w.end_object();
    }
    w.end_array();
    write_if_present(w, "name", item.name);
    write_if_present(w, "tail", item.tail);
    write_if_present(w, "id", item.id);
    // page_json already returns JSON text, so it is inserted raw and not quoted as a string.
    if (item.start) w.key("start").raw(page_json(*item.start));
    w.end_object();
  }
  w.end_array();
  return out;
}

}  // namespace bv
