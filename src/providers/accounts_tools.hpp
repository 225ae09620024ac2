// Where the account reads and commands find Claude Code and Codex, and how long they
// wait for them. The application uses the defaults; tests hand in fake tools.
#pragma once
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/detect.hpp"
#include "providers/codex.hpp"

namespace bv {

struct AccountTools {
  std::function<std::optional<std::filesystem::path>()> claude = [] { return claude_cli_path(); };
  std::function<std::expected<std::filesystem::path, std::string>()> codex = [] {
    return find_codex_binary();
  };
  // Whether codex counts as installed for the account list (codex_installed searches PATH too).
  std::function<bool()> codex_installed = [] { return bv::codex_installed(); };
  CodexTimes codex_times{};
  std::chrono::milliseconds claude_timeout{180000};
  std::chrono::milliseconds sign_out_limit{20000};
};

}  // namespace bv
