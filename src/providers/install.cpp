// Each reader family adds its own installation here.
#include "providers/install.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/paths.hpp"
#include "core/settings.hpp"
#include "providers/account_reads.hpp"
#include "providers/background.hpp"
#include "providers/claude_auth.hpp"
#include "providers/claude_signin.hpp"
#include "providers/claude_source.hpp"
#include "providers/grok.hpp"
#include "providers/keyed_install.hpp"
#include "providers/kiro.hpp"

namespace bv {
namespace {

// The default sign-in's e-mail and plan, when it is signed in with a Claude account.
Task<std::optional<DefaultProfile>> default_claude_profile(
    std::shared_ptr<const ClaudeSourceConfig> config, std::string method) {
  ClaudeAuthRun run{claude_tool(*config), std::nullopt, config->work_dir,
                    std::chrono::milliseconds(20000), std::move(method)};
  const std::optional<ClaudeAuthStatus> status = co_await read_claude_auth_status(std::move(run));
  if (!status || status->state != ClaudeAuthState::claude_ai) co_return std::nullopt;
  co_return DefaultProfile{status->email, status->plan, {}};
}

// The account pass starts the Claude side's checks through these; the hooks only hand
// their values on, so nothing a running task needs lives in a dropped capture.
void install_account_signin_hooks() {
  auto config = std::make_shared<const ClaudeSourceConfig>();
  set_account_signin_hooks(
      {[config](AppHandle app, std::filesystem::path data, Account account) {
         std::string method = claude_subscription_method(load_settings_json(data));
         return check_account_signin(std::move(app), std::move(data), std::move(account), config,
                                     std::move(method));
       },
       [config] {
         return default_claude_profile(config,
                                       claude_subscription_method(load_settings_json(app_data_dir())));
       }});
}

}  // namespace

void install_provider_readers() {
  install_keyed_readers();
  install_claude_source();
  install_account_readers();
  install_account_signin_hooks();
  install_kiro_reader();
  install_grok_reader();
  install_background_readers();
}

}  // namespace bv
