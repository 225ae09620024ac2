// The OpenRouter answer reader and its gauge conversion.
#include "providers/openrouter.hpp"

#include <optional>

#include "core/text.hpp"
#include "providers/keyed.hpp"

namespace bv {
namespace {

// Reduces a key's answer to a small reading and turns that into a window or a balance, plus a
// spend figure. read_openrouter_key checks the answer and normalises its fields; openrouter_gauges
// then chooses a window when limit_reset is one of the words in kPeriods and a balance otherwise.
// That comparison is exact, so it relies on the trimming and lower-casing done in the first step.
constexpr std::string_view kName = "OpenRouter";

Json finite_or_null(const Json* value) {
  auto v = finite_number(value);
  return v ? Json(*v) : Json(nullptr);
}

// Ties a reset word to its window kind and its length in minutes. A month has no fixed length, so
// "monthly" leaves mins empty.
struct Period {
  std::string_view word;
  WindowKind kind;
  std::optional<double> mins;
};
constexpr Period kPeriods[] = {
    {"daily", WindowKind::d, 1440.0},
    {"weekly", WindowKind::w, 10080.0},
    {"monthly", WindowKind::mo, std::nullopt},
};

// The resets_at of the first key_limit budget; none when it is missing or unreadable.
Json key_limit_reset(const Json* budgets) {
  if (budgets == nullptr || !budgets->is_array()) return nullptr;
  for (const Json& budget : *budgets) {
    const Json* scope = member(budget, "scope");
    if (scope == nullptr || !scope->is_string() || scope->get_ref<const std::string&>() != "key_limit")
      continue;
    const Json* at = member(budget, "resets_at");
    // The first key_limit budget settles the result: without a readable time in it the answer is
    // null, and later budgets are not tried.
    if (at == nullptr || !at->is_string()) return nullptr;
    auto ms = parse_time_ms(at->get_ref<const std::string&>());
    return ms ? Json(*ms) : Json(nullptr);
  }
  return nullptr;
}

}  // namespace

std::expected<Json, std::string> read_openrouter_key(const Json& answer, long status,
                                                     std::string_view) {
  if (auto error = status_error(kName, status, answer)) return std::unexpected(*error);
  const Json* data = member(answer, "data");
  if (data == nullptr || !data->is_object()) return std::unexpected(unexpected_answer_text(kName, answer));
  Json usage = finite_or_null(member(data, "usage"));
  Json limit = finite_or_null(member(data, "limit"));
  // Either figure alone makes a reading; a key with usage but no limit later yields just a spend
  // entry.
  if (usage.is_null() && limit.is_null()) return std::unexpected(unexpected_answer_text(kName, answer));

  Json reset = nullptr;
  // " Weekly " becomes "weekly". An unknown word is kept as it is and later matches no period; a
  // value that is not text leaves the field null.
  if (const Json* text = member(data, "limit_reset"); text && text->is_string()) {
    std::string word = trim(text->get_ref<const std::string&>());
    for (char& c : word)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    reset = std::move(word);
  }
  return Json{{"limit", std::move(limit)},
              {"usage", std::move(usage)},
              {"limit_remaining", finite_or_null(member(data, "limit_remaining"))},
              {"usage_monthly", finite_or_null(member(data, "usage_monthly"))},
              {"limit_reset", std::move(reset)},
              {"resets_at", key_limit_reset(member(data, "budgets"))}};
}

Reading openrouter_gauges(const Json& reading, std::int64_t now_ms) {
  Reading out;
  if (!reading.is_object()) return out;
  auto limit = finite_number(member(reading, "limit"));
  auto remaining = finite_number(member(reading, "limit_remaining"));
  const Period* period = nullptr;
  if (const Json* reset = member(reading, "limit_reset"); reset && reset->is_string())
    for (const Period& p : kPeriods)
      if (reset->get_ref<const std::string&>() == p.word) period = &p;

  // The check on the limit also guards the division below: 2.5 remaining of 10 gives 25 percent
  // left. A limit of zero yields no window, no balance and no depleted mark.
  if (limit && remaining && *limit > 0) {
    if (period) {
      window_to_gauge(out.windows,
                      {"openrouter:key", period->kind, left_pct(*remaining / *limit * 100.0),
                       finite_number(member(reading, "resets_at")), std::nullopt, period->mins,
                       "openrouter:main"},
                      now_ms);
    } else {
      out.balances.push_back({"openrouter:key-left", *remaining, "money", "USD"});
    }
    // Applies to the window and the balance alike, and a negative remainder counts as depleted
    // too.
    if (*remaining <= 0) add_detail(out, "credits_depleted");
  }
  if (auto usage = finite_number(member(reading, "usage")))
    out.spend.push_back({"openrouter:usage", *usage, "USD", std::nullopt});
  return out;
}

}  // namespace bv
