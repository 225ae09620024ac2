// The Manus credits reader.
#include "providers/manus.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/http.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "providers/keyed.hpp"
#include "refresh/reading.hpp"

namespace bv {
namespace {

// Turns the answer to one keyed GET into a flat JSON reading of credit figures, or into an error
// text. read_manus_usage sends the request and hands the parsed body and the status to
// read_manus_answer, which picks the object that holds the credits, renames its keys to snake case
// and passes the known ones through credit_value or seconds_value. A body that is not JSON travels
// on as null and so ends as an error. Nothing is kept between calls.
constexpr std::array<std::string_view, 8> kCreditNames{
    "total_credits", "free_credits",  "periodic_credits", "addon_credits",
    "pro_monthly_credits", "event_credits", "refresh_credits", "max_refresh_credits"};
constexpr std::array<std::string_view, 2> kTimeNames{"next_refresh_time", "current_period_end"};
constexpr std::array<std::string_view, 4> kHolders{"data", "result", "response", "availableCredits"};

// Puts an underscore before each ASCII capital and lowers it, so "totalCredits" becomes
// "total_credits" while a key already in snake case passes unchanged. A leading capital gives a
// leading underscore, which matches none of the known names.
std::string snake_case(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// A text read whole as a float, trimmed; none when it is not a number.
std::optional<double> text_number(const std::string& text) {
  const Json value = text;
  if (auto v = json_number(&value)) return v;
  return std::nullopt;
}

// Tells text such as "1e999", which is a number too large for a double, from plain words once
// text_number has given nothing.
bool text_is_number(const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // from_chars leaves "inf" and "nan" to us; a non-finite number still counts as one.
  if (ec == std::errc() && end == t.data() + t.size()) return true;
  return ec == std::errc::result_out_of_range;
}

// Numeric text becomes a number ("12.5" gives 12.5) and other text stays text. Booleans, arrays,
// objects and null all end as null.
Json credit_value(const Json& value) {
  if (value.is_number()) return value;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (auto v = text_number(text)) return *v;
    if (text_is_number(text)) return nullptr;  // a number, but not a finite one
    return value;
  }
  return nullptr;
}

// Whole seconds; a value above 1e12 is taken as milliseconds.
Json seconds_value(const Json& value) {
  std::optional<double> number;
  if (value.is_number()) number = value.get<double>();
  if (value.is_string()) number = text_number(value.get_ref<const std::string&>());
  if (number) {
    // 1700000000000 is above the limit and becomes 1700000000; 1700000000 is below it and stays.
    double s = *number > 1e12 ? *number / 1000.0 : *number;
    // NaN fails both range comparisons below, so it has to be caught before the cast.
    if (std::isnan(s)) return 0;
    // Casting a double outside the int64 range is undefined, so both ends are clamped first. The
    // constant rounds to 2^63 as a double, hence ">=".
    if (s >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (s <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(s);
  }
  if (value.is_string()) {
    // Text that is no number is tried as a written time; floor drops the part second, so 1999 ms
    // gives 1.
    if (auto ms = parse_time_ms(value.get_ref<const std::string&>()))
      return static_cast<std::int64_t>(std::floor(*ms / 1000.0));
  }
  return nullptr;
}

std::string described(const Json& answer) {
  std::string out = field_list(answer);
  for (std::string_view holder : kHolders) {
    const Json* inner = member(answer, holder);
    if (inner == nullptr || !inner->is_object()) continue;
    out += " / " + sanitize_word(holder) + ": " + field_list(*inner);
    break;
  }
  return out;
}

}  // namespace

std::expected<Json, std::string> read_manus_answer(const Json& answer, long status) {
  if (status == 401 || status == 403) return std::unexpected("Manus key not accepted");

  const Json* ok = member(answer, "ok");
  const bool refused = ok && ok->is_boolean() && !ok->get<bool>();
  if (!refused) {
    const Json* credits = &answer;
    // The order of kHolders decides, not the order in the answer. When none of them is an object,
    // the credits are looked for at the top level.
    for (std::string_view holder : kHolders) {
      const Json* inner = member(answer, holder);
      if (inner && inner->is_object()) {
        credits = inner;
        break;
      }
    }
    Json reading = Json::object();
    if (credits->is_object()) {
      for (const auto& [key, value] : credits->items()) {
        const std::string name = snake_case(key);
        if (one_of(kCreditNames, name))
          reading[name] = credit_value(value);
        else if (one_of(kTimeNames, name))
          reading[name] = seconds_value(value);
        else if (name == "refresh_interval")
          reading[name] = value.is_string() ? value : Json("");
      }
    }
    // The first of these names that is present decides alone: a "total_credits" held as null or
    // text ends the search, even if "refresh_credits" is a number, and the answer is treated as an
    // error.
    for (std::string_view first : {"total_credits", "refresh_credits", "periodic_credits"}) {
      const Json* held = member(reading, first);
      if (held == nullptr) continue;
      if (held->is_number()) return reading;
      break;
    }
  }

  const Json* code_value = member(member(answer, "error"), "code");
  const std::string code =
      code_value && code_value->is_string() ? sanitize_word(code_value->get_ref<const std::string&>()) : "";
  // trim removes the space left by an empty code, so status 500 without one reads "manus: HTTP
  // 500". A code in the body is reported this way even with status 200.
  if (status != 200 || !code.empty()) return std::unexpected(trim("manus: HTTP " + std::to_string(status) + " " + code));
  return std::unexpected("manus: unexpected answer, fields " + described(answer));
}

Task<std::expected<Json, std::string>> read_manus_usage(std::string key,
                                                        std::filesystem::path data_folder,
                                                        std::chrono::milliseconds timeout) {
  HttpRequest http;
  http.url = endpoint_base(data_folder, kManusEndpoint, kManusPublicBase) + "/v2/usage.availableCredits";
  http.timeout = timeout;
  http.follow_redirects = false;
  // A line break in the key would end the header early and start another.
  if (key.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    co_return std::unexpected("manus: could not start a request");
  http.headers.emplace_back("x-manus-api-key", std::move(key));
  Task<std::expected<HttpResponse, HttpError>> sending = http_send_async(std::move(http));
  auto sent = co_await std::move(sending);
  if (!sent) co_return std::unexpected(http_error_text("manus", sent.error()));
  // The status still counts when the body does not parse: a 502 with an HTML page is reported as
  // "manus: HTTP 502".
  const Json answer = parse_json(sent->body).value_or(Json(nullptr));
  co_return read_manus_answer(answer, sent->status);
}

}  // namespace bv
