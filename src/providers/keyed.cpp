// The shared helpers of the web-API readers.
#include "providers/keyed.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/text.hpp"
#include "refresh/reading.hpp"

namespace bv {

// Checks single JSON values and builds the short error texts of the web-API answer readers. The
// value readers take a pointer that may be null, so the result of member() can be passed straight
// in, and a wrong type gives none instead of an exception. Words taken from an answer go through
// sanitize_word before they enter an error text. Nothing is kept between calls.
std::optional<double> json_positive_number(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  auto v = finite_number(value);
  if (!v || !(*v > 0)) return std::nullopt;
  return v;
}

std::optional<std::string> currency_code(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string code = trim(value->get_ref<const std::string&>());
  for (char& c : code)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The length is tested after trimming, so " usd " gives "USD" while "US$" and "euros" give none.
  if (code.size() != 3) return std::nullopt;
  for (char c : code)
    if (c < 'A' || c > 'Z') return std::nullopt;
  return code;
}

std::optional<std::int64_t> json_integer(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // is_number_integer() is true for unsigned values too, so they are excluded here and
  // range-checked below. A number written 5.0 is stored as a float and ends as none.
  if (value->is_number_integer() && !value->is_number_unsigned()) return value->get<std::int64_t>();
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    // A value above 9223372036854775807 does not fit the signed result, so it reads as none.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  return std::nullopt;
}

std::string sanitize_word(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (out.size() == 40) break;
    const bool keep = c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                      (c >= 'a' && c <= 'z');
    if (keep) out.push_back(c);
  }
  return out;
}

std::string error_detail(const Json& answer) {
  const Json* places[] = {
      member(member(answer, "error"), "code"),
      member(member(answer, "error"), "type"),
      member(answer, "code"),
      member(member(answer, "base_resp"), "status_code"),
  };
  for (const Json* place : places) {
    if (place == nullptr) continue;
    // The first string or number ends the search, even if nothing is left of it after sanitising.
    // Null, objects and booleans are passed over.
    if (place->is_string()) return sanitize_word(place->get_ref<const std::string&>());
    // The sign and the decimal point are dropped with the other characters, so -32 becomes "32".
    if (place->is_number()) return sanitize_word(place->dump());
  }
  return {};
}

std::string field_list(const Json& value) {
  if (!value.is_object()) return "none";
  std::vector<std::string> words;
  for (const auto& [key, _] : value.items()) words.push_back(sanitize_word(key));
  std::sort(words.begin(), words.end());
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ',';
    out += word;
  }
  return out;
}

std::string answer_shape(const Json& answer) {
  std::string nested;
  if (answer.is_object()) {
    // An array of objects is looked for before a plain object. For
    // {"code":0,"data":[{"b":1,"a":2}]} the result is "code,data / data[0]: a,b".
    for (const auto& [key, value] : answer.items()) {
      if (value.is_array() && !value.empty() && value.front().is_object()) {
        nested = " / " + sanitize_word(key) + "[0]: " + field_list(value.front());
        break;
      }
    }
    if (nested.empty()) {
      for (const auto& [key, value] : answer.items()) {
        if (value.is_object()) {
          nested = " / " + sanitize_word(key) + ": " + field_list(value);
          break;
        }
      }
    }
  }
  return field_list(answer) + nested;
}

std::string key_rejected_text(std::string_view name) {
  return std::string(name) + " key not accepted";
}

std::string http_status_text(std::string_view name, long status, const Json& answer) {
  // Without an error word the text would end in a space; trim turns it into, say, "Kimi: HTTP
  // 500".
  return trim(std::string(name) + ": HTTP " + std::to_string(status) + " " + error_detail(answer));
}

std::string unexpected_answer_text(std::string_view name, const Json& answer) {
  return std::string(name) + ": unexpected answer, fields " + answer_shape(answer);
}

std::optional<std::string> status_error(std::string_view name, long status, const Json& answer) {
  if (status == 401 || status == 403) return key_rejected_text(name);
  if (status != 200) return http_status_text(name, status, answer);
  return std::nullopt;
}

double round_decimals(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  // With one decimal, -0.25 is scaled to -2.5, rounded to -3 and returned as -0.3.
  return std::round(value * scale) / scale;
}

}  // namespace bv
