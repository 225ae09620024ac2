// The one table of page commands and the table of event names. A command without a
// body answers "not available yet" until the work that brings its body fills it in.
#include "app/command_table.hpp"

#include <algorithm>
#include <array>

#include "app/commands/accounts.hpp"
#include "app/commands/keys.hpp"
#include "app/commands/link_commands.hpp"
#include "app/commands/scene.hpp"
#include "app/commands/shell_more.hpp"
#include "app/commands/wake_commands.hpp"
#include "app/commands/windows_commands.hpp"
#include "app/shell_commands.hpp"

namespace bv {
namespace {

using T = ArgType;
using A = AnswerShape;
// Short names keep each table row on one line. A row marked M carries its body in the main column.
constexpr RunsOn M = RunsOn::main;
// A row marked K carries its body in the task column, after a nullptr for the main one.
constexpr RunsOn K = RunsOn::task;
// Names for the table's fourth column, so that a row shows no bare true or false.
constexpr bool FAILS = true;
constexpr bool OK = false;

// Argument lists, in conversion order.
constexpr std::span<const ArgSpec> kNone{};
// Shared by every command that is a plain switch, from set_pinned to grok_set. A change here
// changes them all.
constexpr ArgSpec kOn[] = {{"on", T::boolean}};
constexpr ArgSpec kWidth[] = {{"width", T::number}};
// The height must be a number, while barTopPt is typed to allow none.
constexpr ArgSpec kResizePopover[] = {{"height", T::number}, {"barTopPt", T::number_or_none}};
// Carries the height along with the rectangles; the strip's counterpart, strip_world_hit, takes
// rectangles only and gets its height through strip_world.
constexpr ArgSpec kPanelWorldHit[] = {{"height", T::number}, {"rects", T::rects}};
// The tray and the strip take the same item form, so set_tray_items and set_strip_items share this
// list.
constexpr ArgSpec kItems[] = {{"items", T::status_items}};
constexpr ArgSpec kVertical[] = {{"vertical", T::boolean}};
// Only the width is required to be a number; height and shift may each be none.
constexpr ArgSpec kStripResize[] = {
    {"width", T::number}, {"height", T::number_or_none}, {"shift", T::number_or_none}};
constexpr ArgSpec kHeight[] = {{"height", T::number}};
constexpr ArgSpec kRects[] = {{"rects", T::rects}};
// A list of texts; strip_reorder is the one command that takes it.
constexpr ArgSpec kIds[] = {{"ids", T::text_list}};
// Typed whole rather than number, as is the id of e2e_result.
constexpr ArgSpec kAt[] = {{"at", T::whole}};
// One text under the key "text", shared by settings_write, history_replace and stress_result.
// history_append uses "line" instead, so the two lists cannot be swapped.
constexpr ArgSpec kText[] = {{"text", T::text}};
constexpr ArgSpec kLine[] = {{"line", T::text}};
constexpr ArgSpec kNotify[] = {{"title", T::text}, {"body", T::text}};
// All three are texts, so their types would not reveal a changed order; the list's order is the
// conversion order.
constexpr ArgSpec kNtfy[] = {{"topic", T::text}, {"title", T::text}, {"message", T::text}};
constexpr ArgSpec kWhat[] = {{"what", T::text}};
constexpr ArgSpec kJsError[] = {{"message", T::text}, {"stack", T::text}, {"page", T::text}};
constexpr ArgSpec kLang[] = {{"lang", T::text}};
// The visibility travels as text, not as a boolean, so its accepted words are not checked by this
// table.
constexpr ArgSpec kVisibility[] = {{"id", T::text}, {"visibility", T::text}};
// The same key serves ids of different kinds: providers, accounts and, in phone_unpair, phones.
// The table does not tell them apart.
constexpr ArgSpec kId[] = {{"id", T::text}};
// For provider_key_save, which has to say whose key it is. manus_key_save takes the key alone,
// through kKey.
constexpr ArgSpec kIdKey[] = {{"id", T::text}, {"key", T::text}};
constexpr ArgSpec kKey[] = {{"key", T::text}};
constexpr ArgSpec kTool[] = {{"tool", T::text}};
constexpr ArgSpec kTarget[] = {{"target", T::text}};
constexpr ArgSpec kMatches[] = {{"matches", T::boolean}};
// Both may be none, so cats_native_start can be called without naming cats or a window.
constexpr ArgSpec kCatsStart[] = {{"cats", T::text_or_none}, {"win", T::text_or_none}};
// The scene commands all take "win", always last and always allowed to be none. Those that need
// nothing else use this list.
constexpr ArgSpec kWin[] = {{"win", T::text_or_none}};
// Position and width must be numbers, but the scale may be none.
constexpr ArgSpec kCatsStage[] = {{"left", T::number},
                                  {"top", T::number},
                                  {"width", T::number},
                                  {"scale", T::number_or_none},
                                  {"win", T::text_or_none}};
// Cat and intent are both required texts; only the window may be none.
constexpr ArgSpec kCatsIntent[] = {{"cat", T::text}, {"intent", T::text}, {"win", T::text_or_none}};
constexpr ArgSpec kCatsVisible[] = {{"visible", T::boolean}, {"win", T::text_or_none}};
// The perches are typed as JSON, not as one of the fixed forms such as rects.
constexpr ArgSpec kCatsPerches[] = {{"perches", T::json}, {"win", T::text_or_none}};
constexpr ArgSpec kE2eShow[] = {{"x", T::number_or_none}, {"y", T::number_or_none}};
// The value is typed as text whatever the outcome, with "ok" as a separate boolean.
constexpr ArgSpec kE2eResult[] = {{"id", T::whole}, {"ok", T::boolean}, {"value", T::text}};
constexpr ArgSpec kPath[] = {{"path", T::text}};
constexpr ArgSpec kPanelPng[] = {{"path", T::text}, {"which", T::text_or_none}};

// Columns are name, arguments, answer shape, whether it can fail, the side it runs on, the main
// body and the task body. "quit" runs on main and stops after its main body, leaving the last
// column null; "ready" runs as a task and writes nullptr before its body. The inert hooks share
// one body but keep their own argument lists.
constexpr CommandSpec kCommands[] = {
    // panel, strip and status item
    {"close_panel", kNone, A::null_value, OK, M, &close_panel_command},
    {"is_pinned", kNone, A::boolean, OK, M, &is_pinned_command},
    {"set_pinned", kOn, A::null_value, OK, M, &set_pinned_command},
    {"set_on_top", kOn, A::null_value, OK, M, &set_on_top_command},
    {"tray_visible", kOn, A::null_value, OK, M, &tray_visible_command},
    {"panel_width_set", kWidth, A::number, OK, M, &panel_width_set_command},
    {"resize_popover", kResizePopover, A::null_value, OK, M, &resize_popover_command},
    {"panel_world_hit", kPanelWorldHit, A::null_value, OK, M, &panel_world_hit_command},
    {"user_idle_seconds", kNone, A::number, OK, M, &user_idle_seconds_command},
    {"set_tray_items", kItems, A::null_value, OK, M, &set_tray_items_command},
    {"set_strip_items", kItems, A::null_value, OK, M, &set_strip_items_command},
    {"strip_items", kNone, A::items, FAILS, M, &strip_items_command},
    {"strip_set", kOn, A::null_value, FAILS, K, nullptr, &strip_set_command},
    {"strip_layout", kVertical, A::null_value, OK, M, &strip_layout_command},
    {"strip_layout_get", kNone, A::boolean, OK, M, &strip_layout_get_command},
    {"strip_resize", kStripResize, A::null_value, OK, M, &strip_resize_command},
    {"strip_world", kHeight, A::null_value, OK, M, &strip_world_command},
    {"strip_world_hit", kRects, A::null_value, OK, M, &strip_world_hit_command},
    {"strip_reorder", kIds, A::null_value, OK, M, &strip_reorder_command},
    {"strip_open_panel", kNone, A::null_value, OK, M, &strip_open_panel_command},
    {"strip_show_panel", kNone, A::null_value, OK, M, &strip_show_panel_command},
    {"strip_panel_shown", kNone, A::boolean, OK, M, &strip_panel_shown_command},
    {"set_dock", kOn, A::null_value, FAILS, K, nullptr, &set_dock_command},
    {"quit", kNone, A::null_value, OK, M, &quit_command},

    // page data, refresh and application
    {"ack", kAt, A::null_value, OK, M, &ack_command},
    {"ready", kNone, A::null_value, OK, K, nullptr, &ready_command},
    {"refresh", kNone, A::null_value, OK, K, nullptr, &refresh_command},
    {"demo_set", kOn, A::null_value, OK, K, nullptr, &demo_set_command},
    {"settings_read", kNone, A::text, OK, M, &settings_read_command},
    {"settings_write", kText, A::null_value, FAILS, M, &settings_write_command},
    {"history_read", kNone, A::text, OK, M, &history_read_command},
    {"history_append", kLine, A::null_value, FAILS, M, &history_append_command},
    {"history_replace", kText, A::null_value, FAILS, M, &history_replace_command},
    {"notify", kNotify, A::null_value, OK, M, &notify_command},
    {"ntfy_send", kNtfy, A::null_value, FAILS, K, nullptr, &ntfy_send_body},
    {"app_version", kNone, A::text, OK, M, &app_version_command},
    {"open_link", kWhat, A::null_value, FAILS, M, &open_link_command},
    {"autostart_get", kNone, A::boolean, OK, M, &autostart_get_command},
    {"autostart_set", kOn, A::null_value, FAILS, M, &autostart_set_command},
    {"check_update", kNone, A::object, FAILS, K, nullptr, &check_update_body},
    {"install_update", kNone, A::null_value, FAILS, K, nullptr, &install_update_body},
    {"report_js_error", kJsError, A::null_value, OK, M, &report_js_error_command},
    {"error_reports_available", kNone, A::boolean, OK, M,
     &error_reports_available_command},
    {"error_report_lang", kLang, A::null_value, OK, M, &error_report_lang_command},

    // sources, keys and accounts
    {"providers_state", kNone, A::object, FAILS, M, &providers_state_command},
    {"providers_detect", kNone, A::object, FAILS, K, nullptr, &providers_detect_command},
    {"provider_visibility_set", kVisibility, A::object, FAILS, M,
     &provider_visibility_set_command},
    {"provider_open_app", kId, A::null_value, FAILS, M, &provider_open_app_command},
    {"grok_set", kOn, A::null_value, OK, M, &grok_set_command},
    {"provider_key_save", kIdKey, A::text, FAILS, K, nullptr, &provider_key_save_command},
    {"provider_key_remove", kId, A::null_value, FAILS, M, &provider_key_remove_command},
    {"provider_key_state", kId, A::object, FAILS, K, nullptr, &provider_key_state_command},
    {"manus_key_save", kKey, A::text, FAILS, K, nullptr, &manus_key_save_command},
    {"manus_key_remove", kNone, A::null_value, FAILS, M, &manus_key_remove_command},
    {"manus_key_state", kNone, A::object, OK, K, nullptr, &manus_key_state_command},
    {"github_device_start", kNone, A::object, FAILS, K, nullptr, &github_device_start_command},
    {"github_device_state", kNone, A::object, OK, K, nullptr, &github_device_state_command},
    {"github_device_cancel", kNone, A::null_value, OK, M, &github_device_cancel_command},
    {"github_sign_out", kNone, A::null_value, FAILS, K, nullptr, &github_sign_out_command},
    {"claude_login", kNone, A::null_value, FAILS, M, &claude_login_command},
    {"codex_login", kNone, A::null_value, FAILS, K, nullptr, &codex_login_command},
    {"accounts_state", kNone, A::object, OK, K, nullptr, &accounts_state_command},
    {"account_add", kTool, A::object, FAILS, K, nullptr, &account_add_command},
    {"account_login", kId, A::null_value, FAILS, K, nullptr, &account_login_command},
    {"account_remove", kId, A::null_value, FAILS, K, nullptr, &account_remove_command},

    // start now and auto-start
    {"start_now", kTarget, A::object, OK, K, nullptr, &start_now_body},
    {"start_now_state", kNone, A::object, OK, M, &start_now_state_body},
    {"autostart_state", kNone, A::object, OK, M, &autostart_state_body},

    // phone link
    {"phone_state", kNone, A::object, OK, M, &phone_state_body},
    {"phone_pair_start", kNone, A::null_value, FAILS, M, &phone_pair_start_body},
    {"phone_pair_cancel", kNone, A::null_value, OK, M, &phone_pair_cancel_body},
    {"phone_pair_confirm", kMatches, A::null_value, FAILS, M, &phone_pair_confirm_body},
    {"phone_unpair", kId, A::boolean, OK, K, nullptr, &phone_unpair_body},
    {"phone_notice_seen", kNone, A::null_value, OK, M, &phone_notice_seen_body},

    // parrot scene
    {"cats_native_start", kCatsStart, A::object, OK, M, &cats_native_start_body},
    {"cats_native_stop", kWin, A::null_value, OK, M, &cats_native_stop_body},
    {"cats_native_state", kWin, A::object, OK, M, &cats_native_state_body},
    {"cats_stage", kCatsStage, A::null_value, OK, M, &cats_stage_body},
    {"cats_intent", kCatsIntent, A::engine, OK, M, &cats_intent_body},
    {"cats_visible", kCatsVisible, A::null_value, OK, M, &cats_visible_body},
    {"cats_perches", kCatsPerches, A::null_value, OK, M, &cats_perches_body},

    // automation hooks of scripted checks
    {"e2e_state", kNone, A::null_value, OK, M, &inert_hook_command},
    {"e2e_show", kE2eShow, A::null_value, OK, M, &inert_hook_command},
    {"e2e_result", kE2eResult, A::null_value, OK, M, &inert_hook_command},
    {"e2e_tray_png", kPath, A::null_value, OK, M, &inert_hook_command},
    {"e2e_panel_png", kPanelPng, A::null_value, OK, M, &inert_hook_command},
    {"stress_result", kText, A::null_value, OK, M, &inert_hook_command},
};

// A body sits on the side the command runs on, and no name is listed twice.
constexpr bool table_is_sound() {
  // Runs while compiling, so comparing each row with all earlier ones costs nothing at run time.
  for (std::size_t i = 0; i < std::size(kCommands); ++i) {
    const CommandSpec& c = kCommands[i];
    // Only a body on the wrong side is refused. A row with no body at all passes, which leaves
    // room for commands that are listed before their body exists.
    if (c.runs == RunsOn::main && c.task_body) return false;
    if (c.runs == RunsOn::task && c.main_body) return false;
    // Looking back only at earlier rows compares each pair once: row 2 is checked against rows 0
    // and 1.
    for (std::size_t j = 0; j < i; ++j) {
      if (kCommands[j].name == c.name) return false;
    }
  }
  return true;
}
// A misplaced body or a repeated name stops the build, so neither can reach a running program.
static_assert(table_is_sound());

// The second value is "strip", "popover" or nothing. The name's prefix does not decide it:
// "strip-items" has none, while "strip-shown" has "strip". The cats' events come under two names,
// "cats-event" with "popover" and "cats-event-strip" with "strip".
constexpr EventSpec kEvents[] = {
    {"snapshot", std::nullopt},         {"strip-items", std::nullopt},
    {"strip-layout", std::nullopt},     {"strip-order", std::nullopt},
    {"strip-room", std::nullopt},       {"strip-shown", "strip"},
    {"strip-world-hit", "strip"},       {"refit", std::nullopt},
    {"autostart", std::nullopt},        {"autostart-remind", std::nullopt},
    {"phone", std::nullopt},            {"cats-event", "popover"},
    {"cats-event-strip", "strip"},
};

}  // namespace

// A view of the constant table, not a copy; it stays valid for the whole run, in the order written
// above.
std::span<const CommandSpec> command_table() { return kCommands; }

// Returns null for an unknown name, so callers must test the result before using it. A found entry
// points into the constant table and needs no release.
const CommandSpec* find_command(std::string_view name) {
  // The match is exact, including case. Names are unique by table_is_sound, so the first match is
  // also the only one.
  auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                         [name](const CommandSpec& c) { return c.name == name; });
  return it == std::end(kCommands) ? nullptr : &*it;
}

// Like command_table, a view that stays valid for the whole run. Nothing checks this table for
// repeated names, so keep them distinct by hand.
std::span<const EventSpec> event_table() { return kEvents; }

}  // namespace bv
