// JSON documents and the payload writer with its fixed number form.
#include "core/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "core/text.hpp"

namespace bv {

std::string json_compact(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

std::string json_compact(const OrderedJson& value) {
  try {
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
  } catch (...) {
    return "null";
  }
}

template <class J>
static std::optional<J> parse_as(std::string_view text) {
  try {
    J value = J::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Json> parse_json(std::string_view text) { return parse_as<Json>(text); }
std::optional<OrderedJson> parse_ordered_json(std::string_view text) {
  return parse_as<OrderedJson>(text);
}

void write_number(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  const double mag = std::fabs(v);
  if (mag < 9e15 && v == std::trunc(v)) {
    fmt::format_to(std::back_inserter(out), "{}", static_cast<int64_t>(v));
    return;
  }
  // Shortest round-trip digits, read off the scientific form d.ddde±x.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, mag, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos))
    if (c != '.') digits += c;
  const int exp = std::atoi(std::string(sci.substr(epos + 1)).c_str());

  if (v < 0) out += '-';
  if (mag >= 1e-5 && mag < 1e16) {
    if (exp >= 0) {
      const size_t int_len = static_cast<size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out += '.';
        out.append(digits, int_len);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  fmt::format_to(std::back_inserter(out), "e{}{}", exp < 0 ? '-' : '+', std::abs(exp));
}

std::string number_text(double v) {
  std::string out;
  write_number(out, v);
  return out;
}

void write_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Step step = decode_utf8_at(text, i);
      if (step.valid)
        out.append(text.substr(i, step.length));
      else
        append_utf8(out, kReplacementChar);
      i += step.length;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

template <class J>
static void write_page(std::string& out, const J& v) {
  using T = typename J::value_t;
  switch (v.type()) {
    case T::boolean: out += v.template get<bool>() ? "true" : "false"; return;
    case T::number_integer:
      fmt::format_to(std::back_inserter(out), "{}", v.template get<int64_t>());
      return;
    case T::number_unsigned:
      fmt::format_to(std::back_inserter(out), "{}", v.template get<uint64_t>());
      return;
    case T::number_float: write_number(out, v.template get<double>()); return;
    case T::string: write_json_string(out, v.template get_ref<const std::string&>()); return;
    case T::array: {
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        write_page(out, item);
      }
      out += ']';
      return;
    }
    case T::object: {
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        write_json_string(out, it.key());
        out += ':';
        write_page(out, it.value());
      }
      out += '}';
      return;
    }
    default: out += "null"; return;  // null, binary, discarded
  }
}

void write_page_json(std::string& out, const OrderedJson& value) { write_page(out, value); }
void write_page_json(std::string& out, const Json& value) { write_page(out, value); }
std::string page_json(const OrderedJson& value) {
  std::string out;
  write_page(out, value);
  return out;
}
std::string page_json(const Json& value) {
  std::string out;
  write_page(out, value);
  return out;
}

void JsonWriter::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back() == '1')
    first_.back() = '0';
  else
    out_ += ',';
}

JsonWriter& JsonWriter::begin_object() {
  before_value();
  out_ += '{';
  first_ += '1';
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  if (!first_.empty()) first_.pop_back();
  out_ += '}';
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  before_value();
  out_ += '[';
  first_ += '1';
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  if (!first_.empty()) first_.pop_back();
  out_ += ']';
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  before_value();
  write_json_string(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  before_value();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::value(bool v) {
  before_value();
  out_ += v ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::value(int64_t v) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  return *this;
}

JsonWriter& JsonWriter::value(uint64_t v) {
  before_value();
  fmt::format_to(std::back_inserter(out_), "{}", v);
  return *this;
}

JsonWriter& JsonWriter::value(double v) {
  before_value();
  write_number(out_, v);
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view v) {
  before_value();
  write_json_string(out_, v);
  return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
  before_value();
  out_ += json;
  return *this;
}

}  // namespace bv
