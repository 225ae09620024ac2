// Resolving the grant: a permission id is "<manifest>:<name>"; a set expands to its
// members (a bare member names a permission of the same manifest); each allowed
// command becomes one row "plugin:<group>|<command>", the group being the manifest key
// without "core:". A permission's scope becomes its group's global scope.
#include "config/permission_table.hpp"

#include <fmt/format.h>

namespace bv {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string group_of(std::string_view manifest_key) {
  if (manifest_key.starts_with("core:")) manifest_key.remove_prefix(5);
  return std::string(manifest_key);
}

struct Resolver {
  const ManifestMap& manifests;
  PermissionEntry entry;
  EntryMap allowed;
  EntryMap denied;
  std::map<std::string, Scope, std::less<>> global_scopes;
  int depth = 0;

  std::expected<void, std::string> grant(std::string_view id) {
    std::size_t colon = id.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(fmt::format("permission \"{}\" names no manifest", id));
    std::string key(id.substr(0, colon));
    std::string name(id.substr(colon + 1));
    auto it = manifests.find(key);
    if (it == manifests.end()) return std::unexpected(fmt::format("permission \"{}\": no manifest \"{}\"", id, key));
    const Manifest& m = it->second;
    if (m.default_set && name == m.default_set->identifier) {
      if (++depth > 8) return std::unexpected(fmt::format("permission set \"{}\" nests too deep", id));
      for (const std::string& member : m.default_set->permissions) {
        std::string full = member.find(':') == std::string::npos ? key + ":" + member : member;
        if (auto r = grant(full); !r) return r;
      }
      --depth;
      return {};
    }
    auto p = m.permissions.find(name);
    if (p == m.permissions.end()) return std::unexpected(fmt::format("unknown permission \"{}\"", id));
    std::string group = group_of(key);
    for (const std::string& command : p->second.allow) add(allowed, group, command);
    for (const std::string& command : p->second.deny) add(denied, group, command);
    if (p->second.scope) {
      Scope& scope = global_scopes[group];
      for (const Json& v : p->second.scope->allow) scope.allow.push_back(v);
      for (const Json& v : p->second.scope->deny) scope.deny.push_back(v);
    }
    return {};
  }

  void add(EntryMap& map, const std::string& group, const std::string& command) {
    auto& entries = map[fmt::format("{}{}|{}", kPluginPrefix, group, command)];
    if (entries.empty()) entries.push_back(entry);  // one grant gives one entry per row
  }
};

std::expected<std::vector<Pattern>, std::string> url_patterns(const std::vector<Json>& values) {
  std::vector<Pattern> out;
  for (const Json& v : values) {
    auto it = v.is_object() ? v.find("url") : v.end();
    if (!v.is_object() || it == v.end() || !it->is_string()) {
      return std::unexpected("opener scope: a value without a \"url\" text");
    }
    auto p = Pattern::compile(it->get<std::string>());
    if (!p) return std::unexpected(p.error());
    out.push_back(std::move(*p));
  }
  return out;
}

// Schemes are case-insensitive; the rest of an address is compared as given.
std::string lower_scheme(std::string_view url) {
  std::string out(url);
  std::size_t colon = out.find(':');
  for (std::size_t i = 0; colon != std::string::npos && i < colon; ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::expected<PermissionTable, std::string> PermissionTable::build() {
  PermissionTable t;
  t.manifests_ = shell_manifests();
  Resolver r{t.manifests_, {}, {}, {}, {}};
  for (std::string_view label : kGrantedWindows) {
    auto p = Pattern::compile(label);
    if (!p) return std::unexpected(p.error());
    r.entry.windows.push_back(std::move(*p));
  }
  for (std::string_view id : page_grant()) {
    if (auto ok = r.grant(id); !ok) return std::unexpected(ok.error());
  }
  t.allowed_ = std::move(r.allowed);
  t.denied_ = std::move(r.denied);
  t.global_scopes_ = std::move(r.global_scopes);
  if (auto it = t.global_scopes_.find("opener"); it != t.global_scopes_.end()) {
    auto allow = url_patterns(it->second.allow);
    if (!allow) return std::unexpected(allow.error());
    auto deny = url_patterns(it->second.deny);
    if (!deny) return std::unexpected(deny.error());
    t.url_allow_ = std::move(*allow);
    t.url_deny_ = std::move(*deny);
  }
  return t;
}

bool PermissionTable::entry_matches(const EntryMap& map, std::string_view key,
                                    const CommandCaller& caller) const {
  auto it = map.find(key);
  if (it == map.end()) return false;
  for (const PermissionEntry& e : it->second) {
    // The bridge knows no address for a remote page, so a remote entry never matches.
    if (!e.local || !caller.local) continue;
    // One web view per window, labelled like its window.
    for (const Pattern& p : e.windows) {
      if (p.matches(caller.window)) return true;
    }
    for (const Pattern& p : e.webviews) {
      if (p.matches(caller.window)) return true;
    }
  }
  return false;
}

bool PermissionTable::allows(std::string_view command, const CommandCaller& caller) const {
  std::string key;
  if (command.starts_with(kPluginPrefix)) {
    std::string_view rest = command.substr(kPluginPrefix.size());
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) return false;
    std::string_view group = rest.substr(0, bar);
    std::string_view name = rest.substr(bar + 1);
    name = name.substr(0, name.find('|'));  // a further "|" ends the command name
    if (group.empty() || name.empty()) return false;
    key = fmt::format("{}{}|{}", kPluginPrefix, group, name);
  } else {
    // Application commands have no manifest: local pages may call them all.
    if (!app_manifest_ && caller.local) return true;
    key = std::string(command);
  }
  if (entry_matches(denied_, key, caller)) return false;
  return entry_matches(allowed_, key, caller);
}

ShellResult PermissionTable::check_open_url(std::string_view url) const {
  std::string subject = lower_scheme(url);
  auto refuse = [&] { return std::unexpected(open_url_refusal(url)); };
  for (const Pattern& p : url_deny_) {
    if (p.matches(subject)) return refuse();
  }
  for (const Pattern& p : url_allow_) {
    if (p.matches(subject)) return {};
  }
  return refuse();
}

}  // namespace bv
