// What the account reads and commands reach outside of them: Claude Code and Codex, how
// long they wait for them, the terminal that opens a sign-in and the refresh request.
// The application uses the defaults; tests hand in fake tools and recorders.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/detect.hpp"
#include "providers/codex.hpp"
#include "providers/terminal.hpp"
#include "refresh/cycle.hpp"
#include "shell/app.hpp"

namespace bv {

using TerminalOpener = std::function<std::expected<void, std::string>(
    const std::filesystem::path& program, const std::vector<std::string>& args,
    const std::optional<EnvPair>& variable)>;

struct AccountTools {
  std::function<std::optional<std::filesystem::path>()> claude = [] { return claude_cli_path(); };
  std::function<std::expected<std::filesystem::path, std::string>()> codex = [] {
    return find_codex_binary();
  };
  // Whether codex counts as installed for the account list.
  std::function<bool()> codex_installed = [] { return bv::codex_installed(); };
  TerminalOpener open_terminal = [](const std::filesystem::path& program,
                                    const std::vector<std::string>& args,
                                    const std::optional<EnvPair>& variable) {
    return open_terminal_with(program, args, variable);
  };
  std::function<void(const AppHandle&)> refresh = [](const AppHandle& app) { request_refresh(app); };
  CodexTimes codex_times{};
  std::chrono::milliseconds claude_timeout{180000};
  std::chrono::milliseconds sign_out_limit{20000};
};

}  // namespace bv
