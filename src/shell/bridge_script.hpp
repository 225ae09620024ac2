// The script texts a web view evaluates to hand events and answers to the page-side
// client (frontend/bridge.js), which installs the hook they call.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace bv {

// The page-side hook object the scripts call.
inline constexpr std::string_view kPageHook = "__bv_native";

// `payload_json` and `value_json` must be complete JSON texts.
std::string page_event_script(std::string_view event, std::string_view payload_json);
std::string page_answer_script(std::uint64_t call_id, bool ok, std::string_view value_json);

}  // namespace bv
