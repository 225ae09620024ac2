// Cleaning of failure texts (often a tool's raw output) and recording them for reports.
#include "core/error_clean.hpp"

#include <cstdlib>
#include <vector>

#include "core/error_report.hpp"
#include "core/redact.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace bv {

namespace {

constexpr size_t kMaxCleanChars = 600;

const Regex& escape_sequence() {
  static const Regex re(R"re(\x1b\[[0-9;?]*[ -/]*[@-~])re");
  return re;
}

// Empty pieces are skipped, so "a\r\nb\n" gives "a | b" and neither the \r\n pair nor the final
// break adds a separator.
std::string join_trimmed_lines(std::string_view text) {
  std::string out;
  size_t from = 0;
  while (from <= text.size()) {
    size_t end = text.find_first_of("\r\n", from);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = trim_view(text.substr(from, end - from));
    if (!piece.empty()) {
      if (!out.empty()) out.append(" | ");
      out.append(piece);
    }
    from = end + 1;
  }
  return out;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Counts code points, not bytes, into chars for the caller's length check. A tab inside a line is
// a control too and leaves no space behind.
std::string drop_controls(std::string_view text, size_t& chars) {
  std::string out;
  out.reserve(text.size());
  chars = 0;
  Utf8Decoder decoder(text);
  while (auto step = decoder.next()) {
    if (is_control(step->cp)) continue;
    out.append(text.substr(step->offset, step->length));
    ++chars;
  }
  return out;
}

// "…" and the last 599 characters.
std::string keep_tail(std::string_view text, size_t chars) {
  // Needs chars of at least 599, or the unsigned subtraction wraps; the caller passes more than
  // 600. With 700 characters, 101 are skipped and 599 stay, which makes 600 with the ellipsis.
  size_t skip = chars - (kMaxCleanChars - 1);
  Utf8Decoder decoder(text);
  while (skip > 0 && decoder.next()) --skip;
  return "\u2026" + std::string(text.substr(decoder.position()));
}

}  // namespace

std::string clean_error_text(std::string_view raw) {
  const ReporterContext context = reporter_context();
  std::vector<std::string> private_values;
  if (context.data_folder) private_values = report_private_values(*context.data_folder);
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env ? home_env : "";
  const std::string user = current_user_names();

  // Sequences go first, while their ESC byte is still there to match, and before redaction, so
  // that a colour code cannot split a value the redaction looks for.
  const std::string text = escape_sequence().replace_all(utf8_lossy(raw), "");
  const std::string redacted =
      redact_report_text(text, RedactionContext{home, user, private_values, false});
  size_t chars = 0;
  // Lines are joined before controls are dropped; the other way round the line breaks would vanish
  // and the words beside them would run together.
  std::string line = drop_controls(join_trimmed_lines(redacted), chars);
  if (chars == 0) return "(nothing)";
  if (chars <= kMaxCleanChars) return line;
  return keep_tail(line, chars);
}

void record_source_error(std::string_view label, std::string_view text, std::string_view stack,
                         std::optional<std::string_view> context) {
  const ReporterContext reporter = reporter_context();
  if (!reporter.data_folder) return;
  ErrorReportRequest request = report_request_from(
      reporter, std::string(label), std::string(text), std::string(stack),
      context ? std::optional<std::string>(std::string(*context)) : std::nullopt);
  request.filter_environment = true;
  // Without a stored copy, the sender gets the report text and no pending path.
  request.keep_pending = false;
  build_error_report(std::move(request));
}

}  // namespace bv
