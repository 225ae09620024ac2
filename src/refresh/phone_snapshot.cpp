// Phone items keep only the windows a small screen shows well: five hours, a week and a
// month; ids are made safe and unique so the phone can key on them.
#include "refresh/phone_snapshot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <set>

#include <date/date.h>
#include <fmt/format.h>

#include "core/text.hpp"

namespace bv {
namespace {

// Turns provider cards into a flat list of phone meters and keeps the latest list in a global.
// build_phone_items walks the cards and their windows, skips hidden ones and those window_word has
// no word for, and gives the rest a name, a unique id, a capped percentage and UTC time texts.
// store_phone_snapshot does that work before it takes g_mu, so the lock is held just for the swap.
// Readers get a copy of a whole snapshot, old or new.
struct NameRow {
  std::string_view id;
  std::string_view name;
};

constexpr std::array<NameRow, 14> kDisplayNames{{
    {"manus", "Manus"},         {"antigravity", "Antigravity"}, {"codex", "ChatGPT"},
    {"claude", "Claude"},       {"grok", "Grok"},               {"openrouter", "OpenRouter"},
    {"deepseek", "DeepSeek"},   {"kimi", "Kimi"},               {"minimax", "MiniMax"},
    {"openai", "OpenAI"},       {"anthropic", "Anthropic"},     {"copilot", "Copilot"},
    {"kiro", "Kiro"},           {"jetbrains", "JetBrains AI"},
}};

std::mutex g_mu;
std::optional<PhoneSnapshot> g_latest;

// Settings of another shape hide nothing, and entries that are not strings are passed over.
std::vector<std::string> hidden_ids(const Json& settings) {
  std::vector<std::string> out;
  if (!settings.is_object()) return out;
  auto it = settings.find("hidden");
  if (it == settings.end() || !it->is_array()) return out;
  for (const Json& v : *it)
    if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// Folds A to Z only; bytes of other letters must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::optional<std::string_view> window_word(const UsageWindow& w) {
  // A window without a length passes on its kind alone. With one, it must lie within a minute of
  // the target: 299 to 301 pass for five hours, 240 does not.
  auto near = [&](double target) { return !w.mins || std::fabs(*w.mins - target) <= 1; };
  switch (w.kind) {
    case WindowKind::s: return near(300) ? std::optional<std::string_view>("FIVE_HOUR") : std::nullopt;
    case WindowKind::w: return near(10080) ? std::optional<std::string_view>("WEEK") : std::nullopt;
    // A month is taken whatever its length in minutes.
    case WindowKind::mo: return "MONTH";
    case WindowKind::d: return std::nullopt;
  }
  return std::nullopt;
}

bool id_char(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// provider-rest, lower-cased, every other character a '-', at most 64 bytes, starting
// with a letter or digit.
std::string item_id(std::string_view provider, std::string_view window_id) {
  // Drops everything up to the first colon: provider "claude" with window "claude:week" gives
  // "claude-week".
  const auto colon = window_id.find(':');
  const std::string_view rest = colon == std::string_view::npos ? window_id : window_id.substr(colon + 1);
  const std::string joined = fmt::format("{}-{}", provider, rest);
  std::string id;
  Utf8Decoder decoder(joined);
  while (auto step = decoder.next()) {
    char32_t c = step->cp;
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    // Each decoded character adds one ASCII byte, so a multi-byte character becomes a single '-'
    // and the cut at 64 cannot split one.
    id.push_back(id_char(c) ? static_cast<char>(c) : '-');
  }
  if (id.size() > 64) id.resize(64);
  const bool leads = !id.empty() && ((id[0] >= 'a' && id[0] <= 'z') || (id[0] >= '0' && id[0] <= '9'));
  // Keeps 63 bytes behind the "x" so that the result still fits in 64.
  if (!leads) id = "x" + id.substr(0, 63);
  return id;
}

std::string unique_id(std::string id, std::set<std::string>& taken) {
  if (taken.insert(id).second) return id;
  // The stem leaves four bytes for the '-' and the number. Repeats of "a-week" become "a-week-2",
  // then "a-week-3"; with at most kPhoneItemLimit items the number stays within two digits.
  const std::string stem = cut_chars(id, 60);
  for (unsigned n = 2;; ++n) {
    std::string candidate = fmt::format("{}-{}", stem, n);
    if (taken.insert(candidate).second) return candidate;
  }
}

int64_t saturate(__int128 v) {
  if (v > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (v < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t time_from_float(double t) {
  if (std::isnan(t)) return 0;
  // This literal rounds to 2^63 as a double, one more than int64_t holds, so equality must
  // saturate too: the cast would be undefined.
  if (t >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (t <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

}  // namespace

std::string utc_text(int64_t ms) {
  using namespace std::chrono;
  int64_t secs = ms / 1000;
  // For ms = -1 the division gives 0 and the remainder -1, so secs becomes -1: 23:59:59 on the
  // last day of 1969.
  if (ms % 1000 < 0) secs -= 1;  // towards minus infinity
  // The bounds are worked out once, on the first call. The upper one adds 86399 to reach the last
  // second of its day.
  static const int64_t first =
      duration_cast<seconds>(date::sys_days(date::year::min() / 1 / 1).time_since_epoch()).count();
  static const int64_t last =
      duration_cast<seconds>(date::sys_days(date::year::max() / 12 / 31).time_since_epoch()).count() + 86399;
  if (secs < first || secs > last) return "";
  return date::format("%Y-%m-%dT%H:%M:%SZ", date::sys_seconds(seconds(secs)));
}

std::string phone_display_name(std::string_view provider_id, const Json& settings) {
  // Only the exact setting "codex" gives "Codex"; otherwise the table's "ChatGPT" is used.
  if (provider_id == "codex" && settings.is_object()) {
    auto it = settings.find("codexName");
    if (it != settings.end() && it->is_string() && it->get<std::string>() == "codex") return "Codex";
  }
  for (const NameRow& row : kDisplayNames)
    if (row.id == provider_id) return std::string(row.name);
  // An id the table does not know is shown as it stands.
  return std::string(provider_id);
}

std::vector<PhoneItem> build_phone_items(const std::vector<ProviderCard>& cards,
                                         const Json& settings, int64_t now_ms) {
  const std::vector<std::string> hidden = hidden_ids(settings);
  std::vector<PhoneItem> items;
  std::set<std::string> taken;
  for (const ProviderCard& card : cards) {
    if (items.size() >= kPhoneItemLimit) break;
    if (card.visibility == VisibilityMode::hide || !card.reading) continue;
    const std::string display = phone_display_name(card.name, settings);
    // An unknown age counts as zero, and so does a negative one, which would put the update after
    // now_ms.
    const int64_t age = card.age_s ? std::max<int64_t>(*card.age_s, 0) : 0;
    // The 128-bit arithmetic keeps age * 1000 and the subtraction from overflowing before the
    // result is clamped.
    const std::string updated = utc_text(saturate(static_cast<__int128>(now_ms) - static_cast<__int128>(age) * 1000));
    for (const UsageWindow& w : card.reading->windows) {
      // Checked again here because a single card can fill the list partway through its windows.
      if (items.size() >= kPhoneItemLimit) break;
      if (std::find(hidden.begin(), hidden.end(), w.id) != hidden.end()) continue;
      const auto word = window_word(w);
      if (!word) continue;
      PhoneItem item;
      item.name = display;
      if (w.group) {
        const std::string group = trim(*w.group);
        // A group that only repeats the provider's name, such as "claude" under "Claude", is not
        // added.
        if (!group.empty() && !ascii_iequal(group, display))
          item.name = cut_chars(fmt::format("{} · {}", display, group), 40);
      }
      // Ids are claimed after the filters, so a skipped window uses none up. Among equal ids, the
      // first in card order keeps the plain form.
      item.id = unique_id(item_id(card.name, w.id), taken);
      item.window = std::string(*word);
      item.left = std::min<uint32_t>(w.left_pct, 100);
      // Without a reset time the member stays unset; a time outside the calendar's range gives an
      // empty text instead.
      if (w.resets_at) item.resets = utc_text(time_from_float(*w.resets_at));
      item.updated = updated;
      items.push_back(std::move(item));
    }
  }
  return items;
}

void store_phone_snapshot(const std::vector<ProviderCard>& cards, const Json& settings,
                          int64_t now_ms) {
  PhoneSnapshot snapshot{build_phone_items(cards, settings, now_ms), now_ms};
  std::lock_guard lock(g_mu);
  g_latest = std::move(snapshot);
}

std::optional<PhoneSnapshot> latest_phone_snapshot() {
  std::lock_guard lock(g_mu);
  return g_latest;
}

void reset_phone_snapshot_for_tests() {
  std::lock_guard lock(g_mu);
  g_latest.reset();
}

}  // namespace bv
