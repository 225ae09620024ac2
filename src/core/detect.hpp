// Finding installed tools: a search of fixed places and of PATH, one finder per tool, and
// detect_providers, which answers one flag per provider row and keeps them in a cache.
// Nothing here starts a tool or asks the key store itself.
#pragma once
#include <array>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/providers.hpp"

namespace bv {

// The first candidate that exists (any type, links followed); otherwise each PATH folder
// in order (empty pieces mean the current folder) with each name in order, the first that is
// a regular file. None when nothing matches or PATH is unset.
std::optional<std::filesystem::path> find_in_path(std::initializer_list<std::string> candidates,
                                                  std::initializer_list<std::string_view> names);

bool antigravity_installed();
bool codex_installed();
std::optional<std::filesystem::path> find_agy_cli();
std::optional<std::filesystem::path> claude_cli_path();
std::optional<std::filesystem::path> grok_cli_path();
std::optional<std::filesystem::path> gh_cli_path();
std::optional<std::filesystem::path> kiro_cli_path();
// The newest IDE's AI Assistant quota file.
std::optional<std::filesystem::path> jetbrains_quota_file();
// The same under a given configuration folder (the one holding "JetBrains").
std::optional<std::filesystem::path> jetbrains_quota_file_in(const std::filesystem::path& config);

// The codex install places in search order; codex_installed also searches PATH.
std::vector<std::string> codex_places();
// The codex path found last, kept for codex_installed and the codex finder.
std::optional<std::filesystem::path> kept_codex_path();
void keep_codex_path(std::filesystem::path path);

// The GitHub application's client id set at build time, when it is well formed.
std::optional<std::string> github_client_id();
// The rule applied to a setting: trimmed, 1 to 64 of A-Z a-z 0-9 . _ -.
std::optional<std::string> checked_client_id(std::string_view setting);

using ProviderFlags = std::array<bool, kProviderCount>;

// One flag per row, in slot order; also stored as the latest detection. Blocking.
ProviderFlags detect_providers();
// The latest detection, none before the first.
std::optional<ProviderFlags> detected_providers();

}  // namespace bv
