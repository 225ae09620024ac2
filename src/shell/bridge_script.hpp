// The script texts a web view evaluates to hand events and answers to the page-side
// client (frontend/bridge.js), which installs the hook they call, and the adapters
// the shell adds to every page before the page's own scripts run.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bv {

// The page-side hook object the scripts call.
inline constexpr std::string_view kPageHook = "__bv_native";

// `payload_json` and `value_json` must be complete JSON texts.
std::string page_event_script(std::string_view event, std::string_view payload_json);
std::string page_answer_script(std::uint64_t call_id, bool ok, std::string_view value_json);

// The page's web notifications (`new Notification(title, {body})`, `permission`,
// `requestPermission()`) as the shell's notification commands.
extern const std::string_view kNotificationAdapter;
// A left click on an http, https, mailto or tel link that opens in a new target goes
// to the shell's link opener.
extern const std::string_view kLinkAdapter;
// Both are embedded from src/shell/inject/*.js at build time, byte for byte; the asset
// table hashes the same files into every page's policy.

// Every adapter, in the order a page gets them. They reach the shell through the
// page-side client, so they act in pages that load it.
std::span<const std::string_view> page_adapter_scripts();

}  // namespace bv
