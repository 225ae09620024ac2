// Home and XDG folders from the environment.
#include "core/paths.hpp"

#include <cstdlib>

#include "core/text.hpp"
#include "core/version.hpp"

namespace bv {

namespace {
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// The XDG base folder: the variable when it is an absolute path, else home + fallback.
std::filesystem::path xdg_base(const char* var, const char* under_home) {
  if (auto v = env_text(var); v && !v->empty() && v->front() == '/') return *v;
  auto home = home_dir();
  if (!home || home->empty()) return {};
  return std::filesystem::path(*home) / under_home;
}

std::filesystem::path joined(std::filesystem::path base, std::string_view leaf) {
  if (base.empty()) return {};
  return base / std::string(leaf);
}
}  // namespace

std::optional<std::string> home_dir() {
  if (auto home = env_text("HOME"); home && !home->empty()) return home;
  return env_text("USERPROFILE");
}

std::filesystem::path app_data_dir() {
  return joined(xdg_base("XDG_DATA_HOME", ".local/share"), kAppIdentifier);
}

std::filesystem::path log_dir() {
  return joined(xdg_base("XDG_STATE_HOME", ".local/state"), kAppName);
}

std::filesystem::path cache_dir() { return xdg_base("XDG_CACHE_HOME", ".cache"); }

}  // namespace bv
