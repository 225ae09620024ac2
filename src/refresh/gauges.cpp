// Each source's mapping from its raw reading to a Reading, the error-text classes, and
// the building of the provider cards of a run.
#include "refresh/gauges.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/keyed.hpp"
#include "core/settings.hpp"

namespace bv {
namespace {

using std::int64_t;

const std::string* text_of(const Json* value) {
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

bool text_is(const Json* value, std::string_view want) {
  const std::string* t = text_of(value);
  return t && *t == want;
}

bool is_object(const Json* value) { return value && value->is_object(); }

UsageWindow make_window(std::string id, WindowKind kind, double left, std::optional<double> reset,
                        std::optional<std::string> group, std::optional<double> mins,
                        std::string group_id) {
  return UsageWindow{std::move(id), kind, left_pct(left), reset, std::move(group), mins,
                     std::move(group_id)};
}

// ---- Claude ----

std::optional<double> claude_reset(const Json* value) {
  if (const std::string* t = text_of(value)) return parse_time_ms(*t);
  if (auto n = finite_number(value)) return *n * 1000;  // always seconds here
  return std::nullopt;
}

void claude_window(Reading& out, const Json* w, std::string id, std::optional<std::string> group,
                   std::string group_id, WindowKind kind, double mins, int64_t now) {
  if (!is_object(w)) return;
  auto used = finite_number(member(w, "used_percentage"));
  if (!used) return;
  window_to_gauge(out.windows,
                  make_window(std::move(id), kind, 100 - *used, claude_reset(member(w, "resets_at")),
                              std::move(group), mins, std::move(group_id)),
                  now);
}

Reading claude_reading(const Json& r, int64_t now) {
  Reading out;
  claude_window(out, member(r, "fiveHour"), "c:5h", std::nullopt, "c:main", WindowKind::s, 300, now);
  claude_window(out, member(r, "sevenDay"), "c:w", std::nullopt, "c:main", WindowKind::w, 10080,
                now);
  if (const Json* models = member(r, "models"); models && models->is_array()) {
    for (const Json& m : *models) {
      const std::string* name = text_of(member(m, "name"));
      if (!name) continue;
      claude_window(out, &m, "c:m:" + *name + ":w", clean_label(*name), "c:m:" + *name,
                    WindowKind::w, 10080, now);
    }
  }
  return out;
}

// ---- Codex ----

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

void codex_windows(Reading& out, std::string_view id, const Json& limit,
                   const std::optional<std::string>& group, int64_t now) {
  for (const char* which : {"primary", "secondary"}) {
    const Json* w = member(limit, which);
    if (!is_object(w)) continue;
    auto used = finite_number(member(w, "usedPercent"));
    auto mins = finite_number(member(w, "windowDurationMins"));
    if (!used || !mins || !(*mins > 0)) continue;
    window_to_gauge(out.windows,
                    make_window(fmt::format("x:{}:{}", id, id_number_text(*mins)),
                                *kind_for_minutes(*mins), 100 - *used,
                                sec_to_ms(member(w, "resetsAt")), group, mins,
                                fmt::format("x:{}", id)),
                    now);
  }
}

void codex_details(Reading& out, const Json& limit) {
  if (const std::string* t = text_of(member(limit, "rateLimitReachedType"))) {
    if (*t == "rate_limit_reached")
      add_detail(out, "rate_limit_reached");
    else if (ends_with(*t, "credits_depleted"))
      add_detail(out, "credits_depleted");
    else if (ends_with(*t, "usage_limit_reached"))
      add_detail(out, "usage_limit_reached");
  }
  if (const Json* s = member(limit, "spendControlReached"); s && s->is_boolean() && s->get<bool>())
    add_detail(out, "spend_control_reached");
}

Reading codex_reading(const Json& r, int64_t now) {
  Reading out;
  // (id, value) in ascending id order, as the object keeps its members.
  std::vector<std::pair<std::string_view, const Json*>> limits;
  const Json* by_id = member(r, "rateLimitsByLimitId");
  const Json* main = member(r, "rateLimits");
  if (is_object(by_id)) {
    for (auto it = by_id->begin(); it != by_id->end(); ++it) limits.emplace_back(it.key(), &*it);
  } else if (is_object(main)) {
    limits.emplace_back("codex", main);
  }
  out.plan = clean_label(member(main, "planType"));
  for (const auto& [id, limit] : limits) {
    if (!out.plan) out.plan = clean_label(member(limit, "planType"));
    if (!limit->is_object()) continue;
    std::optional<std::string> group;
    if (id != "codex") {
      group = clean_label(member(limit, "limitName"));
      if (!group) group = clean_label(id);
    }
    codex_windows(out, id, *limit, group, now);
    codex_details(out, *limit);
  }
  const Json* resets = member(r, "rateLimitResetCredits");
  if (auto n = finite_number(member(resets, "availableCount")); n && *n > 0)
    out.balances.push_back(Balance{"x:resets", *n, "resets", std::nullopt});
  return out;
}

// ---- Antigravity ----

std::string antigravity_group_name(const Json* name) {
  if (const std::string* t = text_of(name); t && !t->empty()) return *t;
  if (name && name->is_boolean() && name->get<bool>()) return "true";
  if (auto n = finite_number(name); n && *n != 0) return id_number_text(*n);
  return "\u2014";
}

// The remaining fraction of a bucket, or none when it gives no window.
std::optional<double> remaining_fraction(const Json& bucket) {
  const Json* fraction = member(bucket, "remainingFraction");
  if (fraction) return finite_number(fraction);
  const std::string* reset = text_of(member(bucket, "resetTime"));
  if (reset && parse_time_ms(*reset)) return 0.0;  // no fraction left until the reset
  return std::nullopt;
}

void antigravity_window(Reading& out, const Json* bucket, const std::string& name,
                        std::string_view legacy, WindowKind kind, double mins, int64_t now) {
  if (!bucket) return;
  auto fraction = remaining_fraction(*bucket);
  if (!fraction) return;
  std::string id;
  if (const std::string* b = text_of(member(bucket, "bucketId")); b && !b->empty())
    id = "a:" + *b;
  else
    id = fmt::format("a:{}:{}", name, legacy);
  std::optional<double> reset;
  if (const std::string* t = text_of(member(bucket, "resetTime"))) reset = parse_time_ms(*t);
  window_to_gauge(out.windows,
                  make_window(std::move(id), kind, *fraction * 100, reset, clean_label(name), mins,
                              "a:" + name),
                  now);
}

Reading antigravity_reading(const Json& r, int64_t now) {
  Reading out;
  const Json* groups = member(member(r, "quotaSummary"), "groups");
  if (groups && groups->is_array()) {
    for (const Json& g : *groups) {
      if (!g.is_object()) continue;
      const std::string name = antigravity_group_name(member(g, "displayName"));
      const Json* five = nullptr;
      const Json* weekly = nullptr;
      const Json* unlabelled = nullptr;
      if (const Json* buckets = member(g, "buckets"); buckets && buckets->is_array()) {
        for (const Json& b : *buckets) {
          if (!b.is_object()) continue;
          const Json* window = member(b, "window");
          if (!five && text_is(window, "5h")) five = &b;
          if (!weekly && text_is(window, "weekly")) weekly = &b;
          if (!unlabelled && !window) unlabelled = &b;
        }
      }
      if (!weekly) weekly = unlabelled;
      antigravity_window(out, five, name, "5h", WindowKind::s, 300, now);
      antigravity_window(out, weekly, name, "w", WindowKind::w, 10080, now);
    }
  }
  const Json* status = member(r, "userStatus");
  out.plan = clean_label(member(member(status, "userTier"), "name"));
  if (!out.plan)
    out.plan = clean_label(member(member(member(status, "planStatus"), "planInfo"), "planName"));
  return out;
}

// ---- Manus ----

std::optional<double> nonzero_time(const Json* value) {
  auto ms = sec_to_ms(value);
  if (ms && *ms == 0) return std::nullopt;  // 0 stands for "not given"
  return ms;
}

Reading manus_reading(const Json& r, int64_t now) {
  Reading out;
  auto refresh = finite_number(member(r, "refresh_credits"));
  auto refresh_max = finite_number(member(r, "max_refresh_credits"));
  if (refresh && refresh_max && *refresh_max > 0) {
    const bool weekly = text_is(member(r, "refresh_interval"), "weekly");
    window_to_gauge(out.windows,
                    make_window("m:refresh", weekly ? WindowKind::w : WindowKind::d,
                                *refresh / *refresh_max * 100,
                                nonzero_time(member(r, "next_refresh_time")), std::nullopt,
                                weekly ? 10080.0 : 1440.0, "m:main"),
                    now);
  }
  auto periodic = finite_number(member(r, "periodic_credits"));
  auto monthly = finite_number(member(r, "pro_monthly_credits"));
  const auto period_end = nonzero_time(member(r, "current_period_end"));
  if (periodic && monthly && *monthly > 0) {
    window_to_gauge(out.windows,
                    make_window("m:month", WindowKind::mo, *periodic / *monthly * 100, period_end,
                                std::nullopt, std::nullopt, "m:main"),
                    now);
  }
  if (auto total = finite_number(member(r, "total_credits"))) {
    const double amount = refresh && *refresh <= *total ? *total - *refresh : *total;
    out.balances.push_back(Balance{"m:credits", amount, "credits", std::nullopt});
  }
  set_renewal(out, period_end, now);
  return out;
}

// ---- Grok ----

int64_t saturate_int(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

Reading grok_reading(const Json& r, int64_t now) {
  Reading out;
  const auto end = sec_to_ms(member(r, "periodEnd"));
  std::optional<double> length;
  auto start_s = finite_number(member(r, "periodStart"));
  auto end_s = finite_number(member(r, "periodEnd"));
  if (start_s && end_s) length = std::round((*end_s - *start_s) / 60);
  const bool positive = length && *length > 0;

  const std::string* period = text_of(member(r, "period"));
  struct PeriodRow {
    std::string_view word;
    WindowKind kind;
    std::string_view legacy;
    std::optional<double> mins;
  };
  static constexpr std::array<PeriodRow, 3> kPeriods{{
      {"weekly", WindowKind::w, "w", 10080.0},
      {"monthly", WindowKind::mo, "mo", std::nullopt},
      {"daily", WindowKind::d, "d", 1440.0},
  }};
  const PeriodRow* row = nullptr;
  for (const auto& p : kPeriods)
    if (period && *period == p.word) row = &p;

  std::optional<WindowKind> kind;
  if (row)
    kind = row->kind;
  else if (positive)
    kind = kind_for_minutes(*length);
  std::optional<double> mins = positive ? length : (row ? row->mins : std::nullopt);
  auto used = finite_number(member(r, "usedPercent"));
  if (used && kind) {
    std::string legacy;
    if (row)
      legacy = row->legacy;
    else if (positive && *length == 300)
      legacy = "5h";
    else if (positive && *length != 10080)
      legacy = format_int(saturate_int(*length));
    else
      legacy = "w";
    window_to_gauge(out.windows,
                    make_window("g:" + legacy, *kind, 100 - *used, end, std::nullopt, mins,
                                "g:main"),
                    now);
  }
  out.plan = clean_label(member(r, "tier"));
  set_renewal(out, end, now);
  return out;
}

// ---- Kiro ----

double round_to(double v, double scale) { return std::round(v * scale) / scale; }

Reading kiro_reading(const Json& r, int64_t now) {
  Reading out;
  out.plan = clean_label(member(r, "plan"));
  std::optional<double> left;
  auto used = finite_number(member(r, "used"));
  auto limit = finite_number(member(r, "limit"));
  if (used && limit && *limit > 0)
    left = (*limit - *used) / *limit * 100;
  else if (auto gauge = finite_number(member(r, "gauge_pct")))
    left = 100 - *gauge;
  const auto resets = finite_number(member(r, "resets_at"));  // already ms
  if (left) {
    window_to_gauge(out.windows,
                    make_window("kiro:credits", WindowKind::mo, *left, resets, std::nullopt,
                                std::nullopt, "kiro:main"),
                    now);
    if (left_pct(*left) == 0) add_detail(out, "credits_depleted");
  }
  auto bonus_used = finite_number(member(r, "bonus_used"));
  auto bonus_limit = finite_number(member(r, "bonus_limit"));
  if (bonus_used && bonus_limit) {
    const double amount = std::max(0.0, round_to(*bonus_limit - *bonus_used, 1e4));
    out.balances.push_back(Balance{"kiro:bonus", amount, "credits", std::nullopt});
  }
  if (auto overage = finite_number(member(r, "overage_used")))
    out.used.push_back(UsedAmount{"kiro:overage", *overage, "credits", WindowKind::mo});
  set_renewal(out, resets, now);
  return out;
}

// ---- Copilot ----

Reading copilot_reading(const Json& r, int64_t now) {
  Reading out;
  const std::string key = month_key(now);
  if (key.empty() || !text_is(member(r, "month"), key)) return out;  // a month that has ended
  const Json* ai = member(r, "ai_credits");
  bool have_ai = false;
  if (is_object(ai)) {
    if (auto v = json_number(member(ai, "used"))) {
      out.used.push_back(UsedAmount{"copilot:ai-credits", *v, "ai_credits", WindowKind::mo});
      have_ai = true;
    }
  }
  const Json* premium = member(r, "premium_requests");
  if (is_object(premium)) {
    if (auto v = json_number(member(premium, "used")); v && (*v > 0 || !have_ai))
      out.used.push_back(
          UsedAmount{"copilot:premium-requests", *v, "premium_requests", WindowKind::mo});
  }
  if (!out.used.empty()) set_renewal(out, next_month_start_ms(now), now);
  return out;
}

// ---- JetBrains ----

Reading jetbrains_reading(const Json& r, int64_t now) {
  Reading out;
  auto left = finite_number(member(r, "left"));
  auto limit = finite_number(member(r, "limit"));
  const auto resets = finite_number(member(r, "resets_at"));  // already ms
  if (left && limit && *limit > 0) {
    const std::size_t before = out.windows.size();
    const double pct = *left / *limit * 100;
    window_to_gauge(out.windows,
                    make_window("jetbrains:monthly", WindowKind::mo, pct, resets, std::nullopt,
                                finite_number(member(r, "mins")), "jetbrains:main"),
                    now);
    if (out.windows.size() > before && left_pct(pct) == 0) add_detail(out, "credits_depleted");
  }
  if (auto topup = finite_number(member(r, "topup_left")); topup && *topup > 0)
    out.balances.push_back(Balance{"jetbrains:topup", round_to(*topup, 100), "credits", std::nullopt});
  set_renewal(out, resets, now);
  return out;
}

// ---- Dispatch ----

using Mapping = Reading (*)(const Json&, int64_t);

struct MappingRow {
  std::string_view alias;
  Mapping map;
};

constexpr std::array<MappingRow, 8> kMappings{{
    {"c", claude_reading},
    {"x", codex_reading},
    {"a", antigravity_reading},
    {"m", manus_reading},
    {"g", grok_reading},
    {"kiro", kiro_reading},
    {"copilot", copilot_reading},
    {"jetbrains", jetbrains_reading},
}};

struct KeyedMappings {
  std::mutex mu;
  std::array<KeyedMapping, kProviderCount> by_slot;  // indexed by provider row
};

KeyedMappings& keyed_mappings() {
  static KeyedMappings table;
  return table;
}

KeyedMapping keyed_mapping_for(std::string_view id) {
  const KeyedSource* source = keyed_source_by_id(id);
  if (!source || source->slot >= kProviderCount) return {};
  auto& table = keyed_mappings();
  std::lock_guard lock(table.mu);
  return table.by_slot[source->slot];
}

// ---- Cards ----

struct Phrases {
  std::initializer_list<std::string_view> words;
  ErrorCategory category;
};

const std::array<Phrases, 5>& error_phrases() {
  static const std::array<Phrases, 5> table{{
      {{"not installed"}, ErrorCategory::not_installed},
      {{"not running"}, ErrorCategory::not_running},
      {{"not signed in", "authentication required", "not logged in", "log in required",
        "login required", "key not accepted", "needs scope"},
       ErrorCategory::sign_in},
      {{"managed by", "no personal"}, ErrorCategory::organisation},
      {{"format changed", "unexpected answer", "no limits"}, ErrorCategory::format},
  }};
  return table;
}

std::optional<std::string> chosen_error(const RunEntry& entry, const SourceResult& result) {
  const std::optional<std::string>& text = entry.error ? entry.error : result.error;
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<int64_t> reading_age(const Json& reading) {
  const Json* age = member(reading, "ageSeconds");
  if (!age) return std::nullopt;
  if (age->is_number_unsigned()) {
    const auto u = age->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(u);
  }
  if (age->is_number_integer()) return age->get<int64_t>();
  if (age->is_number_float()) return saturate_int(std::trunc(age->get<double>()));
  return std::nullopt;
}

}  // namespace

ErrorCategory classify_error_text(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const auto& group : error_phrases())
    for (std::string_view word : group.words)
      if (lower.find(word) != std::string::npos) return group.category;
  return ErrorCategory::other;
}

CardState card_state_for(ErrorCategory category) {
  static constexpr std::array<CardState, 6> kStates{
      CardState::not_detected,   CardState::not_running, CardState::auth_needed,
      CardState::managed_by_org, CardState::format_changed, CardState::error};
  return kStates[static_cast<std::size_t>(category)];
}

bool set_keyed_mapping(std::string_view id, KeyedMapping mapping) {
  const KeyedSource* source = keyed_source_by_id(id);
  if (!source || source->slot >= kProviderCount) return false;
  auto& table = keyed_mappings();
  std::lock_guard lock(table.mu);
  table.by_slot[source->slot] = std::move(mapping);
  return true;
}

std::optional<Reading> gauges_for_source(std::string_view alias, const Json& reading,
                                         int64_t now_ms) {
  if (!reading.is_object()) return std::nullopt;
  for (const auto& row : kMappings)
    if (row.alias == alias) return row.map(reading, now_ms);
  if (KeyedMapping keyed = keyed_mapping_for(alias)) return keyed(reading, now_ms);
  return std::nullopt;
}

std::vector<ProviderCard> build_gauges(std::span<const ProviderInfo, kProviderCount> rows,
                                       const SourceResults& results, const RunEntries& entries,
                                       int64_t now_ms, const ProviderFlags& detected,
                                       const Json& settings) {
  std::vector<ProviderCard> cards;
  cards.reserve(kProviderCount);
  for (std::size_t i = 0; i < kProviderCount; ++i) {
    const ProviderInfo& row = rows[i];
    const SourceResult& result = results[i];
    const RunEntry& entry = entries[i];
    const bool has_reading = result.reading && result.reading->is_object();

    ProviderCard card;
    card.id = row.alias;
    card.name = row.id;
    card.kind = row.kind;
    card.visibility = provider_enabled(settings, row.id);
    card.detected = has_reading || detected[i];
    card.error = chosen_error(entry, result);
    if (has_reading) {
      card.reading = gauges_for_source(row.alias, *result.reading, now_ms);
      card.age_s = entry.age ? entry.age : result.age ? result.age : reading_age(*result.reading);
    }
    if (card.error)
      card.state = card_state_for(classify_error_text(*card.error));
    else if (has_reading)
      card.state = CardState::ok;
    else
      card.state = detected[i] ? CardState::detected_not_configured : CardState::not_detected;
    cards.push_back(std::move(card));
  }
  return cards;
}

}  // namespace bv
