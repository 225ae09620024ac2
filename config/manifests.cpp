// Each manifest is a list of commands, each with an "allow-" and a "deny-" permission
// ("-" for "_"), and a default set; the flag says which commands the set holds.
#include "config/manifests.hpp"

namespace bv {
namespace {

struct CommandRow {
  std::string_view name;
  bool by_default;
};

constexpr CommandRow kApp[] = {
    {"app_hide", false},      {"bundle_type", true},
    {"identifier", true},     {"name", true},
    {"register_listener", true}, {"remove_listener", true},
    {"supports_multiple_windows", true}, {"toolkit_version", true},
    {"version", true},
};
constexpr CommandRow kAutostart[] = {{"disable", true}, {"enable", true}, {"is_enabled", true}};
constexpr CommandRow kEvent[] = {{"emit", true}, {"emit_to", true}, {"listen", true}, {"unlisten", true}};
constexpr CommandRow kImage[] = {
    {"from_bytes", true}, {"from_path", true}, {"new", true}, {"rgba", true}, {"size", true}};
constexpr CommandRow kMenu[] = {
    {"append", true},          {"create_default", true},
    {"get", true},             {"insert", true},
    {"is_checked", true},      {"is_enabled", true},
    {"items", true},           {"new", true},
    {"popup", true},           {"prepend", true},
    {"remove", true},          {"remove_at", true},
    {"set_accelerator", true}, {"set_as_app_menu", true},
    {"set_as_help_menu_for_nsapp", true}, {"set_as_window_menu", true},
    {"set_as_windows_menu_for_nsapp", true}, {"set_checked", true},
    {"set_enabled", true},     {"set_icon", true},
    {"set_text", true},        {"text", true},
};
constexpr CommandRow kNotification[] = {
    {"batch", true},           {"cancel", true},
    {"check_permissions", true}, {"create_channel", true},
    {"delete_channel", true},  {"get_active", true},
    {"get_pending", true},     {"is_permission_granted", true},
    {"list_channels", true},   {"notify", true},
    {"permission_state", true}, {"register_action_types", true},
    {"register_listener", true}, {"remove_active", true},
    {"remove_listener", true}, {"request_permission", true},
    {"show", true},
};
constexpr CommandRow kOpener[] = {{"open_url", true}, {"reveal_item_in_dir", true}};
constexpr CommandRow kPath[] = {
    {"basename", true}, {"dirname", true}, {"extname", true}, {"is_absolute", true},
    {"join", true},     {"normalize", true}, {"resolve", true}, {"resolve_directory", true}};
constexpr CommandRow kProcess[] = {{"exit", true}, {"restart", true}};
constexpr CommandRow kResources[] = {{"close", true}};
constexpr CommandRow kTray[] = {
    {"get_by_id", true},   {"new", true},
    {"remove_by_id", true}, {"set_icon", true},
    {"set_icon_as_template", true}, {"set_icon_with_as_template", true},
    {"set_menu", true},    {"set_show_menu_on_left_click", true},
    {"set_temp_dir_path", true}, {"set_title", true},
    {"set_tooltip", true}, {"set_visible", true},
};
constexpr CommandRow kUpdater[] = {
    {"check", true}, {"download", true}, {"download_and_install", true}, {"install", true}};
constexpr CommandRow kWebview[] = {
    {"get_all_webviews", true}, {"internal_toggle_devtools", true}, {"print", false},
    {"webview_position", true}, {"webview_size", true}};
// Of the window group only the queries and toggles are in the default set.
constexpr CommandRow kWindow[] = {
    {"activity_name", true},     {"available_monitors", true},
    {"current_monitor", true},   {"cursor_position", true},
    {"get_all_windows", true},   {"hide", false},
    {"inner_position", true},    {"inner_size", true},
    {"internal_toggle_maximize", true}, {"is_always_on_top", true},
    {"is_closable", true},       {"is_decorated", true},
    {"is_enabled", true},        {"is_focused", true},
    {"is_fullscreen", true},     {"is_maximizable", true},
    {"is_maximized", true},      {"is_minimizable", true},
    {"is_minimized", true},      {"is_resizable", true},
    {"is_visible", true},        {"monitor_from_point", true},
    {"outer_position", true},    {"outer_size", true},
    {"primary_monitor", true},   {"scale_factor", true},
    {"scene_identifier", true},  {"set_size", false},
    {"show", false},             {"start_dragging", false},
    {"theme", true},             {"title", true},
};

struct ManifestRows {
  std::string_view key;
  std::span<const CommandRow> commands;
};

constexpr ManifestRows kManifests[] = {
    {"autostart", kAutostart},   {"core:app", kApp},        {"core:event", kEvent},
    {"core:image", kImage},      {"core:menu", kMenu},      {"core:path", kPath},
    {"core:resources", kResources}, {"core:tray", kTray},   {"core:webview", kWebview},
    {"core:window", kWindow},    {"notification", kNotification}, {"opener", kOpener},
    {"process", kProcess},       {"updater", kUpdater},
};

// The core's default set: the nine areas' own default sets.
constexpr std::string_view kCoreDefault[] = {
    "core:path:default",    "core:event:default", "core:window:default",
    "core:webview:default", "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default", "core:tray:default"};

constexpr std::string_view kPageGrant[] = {
    "core:default",     "core:window:allow-hide", "core:window:allow-start-dragging",
    "autostart:default", "notification:default",  "opener:default"};

constexpr std::string_view kDefaultUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

std::string hyphenated(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

Manifest manifest_of(std::span<const CommandRow> commands) {
  Manifest m;
  m.default_set = PermissionSet{"default", {}};
  for (const CommandRow& row : commands) {
    std::string allow = "allow-" + hyphenated(row.name);
    std::string deny = "deny-" + hyphenated(row.name);
    m.permissions[allow] = Permission{allow, {std::string(row.name)}, {}, std::nullopt};
    m.permissions[deny] = Permission{deny, {}, {std::string(row.name)}, std::nullopt};
    if (row.by_default) m.default_set->permissions.push_back(allow);
  }
  return m;
}

}  // namespace

ManifestMap shell_manifests() {
  ManifestMap map;
  for (const ManifestRows& rows : kManifests) map.emplace(rows.key, manifest_of(rows.commands));

  Manifest core;
  core.default_set = PermissionSet{"default", {kCoreDefault, std::end(kCoreDefault)}};
  map.emplace("core", std::move(core));

  // The link opener's default addresses: a permission with no command, only a scope.
  Manifest& opener = map.at("opener");
  Scope urls;
  for (std::string_view url : kDefaultUrls) urls.allow.push_back(Json{{"url", url}});
  opener.permissions["allow-default-urls"] =
      Permission{"allow-default-urls", {}, {}, std::move(urls)};
  opener.default_set->permissions.push_back("allow-default-urls");
  return map;
}

std::span<const std::string_view> page_grant() { return kPageGrant; }

}  // namespace bv
