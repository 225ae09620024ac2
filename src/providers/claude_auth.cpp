// Claude Code's "auth status": one niced run without a process group of its own, its
// JSON answer read strictly; every failure is "unknown".
#include "providers/claude_auth.hpp"

#include "core/files.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"
#include "providers/accounts_profile.hpp"
#include "providers/claude_run.hpp"

namespace bv {

std::string claude_subscription_method(const Json& settings) {
  if (settings.is_object())
    if (auto it = settings.find("claudeAuthMethod"); it != settings.end() && it->is_string())
      if (!it->get_ref<const std::string&>().empty()) return it->get<std::string>();
  return std::string(kClaudeSubscriptionMethod);
}

std::optional<ClaudeAuthStatus> claude_auth_from_answer(std::string_view stdout_text,
                                                        std::string_view method) {
  const auto answer = parse_json(trim_view(stdout_text));
  if (!answer || !answer->is_object()) return std::nullopt;
  const auto logged_in = answer->find("loggedIn");
  if (logged_in == answer->end() || !logged_in->is_boolean()) return std::nullopt;
  ClaudeAuthStatus status;
  if (!logged_in->get<bool>()) return status;
  const auto how = answer->find("authMethod");
  const bool subscription = how != answer->end() && how->is_string() &&
                            how->get_ref<const std::string&>() == method;
  status.state = subscription ? ClaudeAuthState::claude_ai : ClaudeAuthState::other_method;
  if (auto it = answer->find("email"); it != answer->end()) status.email = email_from_json(*it);
  if (auto it = answer->find("subscriptionType"); it != answer->end())
    status.plan = plan_from_json(*it);
  return status;
}

Task<std::optional<ClaudeAuthStatus>> read_claude_auth_status(ClaudeAuthRun run) {
  if (!run.tool) co_return std::nullopt;
  Command command = claude_child_command(*run.tool, {"auth", "status"}, run.env, run.work_dir);
  auto ran = co_await run_claude_child(std::move(command),
                                       SteadyTime::clock::now() + run.timeout, nullptr);
  if (!ran) co_return std::nullopt;
  co_return claude_auth_from_answer(ran->out, run.method);
}

bool signed_out_text(std::string_view text) {
  static const Regex pattern(
      "(?i)authentication required|not logged in|log ?in required|not signed in");
  return pattern.find(text).has_value();
}

std::optional<Json> read_cached_data(const std::filesystem::path& data_folder,
                                     std::string_view file_name) {
  const auto text = read_file(data_folder / file_name);
  if (!text) return std::nullopt;
  auto value = parse_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find("data");
  if (it == value->end()) return std::nullopt;
  return *it;
}

}  // namespace bv
