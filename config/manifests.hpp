// The shell's permission manifests (its core areas and the plug-ins in use) and the
// one grant the two pages receive. The application defines no manifest of its own.
#pragma once
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace bv {

// Allow and deny lists of scope values (null, bool, number, text, list, map).
struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct PermissionSet {
  std::string identifier;
  std::vector<std::string> permissions;  // "allow-x" of the same manifest, or "area:name"
};

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
  std::optional<Scope> scope;      // applies to the whole group
};

struct Manifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
};

// Keyed "autostart", "core", "core:app", ... "updater", in ascending order.
using ManifestMap = std::map<std::string, Manifest>;

ManifestMap shell_manifests();

// The permissions granted to the windows "popover" and "strip".
std::span<const std::string_view> page_grant();
inline constexpr std::string_view kGrantedWindows[] = {"popover", "strip"};

}  // namespace bv
