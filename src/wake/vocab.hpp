// What a wake is about: the four targets, how a run went and why, the result of one
// target or account with its compact JSON form, and the account targets.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace bv {

enum class WakeTarget : std::uint8_t { claudeCode, codex, antigravityGemini, antigravityClaude };
inline constexpr WakeTarget kWakeTargets[] = {WakeTarget::claudeCode, WakeTarget::codex,
                                              WakeTarget::antigravityGemini,
                                              WakeTarget::antigravityClaude};

enum class WakeOutcome : std::uint8_t { ok, exit, timeout, notReady, noStart };
enum class WakeReason : std::uint8_t { modelUnsupported, signedOut, limit, network };

std::string_view wake_target_name(WakeTarget target);
std::string_view wake_outcome_name(WakeOutcome outcome);
std::string_view wake_reason_name(WakeReason reason);
std::optional<WakeTarget> wake_target_from_name(std::string_view name);
std::optional<WakeOutcome> wake_outcome_from_name(std::string_view name);
std::optional<WakeReason> wake_reason_from_name(std::string_view name);

struct TargetResult {
  WakeTarget target = WakeTarget::claudeCode;
  WakeOutcome outcome = WakeOutcome::ok;
  std::optional<std::int32_t> code = std::nullopt;
  std::optional<WakeReason> reason = std::nullopt;
  std::optional<std::string> model = std::nullopt;
  std::optional<std::string> account = std::nullopt;
  bool operator==(const TargetResult&) const = default;
};

// Keys in the order target, outcome, code, reason, model, account; absent ones left out.
OrderedJson target_result_json(const TargetResult& result);
std::string target_results_json(const std::vector<TargetResult>& results);
// The inverse, for stored results; none when a name is unknown or target/outcome missing.
std::optional<TargetResult> target_result_from_json(const Json& value);

struct AccountTarget {
  std::string account;
  WakeTarget target = WakeTarget::claudeCode;
  bool operator==(const AccountTarget&) const = default;
};

// "<claudeCode|codex>@<id>" with the id's tool word matching the target.
std::optional<AccountTarget> parse_account_target(std::string_view text);
std::string account_target_text(const AccountTarget& target);

}  // namespace bv
