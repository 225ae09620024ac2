// Tool finders and provider detection. The places searched are the Linux counterparts of each
// tool's install places, in a fixed order; a missing variable, an unreadable folder or a broken
// link simply counts as not found.
#include "core/detect.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <vector>

#include "core/key_cache.hpp"
#include "core/keyed.hpp"
#include "core/paths.hpp"
#include "core/text.hpp"

#ifndef BV_GITHUB_CLIENT_ID
#define BV_GITHUB_CLIENT_ID ""
#endif

namespace bv {
namespace fs = std::filesystem;

namespace {

// Linux Homebrew's prefix, for tools installed with it.
constexpr std::string_view kBrewBin = "/home/linuxbrew/.linuxbrew/bin/";
constexpr std::string_view kLocalBin = "/usr/local/bin/";

std::string brew(std::string_view name) { return std::string(kBrewBin) + std::string(name); }
std::string local(std::string_view name) { return std::string(kLocalBin) + std::string(name); }

// The home folder's text; an absent home gives "" so "/.x" style candidates remain.
std::string home() { return home_dir().value_or(std::string()); }

bool exists_any(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// $XDG_CONFIG_HOME when absolute, else home + "/.config"; none when neither is known.
std::optional<fs::path> config_home() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
    return fs::path(xdg);
  auto h = home_dir();
  if (!h || h->empty()) return std::nullopt;
  return fs::path(*h) / ".config";
}

// Entries of a folder in listing order; an unreadable folder gives none.
std::vector<fs::path> list_dir(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) out.push_back(it->path());
  return out;
}

// A version folder's name read as numbers split at "."; a piece that is not a number is 0.
std::vector<std::uint64_t> version_of(std::string_view name) {
  std::vector<std::uint64_t> out;
  for (std::size_t start = 0;;) {
    std::size_t dot = name.find('.', start);
    std::string_view piece = name.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    std::uint64_t value = 0;
    bool ok = !piece.empty();
    for (char c : piece) {
      if (c < '0' || c > '9' || value > (UINT64_MAX - std::uint64_t(c - '0')) / 10) {
        ok = false;
        break;
      }
      value = value * 10 + std::uint64_t(c - '0');
    }
    out.push_back(ok ? value : 0);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// The copy of the Claude tool that the desktop application keeps, highest version winning
// and, among equal versions, the one listed last.
std::optional<fs::path> claude_desktop_copy() {
  const auto config = config_home();
  if (!config) return std::nullopt;
  struct Found {
    std::vector<std::uint64_t> version;
    fs::path file;
  };
  std::vector<Found> found;
  for (const fs::path& version_dir : list_dir(*config / "Claude" / "claude-code")) {
    const auto version = version_of(version_dir.filename().string());
    for (const fs::path& inner : list_dir(version_dir))
      if (fs::path file = inner / "claude"; is_file(file)) found.push_back({version, file});
  }
  if (found.empty()) return std::nullopt;
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.version < b.version; });
  return found.back().file;
}

std::mutex g_codex_mutex;
std::optional<fs::path> g_codex_path;

std::mutex g_detect_mutex;
std::optional<ProviderFlags> g_detected;

bool key_present(const KeyItem& item) {
  return key_cell_state(item.cache_slot) == KeyCellState::present;
}

}  // namespace

std::optional<fs::path> find_in_path(std::initializer_list<std::string> candidates,
                                     std::initializer_list<std::string_view> names) {
  for (const std::string& candidate : candidates)
    if (exists_any(candidate)) return fs::path(candidate);
  if (names.size() == 0) return std::nullopt;
  const char* path_var = std::getenv("PATH");
  if (path_var == nullptr) return std::nullopt;
  const std::string_view path(path_var);
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    const std::string_view piece =
        path.substr(start, colon == std::string_view::npos ? colon : colon - start);
    // An empty piece is the current folder, as the shell reads PATH. Answers are made
    // absolute: tools run in another working folder.
    std::error_code ec;
    const fs::path folder = piece.empty() ? fs::current_path(ec) : fs::absolute(piece, ec);
    if (!ec)
      for (std::string_view name : names)
        if (fs::path file = folder / name; is_file(file)) return file;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return std::nullopt;
}

std::optional<fs::path> find_agy_cli() {
  const std::string h = home();
  return find_in_path({h + "/.gemini/bin/agy", h + "/.local/bin/agy"}, {"agy"});
}

bool antigravity_installed() {
  const std::string h = home();
  // Its data folders, then the system-wide and the per-user install.
  for (const std::string& place :
       {h + "/.antigravity", h + "/.gemini/antigravity", std::string("/opt/Antigravity"),
        std::string("/opt/Antigravity IDE"), h + "/.local/bin/antigravity",
        h + "/.local/bin/antigravity-ide"})
    if (exists_any(place)) return true;
  return find_agy_cli().has_value();
}

std::optional<fs::path> kept_codex_path() {
  std::lock_guard lock(g_codex_mutex);
  return g_codex_path;
}

void keep_codex_path(fs::path path) {
  std::lock_guard lock(g_codex_mutex);
  g_codex_path = std::move(path);
}

std::vector<std::string> codex_places() {
  return {home() + "/.local/bin/codex", brew("codex"), local("codex"),
          std::string("/opt/Codex/codex-cli/bin/codex")};
}

bool codex_installed() {
  if (auto kept = kept_codex_path(); kept && is_file(*kept)) return true;
  for (const std::string& place : codex_places())
    if (exists_any(place)) return true;
  return find_in_path({}, {"codex"}).has_value();
}

std::optional<fs::path> claude_cli_path() {
  const std::string h = home();
  if (auto found = find_in_path(
          {h + "/.local/bin/claude", h + "/.claude/local/claude", brew("claude"), local("claude")},
          {}))
    return found;
  return claude_desktop_copy();
}

std::optional<fs::path> grok_cli_path() {
  const std::string h = home();
  return find_in_path({h + "/.grok/bin/grok", h + "/.local/bin/grok", brew("grok"), local("grok")},
                      {"grok"});
}

std::optional<fs::path> gh_cli_path() { return find_in_path({brew("gh"), local("gh")}, {"gh"}); }

std::optional<fs::path> kiro_cli_path() {
  const std::string h = home();
  return find_in_path({h + "/.local/bin/kiro-cli", brew("kiro-cli"), local("kiro-cli"),
                       std::string("/opt/Kiro CLI/kiro-cli")},
                      {"kiro-cli"});
}

std::optional<fs::path> jetbrains_quota_file() {
  const auto config = config_home();
  if (!config) return std::nullopt;
  return jetbrains_quota_file_in(*config);
}

std::optional<fs::path> jetbrains_quota_file_in(const fs::path& config) {
  std::optional<fs::path> kept;
  fs::file_time_type kept_time{};
  for (const fs::path& ide : list_dir(config / "JetBrains")) {
    fs::path candidate = ide / "options" / "AIAssistantQuotaManager2.xml";
    if (!is_file(candidate)) continue;
    std::error_code ec;
    const auto time = fs::last_write_time(candidate, ec);
    if (ec) continue;
    // Only a strictly later file replaces the kept one: the first listed wins a tie.
    if (!kept || time > kept_time) {
      kept = std::move(candidate);
      kept_time = time;
    }
  }
  return kept;
}

std::optional<std::string> checked_client_id(std::string_view setting) {
  std::string id = trim(setting);
  if (id.empty() || id.size() > 64) return std::nullopt;
  for (char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return std::nullopt;
  }
  return id;
}

std::optional<std::string> github_client_id() { return checked_client_id(BV_GITHUB_CLIENT_ID); }

namespace {

bool manus_detected() {
  return key_present(kManusKeyItem) || exists_any("/opt/Manus Studio") ||
         exists_any(home() + "/.local/bin/manus-studio");
}

// A keyed source counts as present once its key has been read into the cache.
template <std::size_t Slot>
bool keyed_detected() {
  const KeyedSource* source = keyed_source_for_slot(Slot);
  return source != nullptr && key_present(*source->key_item);
}

bool copilot_detected() {
  return gh_cli_path().has_value() ||
         (github_client_id().has_value() && key_present(kGithubTokenItem));
}

// One finder per provider row, in slot order.
constexpr std::array<bool (*)(), kProviderCount> kDetectors{
    manus_detected,
    antigravity_installed,
    codex_installed,
    [] { return claude_cli_path().has_value(); },
    [] { return grok_cli_path().has_value(); },
    keyed_detected<5>,
    keyed_detected<6>,
    keyed_detected<7>,
    keyed_detected<8>,
    keyed_detected<9>,
    keyed_detected<10>,
    copilot_detected,
    [] { return kiro_cli_path().has_value(); },
    [] { return jetbrains_quota_file().has_value(); },
};

}  // namespace

ProviderFlags detect_providers() {
  ProviderFlags flags{};
  for (std::size_t i = 0; i < kProviderCount; ++i) flags[i] = kDetectors[i]();
  std::lock_guard lock(g_detect_mutex);
  g_detected = flags;
  return flags;
}

std::optional<ProviderFlags> detected_providers() {
  std::lock_guard lock(g_detect_mutex);
  return g_detected;
}

}  // namespace bv
