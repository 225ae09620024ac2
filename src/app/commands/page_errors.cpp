// report_js_error: the pages' own uncaught errors, bounded again here because the
// caller cannot be trusted, on their way to the error reporter.
#include "app/commands/shell_more.hpp"
#include "core/error_clean.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

constexpr size_t kMessageChars = 2000;
constexpr size_t kStackChars = 8000;

}  // namespace

PageError page_error(std::string_view message, std::string_view stack, std::string_view page) {
  return PageError{cut_chars(message, kMessageChars), cut_chars(stack, kStackChars),
                   page == "strip" ? "strip" : "main"};
}

CommandAnswer report_js_error_command(CommandCall& call) {
  PageError e = page_error(call.args.text("message"), call.args.text("stack"),
                           call.args.text("page"));
  record_source_error("js", e.message, e.stack, e.page);
  return CommandReply();
}

}  // namespace bv
