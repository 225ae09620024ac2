// The JetBrains quota reader.
#include "providers/jetbrains.hpp"

#include <chrono>
#include <cmath>
#include <system_error>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "providers/keyed.hpp"
#include "refresh/reading.hpp"

namespace bv {
namespace {

// 512 KiB, tested against the size on disk before the read and against the bytes actually read
// after it.
constexpr std::uintmax_t kMaxFileBytes = 0x80000;

struct Patterns {
  // (?s) lets the body run over several lines, and the lazy group stops at the first closing tag,
  // so options of later components are not included.
  Regex component{R"re((?s)<component\b[^>]*\bname\s*=\s*"AIAssistantQuotaManager2"[^>]*>(.*?)</component>)re"};
  // Quoted stretches are matched as a whole, so a ">" inside an attribute value does not end the
  // tag early.
  Regex option{R"re(<option\b((?:[^>"]|"[^"]*")*)>)re"};
  // Group 1 is the attribute's name and group 2 its value, still with entities in it. Only
  // double-quoted values match.
  Regex attribute{R"re(([\w:-]+)\s*=\s*"([^"]*)")re"};
  Regex entity{R"re(&(#x[0-9A-Fa-f]+|#[0-9]+|quot|amp|lt|gt|apos);)re"};
};

const Patterns& patterns() {
  // The patterns are compiled once, on first use, and C++ makes that initialisation thread-safe. A
  // pattern that does not compile throws here rather than quietly matching nothing.
  static const Patterns compiled = [] {
    Patterns p;
    for (const Regex* r : {&p.component, &p.option, &p.attribute, &p.entity})
      if (!r->ok()) throw Panic("jetbrains regex");
    return p;
  }();
  return compiled;
}

// A reference to no valid character (a surrogate, beyond U+10FFFF, NUL) stays as written.
std::string decode_entities(std::string_view text) {
  // Replaced text is not scanned again, so "&amp;quot;" becomes "&quot;" and not a quotation mark.
  return patterns().entity.replace_all(text, [](const Match& m) -> std::string {
    const std::string_view name = m[1];
    if (name == "quot") return "\"";
    if (name == "amp") return "&";
    if (name == "lt") return "<";
    if (name == "gt") return ">";
    if (name == "apos") return "'";
    const bool hex = name.size() > 1 && name[1] == 'x';
    // Skips "#x" or "#": both "#x41" and "#65" end as 65, the letter A.
    const std::string digits(name.substr(hex ? 2 : 1));
    // Eight digits fit an unsigned long in either base, so std::stoul cannot overflow; longer
    // references stay as written.
    if (digits.size() > 8) return std::string(m[0]);
    const unsigned long cp = std::stoul(digits, nullptr, hex ? 16 : 10);
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::string(m[0]);
    std::string out;
    append_utf8(out, static_cast<char32_t>(cp));
    return out;
  });
}

std::optional<double> amount(const Json* value) {
  auto v = json_number(value);
  if (!v) return std::nullopt;
  // The file's amounts are divided by 100000 and rounded to six decimals, so 1234567 becomes
  // 12.34567.
  return round_decimals(*v / 100000.0, 6);
}

Json or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// The number written just before `designator` in one part of an ISO 8601 duration.
std::optional<double> duration_part(std::string_view part, char designator) {
  // `start` marks where the current run of digits begins, and any other letter moves it on.
  // Looking for M in "1H30M", the H moves it to index 2, and the M at index 4 then yields "30".
  std::size_t start = 0;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if ((c >= '0' && c <= '9') || c == '.' || c == ',') continue;
    // A designator with no digits in front of it is passed over like any other letter.
    if (c == designator && i > start) {
      std::string digits(part.substr(start, i - start));
      // ISO 8601 allows a comma as the decimal sign; the number parser gets a point instead.
      for (char& d : digits)
        if (d == ',') d = '.';
      const Json text = digits;
      return json_number(&text);
    }
    start = i + 1;
  }
  return std::nullopt;
}

std::optional<double> duration_minutes(std::string_view text) {
  if (!text.starts_with("P")) return std::nullopt;
  const std::string_view rest = text.substr(1);
  // The split at T matters because M means months before it and minutes after it. Only days,
  // hours, minutes and seconds are read, so "P1M" gives none rather than one minute.
  const std::size_t t = rest.find('T');
  const std::string_view date = rest.substr(0, t);
  const std::string_view time = t == std::string_view::npos ? std::string_view() : rest.substr(t + 1);
  // Tells a real zero such as "PT0S" from a text with no readable part.
  bool any = false;
  double minutes = 0;
  const struct {
    std::string_view part;
    char designator;
    double factor;
  } parts[] = {{date, 'D', 1440}, {time, 'H', 60}, {time, 'M', 1}, {time, 'S', 1.0 / 60}};
  // "P1DT2H30M" adds 1440, 120 and 30 to give 1590 minutes.
  for (const auto& p : parts) {
    if (auto n = duration_part(p.part, p.designator)) {
      minutes += *n * p.factor;
      any = true;
    }
  }
  return any ? std::optional<double>(minutes) : std::nullopt;
}

// None stands both for a missing option and for a value that is not JSON; callers cannot tell the
// two apart.
std::optional<Json> option_json(std::string_view text, std::string_view name) {
  auto value = jetbrains_option(text, name);
  if (!value) return std::nullopt;
  return parse_json(*value);
}

Json type_of(const Json* value) {
  if (value == nullptr) return nullptr;
  if (value->is_string()) return *value;
  // A numeric type is handed on as its text, so the reading's type is either a string or null.
  if (value->is_number()) return value->dump();
  return nullptr;
}

}  // namespace

std::optional<std::string> jetbrains_option(std::string_view text, std::string_view name) {
  const Patterns& p = patterns();
  auto component = p.component.find(text);
  if (!component) return std::nullopt;
  const std::string_view body = (*component)[1];
  // The name and value attributes may come in either order, so each tag's attributes are gathered
  // before it is judged. If one is repeated, its first occurrence counts.
  for (const Match& option : p.option.find_all(body)) {
    std::optional<std::string_view> wanted_name, value;
    for (const Match& attribute : p.attribute.find_all(option[1])) {
      if (attribute[1] == "name" && !wanted_name) wanted_name = attribute[2];
      if (attribute[1] == "value" && !value) value = attribute[2];
    }
    // A tag without a name attribute also differs from the wanted name and is skipped.
    if (wanted_name != name) continue;
    // The first option with the right name decides: if it has no value, later ones are not tried.
    if (!value) return std::nullopt;
    // Entities are decoded only after the tag has been split, so an encoded quotation mark in the
    // JSON cannot end the attribute early.
    return decode_entities(*value);
  }
  return std::nullopt;
}

std::expected<Json, std::string> read_jetbrains_quota(const std::optional<std::filesystem::path>& file) {
  if (!file) return std::unexpected("JetBrains AI is not installed");
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(*file, ec);
  // A size that cannot be read is no error yet; the read that follows reports a missing or
  // unreadable file.
  if (!ec && size > kMaxFileBytes) return std::unexpected("jetbrains: unexpected answer, file too large");
  auto text = read_file(*file);
  if (!text || !is_valid_utf8(*text)) return std::unexpected("jetbrains: could not read the quota file");
  // Read again after the read: a file that grew meanwhile is still refused.
  if (text->size() > kMaxFileBytes) return std::unexpected("jetbrains: unexpected answer, file too large");
  // Stays 0 when the modification time cannot be read; the reading is still given.
  std::int64_t file_at = 0;
  if (auto written = std::filesystem::last_write_time(*file, ec); !ec)
    file_at = millis_since_epoch(std::chrono::file_clock::to_sys(written));

  // quotaInfo is required, whereas a missing or broken nextRefill only costs the reset time and
  // the period length.
  const std::optional<Json> info = option_json(*text, "quotaInfo");
  if (!info) return std::unexpected("jetbrains: unexpected answer, fields none");
  const Json refill = option_json(*text, "nextRefill").value_or(Json(nullptr));

  const Json* tariff = member(*info, "tariffQuota");
  // The figures come from tariffQuota when it is an object, otherwise from quotaInfo itself. Both
  // live inside `info`, so the reference stays valid to the end.
  const Json& quota = tariff && tariff->is_object() ? *tariff : *info;
  const std::optional<double> used = amount(member(quota, "current"));
  const std::optional<double> maximum_raw = json_number(member(quota, "maximum"));
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!maximum_raw || !(*maximum_raw > 0))
    return std::unexpected("jetbrains: unexpected answer, fields " + answer_shape(*info));
  const double limit = round_decimals(*maximum_raw / 100000.0, 6);

  std::optional<double> left = amount(member(quota, "available"));
  // Without a stated remainder it is worked out from the unscaled figures and rounded once:
  // (1000000 - 250000) / 100000 gives 7.5. `used` having a value means "current" was readable, so
  // current_raw has one too.
  if (!left && used) {
    const std::optional<double> current_raw = json_number(member(quota, "current"));
    left = round_decimals((*maximum_raw - *current_raw) / 100000.0, 6);
  }

  // A refill marked "Known" supplies the reset time first; "until" is used only if that left it
  // null, including when its date could not be parsed.
  Json resets_at = nullptr;
  const Json* refill_type = member(refill, "type");
  const Json* next = member(refill, "next");
  if (refill_type && refill_type->is_string() && *refill_type == "Known" && next && next->is_string())
    if (auto at = parse_time_ms(next->get_ref<const std::string&>())) resets_at = *at;
  if (const Json* until = member(*info, "until"); resets_at.is_null() && until && until->is_string())
    if (auto at = parse_time_ms(until->get_ref<const std::string&>())) resets_at = *at;

  std::optional<double> mins;
  const Json* duration = member(member(refill, "tariff"), "duration");
  // The tariff's duration takes precedence over the refill's own, which is used when the first is
  // missing or not a string.
  if (duration == nullptr || !duration->is_string()) duration = member(refill, "duration");
  if (duration && duration->is_string()) mins = duration_minutes(duration->get_ref<const std::string&>());

  // By this point `limit` is known to be a number; the other amounts may be null.
  return Json{{"type", type_of(member(*info, "type"))},
              {"used", or_null(used)},
              {"limit", limit},
              {"left", or_null(left)},
              {"topup_left", or_null(amount(member(member(*info, "topUpQuota"), "available")))},
              {"resets_at", std::move(resets_at)},
              {"mins", or_null(mins)},
              {"file_at", file_at}};
}

}  // namespace bv
