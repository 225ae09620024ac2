// JSON documents (nlohmann) and the exact compact writer that page payloads use:
// members in the order written, and one number form for every float.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace bv {

using Json = nlohmann::json;                // objects keep keys in ascending byte order
using OrderedJson = nlohmann::ordered_json; // objects keep insertion order

// Compact text (no white space). Invalid UTF-8 in strings becomes U+FFFD; never throws.
// Floats keep nlohmann's round-trip form (300.0); use the page writers for payloads.
std::string json_compact(const Json& value);
std::string json_compact(const OrderedJson& value);

// None when the text is not one complete JSON value. Never throws.
std::optional<Json> parse_json(std::string_view text);
std::optional<OrderedJson> parse_ordered_json(std::string_view text);

// Page number form: whole and |v| < 9e15 -> integer digits ("300", "-0" -> "0");
// other finite values -> shortest round-trip digits, positional when
// 1e-5 <= |v| < 1e16 ("0.1", "9007199254740993.0"), else exponent ("1e+16", "1.5e-7");
// NaN and infinities -> null.
void write_number(std::string& out, double v);
std::string number_text(double v);

// A JSON string with the standard escapes; invalid UTF-8 becomes U+FFFD.
void write_json_string(std::string& out, std::string_view text);

// Compact payload text: members in the value's own order, floats in the page number form.
void write_page_json(std::string& out, const OrderedJson& value);
void write_page_json(std::string& out, const Json& value);
std::string page_json(const OrderedJson& value);
std::string page_json(const Json& value);

// Streaming writer for payloads whose member order and forms are fixed by hand.
// Commas are placed automatically; keys and values must alternate inside objects.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  JsonWriter& null();
  JsonWriter& value(bool v);
  JsonWriter& value(int v) { return value(static_cast<int64_t>(v)); }
  JsonWriter& value(int64_t v);
  JsonWriter& value(uint64_t v);
  JsonWriter& value(double v);  // page number form
  JsonWriter& value(std::string_view v);
  JsonWriter& value(const char* v) { return value(std::string_view(v)); }
  JsonWriter& value(const std::string& v) { return value(std::string_view(v)); }
  template <class T>
  JsonWriter& value(const std::optional<T>& v) {
    return v ? value(*v) : null();
  }
  // Already serialised JSON, written unchanged in value position.
  JsonWriter& raw(std::string_view json);

  // key(name) followed by value(v).
  template <class T>
  JsonWriter& member(std::string_view name, const T& v) {
    key(name);
    return value(v);
  }

 private:
  void before_value();
  std::string& out_;
  std::string first_;  // one flag per open container: '1' while it is still empty
  bool after_key_ = false;
};

}  // namespace bv
