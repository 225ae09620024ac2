// The tools' messages are free text; these fixed patterns decide, first match wins.
#include "wake/judge.hpp"

#include "core/regex.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

struct ReasonPattern {
  WakeReason reason;
  std::string_view pattern;
};

constexpr ReasonPattern kReasonPatterns[] = {
    {WakeReason::modelUnsupported,
     R"(model_not_found|is not supported when using codex|model[^\n]{0,80}\b(is not supported|not supported|does not exist|not found|not available|unsupported|is not enabled)|(unknown|invalid|unsupported) model)"},
    {WakeReason::limit,
     R"(usage limit|usage_limit|rate.?limit|\b429\b|too many requests|limit reached|limit exceeded|hit your (usage )?limit|quota (exceeded|exhausted)|resource_exhausted|out of credits|insufficient (credits|quota))"},
    {WakeReason::signedOut,
     R"(not logged in|not signed in|log ?in required|please (log|sign) ?in|run [`'\x22]?(codex |claude |/)?login|authentication (required|failed)|\b401\b|unauthori[sz]ed|invalid (api key|token|credentials)|token (has )?expired|session expired|sign in again)"},
    {WakeReason::network,
     R"(could not resolve|failed to lookup|dns error|enotfound|econnrefused|econnreset|etimedout|enetunreach|network (error|is unreachable)|connection (refused|reset|closed|error|failed|timed out)|failed to connect|error sending request|stream disconnected|offline|no internet)"},
};

constexpr std::string_view kRejectedModel =
    R"((?i)(?:the\s+)?['"`]([A-Za-z0-9._-]+)['"`]\s+model\b|model\s+['"`]([A-Za-z0-9._-]+)['"`])";

const Regex& compiled(size_t i) {
  static const Regex patterns[] = {Regex(kReasonPatterns[0].pattern),
                                   Regex(kReasonPatterns[1].pattern),
                                   Regex(kReasonPatterns[2].pattern),
                                   Regex(kReasonPatterns[3].pattern)};
  return patterns[i];
}

}  // namespace

std::string wake_message_text(const WakeRunOutcome& run) { return run.stderr + "\n" + run.stdout; }

std::optional<WakeReason> classify_wake_output(std::string_view text) {
  const std::string lower = ascii_lowercase(text);
  for (size_t i = 0; i < std::size(kReasonPatterns); ++i)
    if (compiled(i).search(lower)) return kReasonPatterns[i].reason;
  return std::nullopt;
}

std::optional<std::string> rejected_model_name(std::string_view text) {
  static const Regex pattern(kRejectedModel);
  auto m = pattern.find(text);
  if (!m) return std::nullopt;
  if (m->matched(1)) return std::string((*m)[1]);
  if (m->matched(2)) return std::string((*m)[2]);
  return std::nullopt;
}

TargetResult wake_result_from_run(WakeTarget target, const WakeRunOutcome& run) {
  TargetResult r{target, WakeOutcome::ok};
  switch (run.kind) {
    case WakeRunOutcome::Kind::timed_out:
      r.outcome = WakeOutcome::timeout;
      return r;
    case WakeRunOutcome::Kind::not_started:
      r.outcome = WakeOutcome::noStart;
      return r;
    case WakeRunOutcome::Kind::finished:
      break;
  }
  if (run.code == 0) return r;
  r.outcome = WakeOutcome::exit;
  r.code = run.code.value_or(-1);
  r.reason = classify_wake_output(wake_message_text(run));
  return r;
}

}  // namespace bv
