// Names of the wake vocabulary and the results' JSON form.
#include "wake/vocab.hpp"

#include <array>

#include "providers/accounts.hpp"

namespace bv {
namespace {

// The three tables are indexed by enum value, so their order must match the enums in the header.
// The names are also read back from stored results, so renaming one makes older entries
// unreadable.
constexpr std::array<std::string_view, 4> kTargetNames = {"claudeCode", "codex",
                                                          "antigravityGemini", "antigravityClaude"};
constexpr std::array<std::string_view, 5> kOutcomeNames = {"ok", "exit", "timeout", "notReady",
                                                           "noStart"};
constexpr std::array<std::string_view, 4> kReasonNames = {"modelUnsupported", "signedOut", "limit",
                                                          "network"};

// The position of the match becomes the enum value: "codex" is found at index 1 and gives
// WakeTarget::codex. The comparison is exact, including case, and an unknown name gives none.
template <class E, size_t N>
std::optional<E> from_name(const std::array<std::string_view, N>& names, std::string_view name) {
  for (size_t i = 0; i < N; ++i)
    if (names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

}  // namespace

std::string_view wake_target_name(WakeTarget t) { return kTargetNames[size_t(t)]; }
std::string_view wake_outcome_name(WakeOutcome o) { return kOutcomeNames[size_t(o)]; }
std::string_view wake_reason_name(WakeReason r) { return kReasonNames[size_t(r)]; }

std::optional<WakeTarget> wake_target_from_name(std::string_view name) {
  return from_name<WakeTarget>(kTargetNames, name);
}
std::optional<WakeOutcome> wake_outcome_from_name(std::string_view name) {
  return from_name<WakeOutcome>(kOutcomeNames, name);
}
std::optional<WakeReason> wake_reason_from_name(std::string_view name) {
  return from_name<WakeReason>(kReasonNames, name);
}

// Leaves absent values out instead of writing null, which target_result_from_json relies on: it
// rejects a null code, reason, model or account.
OrderedJson target_result_json(const TargetResult& r) {
  OrderedJson o = OrderedJson::object();
  o["target"] = wake_target_name(r.target);
  o["outcome"] = wake_outcome_name(r.outcome);
  if (r.code) o["code"] = *r.code;
  if (r.reason) o["reason"] = wake_reason_name(*r.reason);
  if (r.model) o["model"] = *r.model;
  if (r.account) o["account"] = *r.account;
  return o;
}

std::string target_results_json(const std::vector<TargetResult>& results) {
  OrderedJson list = OrderedJson::array();
  for (const TargetResult& r : results) list.push_back(target_result_json(r));
  return json_compact(list);
}

// Strict as a whole: a key that is present but has the wrong type or an unknown name drops the
// entire result, while an absent optional key is fine. Keys it does not know are ignored.
std::optional<TargetResult> target_result_from_json(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  auto text = [&v](const char* key) -> std::optional<std::string> {
    auto it = v.find(key);
    if (it == v.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto target_name = text("target");
  auto outcome_name = text("outcome");
  if (!target_name || !outcome_name) return std::nullopt;
  TargetResult r;
  auto target = wake_target_from_name(*target_name);
  auto outcome = wake_outcome_from_name(*outcome_name);
  if (!target || !outcome) return std::nullopt;
  r.target = *target;
  r.outcome = *outcome;
  if (auto it = v.find("code"); it != v.end()) {
    if (!it->is_number_integer()) return std::nullopt;
    // Read as 64 bits first, so the range can be checked before narrowing. 2147483648, one above
    // INT32_MAX, is rejected here instead of turning negative in the cast.
    const int64_t code = it->get<int64_t>();
    if (code < INT32_MIN || code > INT32_MAX) return std::nullopt;
    r.code = static_cast<int32_t>(code);
  }
  if (v.contains("reason")) {
    auto reason = text("reason");
    // The key exists, so an empty value here means it is not a string.
    if (!reason) return std::nullopt;
    r.reason = wake_reason_from_name(*reason);
    if (!r.reason) return std::nullopt;
  }
  if (v.contains("model")) {
    r.model = text("model");
    if (!r.model) return std::nullopt;
  }
  if (v.contains("account")) {
    r.account = text("account");
    if (!r.account) return std::nullopt;
  }
  return r;
}

// Splits at the first '@' and checks both halves. "codex@codex-..." can pass, while
// "codex@claude-..." fails because the id must start with the word of its target. Antigravity
// names give none, since only two targets have accounts.
std::optional<AccountTarget> parse_account_target(std::string_view text) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view name = text.substr(0, at);
  const std::string_view id = text.substr(at + 1);
  std::string_view word;
  WakeTarget target;
  if (name == "claudeCode") {
    target = WakeTarget::claudeCode;
    word = "claude-";
  } else if (name == "codex") {
    target = WakeTarget::codex;
    word = "codex-";
  } else {
    return std::nullopt;
  }
  // Both tests are needed: the prefix ties the id to its target, and is_valid_account_id judges
  // the id itself.
  if (!is_valid_account_id(id) || !id.starts_with(word)) return std::nullopt;
  return AccountTarget{std::string(id), target};
}

// For a target that parse_account_target accepted, this gives back the same text.
std::string account_target_text(const AccountTarget& t) {
  return std::string(wake_target_name(t.target)) + "@" + t.account;
}

}  // namespace bv
