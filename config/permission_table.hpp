// The permission table the shell consults on every page command: which of the shell's
// own commands ("plugin:<group>|<command>") a page may call, from which windows, and
// the link opener's allowed addresses. Built once; read-only afterwards.
#pragma once
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/manifests.hpp"
#include "config/pattern.hpp"
#include "shell/permission_check.hpp"

namespace bv {

struct PermissionEntry {
  bool local = true;                     // pages the application serves itself
  std::optional<Pattern> remote_url;     // for remote origins; none are granted
  std::vector<Pattern> windows;          // window labels
  std::vector<Pattern> webviews;         // web view labels
  std::optional<std::uint64_t> scope;    // key into the command scopes
};

using EntryMap = std::map<std::string, std::vector<PermissionEntry>, std::less<>>;

class PermissionTable final : public PermissionCheck {
 public:
  // Resolves the pages' grant against the shell's manifests. Fails only on a
  // manifest or pattern fault.
  static std::expected<PermissionTable, std::string> build();

  bool allows(std::string_view command, const CommandCaller& caller) const override;

  // The link opener's check of an address a page asks it to open; the refusal is
  // "Not allowed to open url <url>".
  ShellResult check_open_url(std::string_view url) const override;

  const ManifestMap& manifests() const { return manifests_; }
  const EntryMap& allowed() const { return allowed_; }
  const EntryMap& denied() const { return denied_; }
  const std::map<std::uint64_t, Scope>& command_scopes() const { return command_scopes_; }
  const std::map<std::string, Scope, std::less<>>& global_scopes() const { return global_scopes_; }
  bool has_app_manifest() const { return app_manifest_; }

 private:
  bool entry_matches(const EntryMap& map, std::string_view key, const CommandCaller& caller) const;

  ManifestMap manifests_;
  EntryMap allowed_;
  EntryMap denied_;
  std::map<std::uint64_t, Scope> command_scopes_;
  std::map<std::string, Scope, std::less<>> global_scopes_;
  bool app_manifest_ = false;
  std::vector<Pattern> url_allow_;  // compiled from the "opener" scope
  std::vector<Pattern> url_deny_;
};

}  // namespace bv
