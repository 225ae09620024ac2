// Builds the scripts that deliver events and answers, and lists the page adapters
// (their texts are embedded from src/shell/inject/ at build time).
// JSON is valid script, so the texts are spliced in as they are; the line separators
// U+2028 and U+2029 are escaped for script engines that predate their acceptance in
// string literals.
#include "shell/bridge_script.hpp"

#include "core/json.hpp"

namespace bv {
namespace {

void append_json(std::string& out, std::string_view json) {
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (i + 2 < json.size() && static_cast<unsigned char>(json[i]) == 0xE2 &&
        static_cast<unsigned char>(json[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(json[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(json[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += json[i];
  }
}

std::string call_prefix(std::string_view method) {
  std::string out = "window.";
  out += kPageHook;
  out += "&&window.";
  out += kPageHook;
  out += '.';
  out += method;
  out += '(';
  return out;
}

}  // namespace

std::string page_event_script(std::string_view event, std::string_view payload_json) {
  std::string out = call_prefix("event");
  write_json_string(out, event);
  out += ',';
  append_json(out, payload_json);
  out += ");";
  return out;
}

std::string page_answer_script(std::uint64_t call_id, bool ok, std::string_view value_json) {
  std::string out = call_prefix("answer");
  out += std::to_string(call_id);
  out += ok ? ",true," : ",false,";
  append_json(out, value_json);
  out += ");";
  return out;
}

std::span<const std::string_view> page_adapter_scripts() {
  static const std::string_view adapters[] = {kNotificationAdapter, kLinkAdapter};
  return adapters;
}

}  // namespace bv
