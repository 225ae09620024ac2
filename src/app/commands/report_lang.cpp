// Error-report availability and the language every later report carries.
#include "app/commands/shell_more.hpp"
#include "core/error_report.hpp"

namespace bv {
namespace {

constexpr size_t kLangChars = 16;

bool tag_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

}  // namespace

std::string report_lang_text(std::string_view lang) {
  std::string out;
  for (char c : lang) {
    if (out.size() == kLangChars) break;
    if (tag_char(c)) out.push_back(c);  // bytes of non-ASCII letters never match
  }
  return out;
}

CommandAnswer error_reports_available_command(CommandCall&) { return CommandReply(Json(true)); }

CommandAnswer error_report_lang_command(CommandCall& call) {
  set_report_lang(report_lang_text(call.args.text("lang")));
  return CommandReply();
}

}  // namespace bv
