// Report building: gates, redaction, the report text, the once-per-run fingerprints and
// the per-day count. Files are written whole through a temporary file.
#include "core/error_report.hpp"

#include <chrono>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/paths.hpp"
#include "core/redact.hpp"
#include "core/regex.hpp"
#include "core/report_sender.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace bv {

namespace fs = std::filesystem;

namespace {

std::mutex g_context_mu;
// Returns a bare reference, so a caller must hold g_context_mu for as long as it uses the record.
ReporterContext& context_record() {
  static ReporterContext record;
  return record;
}

// Held across the fingerprint check, the count update and the append, so two
// identical reports or two count updates at once cannot both pass.
std::mutex g_gate_mu;
std::unordered_set<std::string>& reported_fingerprints() {
  static std::unordered_set<std::string> fingerprints;
  return fingerprints;
}

// Searched anywhere in the message and without regard to case. The error numbers fit the "(os
// error N)" ending that system_error_text writes, and the closing \b keeps 4 from matching the
// start of 40.
const Regex& environment_pattern() {
  static const Regex re(
      R"re((?i)not installed|not running|not signed in|not logged in|authentication required|log ?in required|sign ?in required|unauthori[sz]ed|timed? ?out|timeout|connect failed|could not reach|error sending request|error trying to connect|failed to fetch|network|dns error|failed to lookup address|getaddrinfo|nodename nor servname|offline|connection (?:refused|reset|closed|aborted)|broken pipe|unreachable|no route to host|ntfy|cancell?ed|codex closed|usage limit|rate limit|limit reached|out of credits|fallback platforms .* were found in the response|was not found in the response .platforms. object|os error (?:4|32|50|51|54|60|61|64|65|10050|10051|10053|10054|10060|10061|10065|11001|11004)\b)re");
  return re;
}

const Regex& frame_pattern() {
  static const Regex re(R"re(^[^\s@]*@\S+:\d+:\d+$)re");
  return re;
}

const Regex& digits_pattern() {
  static const Regex re(R"re(\d+)re");
  return re;
}

constexpr size_t kMaxFrames = 15;

// Keeps the first 15 lines that look like frames, trimmed and joined by \n. Other lines, such as a
// message repeated above the frames, are dropped and do not count towards the 15, so a text
// without frames gives an empty stack.
std::string stack_frames(std::string_view stack) {
  std::string kept;
  size_t frames = 0;
  size_t from = 0;
  while (from <= stack.size() && frames < kMaxFrames) {
    size_t end = stack.find('\n', from);
    if (end == std::string_view::npos) end = stack.size();
    std::string_view line = stack.substr(from, end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_view(line);
    if (line.starts_with("at ") || frame_pattern().search(line)) {
      if (frames++ > 0) kept.push_back('\n');
      kept.append(line);
    }
    from = end + 1;
  }
  return kept;
}

std::string first_line(std::string_view text) {
  return std::string(text.substr(0, text.find('\n')));
}

// The count so far today, or none when today's limit is reached.
std::optional<int64_t> count_so_far(const fs::path& file, std::string_view day) {
  // A missing, unreadable or malformed file counts as 0, and so does one from another day, which
  // is how the count starts afresh after midnight UTC.
  auto raw = read_file(file);
  if (!raw) return 0;
  auto doc = parse_json(*raw);
  if (!doc || !doc->is_object()) return 0;
  auto stored_day = doc->find("day");
  if (stored_day == doc->end() || !stored_day->is_string() ||
      stored_day->get_ref<const std::string&>() != day) {
    return 0;
  }
  int64_t count = 0;
  if (auto c = doc->find("count"); c != doc->end()) {
    if (c->is_number_unsigned()) {
      // Clamped before the cast, so a huge stored number stays above the limit instead of turning
      // negative. A negative or fractional count leaves 0.
      count = static_cast<int64_t>(std::min<uint64_t>(c->get<uint64_t>(), INT64_MAX));
    } else if (c->is_number_integer() && c->get<int64_t>() >= 0) {
      count = c->get<int64_t>();
    }
  }
  // With the limit at 20, a stored 19 is returned and the caller writes 20; the next call reads 20
  // and gets none. The caller's +1 therefore cannot overflow.
  if (count >= kReportsPerDay) return std::nullopt;
  return count;
}

// A text that is safe to put in a JSON document.
std::string clean_utf8(std::string_view text) {
  return is_valid_utf8(text) ? std::string(text) : utf8_lossy(text);
}

}  // namespace

ReporterContext reporter_context() {
  std::lock_guard lock(g_context_mu);
  return context_record();
}

// Replaces the whole record, including a language or system set earlier through the setters below.
void set_reporter_context(ReporterContext context) {
  std::lock_guard lock(g_context_mu);
  context_record() = std::move(context);
}

void set_report_lang(std::string lang) {
  std::lock_guard lock(g_context_mu);
  context_record().lang = std::move(lang);
}

void set_report_os(std::string os) {
  std::lock_guard lock(g_context_mu);
  context_record().os = std::move(os);
}

std::string_view report_os_word() { return "linux"; }

std::string_view report_arch_word() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "x86";
#elif defined(__arm__)
  return "arm";
#else
  return "unknown";
#endif
}

bool is_environment_error(std::string_view message) {
  return environment_pattern().search(message);
}

bool error_reports_enabled(const fs::path& data_folder) {
  const Json settings = peek_settings_json(data_folder);
  if (!settings.is_object()) return true;
  auto it = settings.find("errorReports");
  // Reports stay on unless the value is a real boolean false; a missing key, a null or the string
  // "false" leaves them on.
  return !(it != settings.end() && it->is_boolean() && !it->get<bool>());
}

std::string truncate_with_ellipsis(std::string_view text, size_t limit) {
  if (count_chars(text) <= limit) return clean_utf8(text);
  if (limit == 0) return {};
  return cut_chars(text, limit - 1) + "\u2026";
}

// Other characters are dropped, not replaced, so "poll codex/1" becomes "pollcodex1". Only kept
// characters count towards the limit, and the result can be empty.
std::string sanitize_label(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() >= limit) break;
    const bool kept = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                      (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == ':' || c == '_';
    if (kept) out.push_back(c);
  }
  return out;
}

std::string utc_day(int64_t millis) {
  using namespace std::chrono;
  // floor rounds towards the past, so -1 ms falls on 1969-12-31, where plain division would give
  // 1970-01-01.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(millis)));
  const year_month_day ymd(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
}

// Leaves filter_environment and keep_pending false, for the caller to set. Without a data folder
// the path is empty, so callers check for one first, as record_source_error does.
ErrorReportRequest report_request_from(const ReporterContext& context, std::string kind,
                                       std::string message, std::string stack,
                                       std::optional<std::string> where) {
  ErrorReportRequest request;
  request.kind = std::move(kind);
  request.message = std::move(message);
  request.stack = std::move(stack);
  request.where = std::move(where);
  request.version = context.version;
  request.os = context.os;
  request.arch = context.arch;
  request.lang = context.lang;
  request.day = utc_day(now_millis());
  request.data_folder = context.data_folder.value_or(fs::path());
  return request;
}

void build_error_report(ErrorReportRequest request) {
  // Tested on the raw message, before redaction or shortening could alter the words the pattern
  // looks for.
  if (request.filter_environment && is_environment_error(request.message)) return;
  if (!error_reports_enabled(request.data_folder)) return;

  const std::vector<std::string> private_values = report_private_values(request.data_folder);
  const std::string home = home_dir().value_or("");
  const std::string user = current_user_names();
  RedactionContext redaction{home, user, private_values, true};

  // Redacted before it is cut, because a private value sliced at the 500 character limit might no
  // longer be recognised.
  std::string message =
      truncate_with_ellipsis(redact_report_text(trim_view(request.message), redaction), 500);
  if (message.empty()) message = "(no message)";
  // The same redaction object serves both texts, so the flag is cleared only after the message is
  // done; it must not apply to the stack, whose frames carry line and column numbers.
  redaction.mask_numbers = false;
  const std::string stack =
      truncate_with_ellipsis(redact_report_text(stack_frames(request.stack), redaction), 4000);

  std::string kind = sanitize_label(request.kind, 40);
  if (kind.empty()) kind = "unknown";
  Json context = {{"edition", "direct"}};
  if (request.where) {
    if (std::string where = sanitize_label(*request.where, 40); !where.empty()) {
      context["where"] = std::move(where);
    }
  }

  Json report = {
      {"arch", truncate_with_ellipsis(request.arch, 16)},
      {"context", std::move(context)},
      {"kind", kind},
      {"lang", truncate_with_ellipsis(request.lang, 16)},
      {"message", message},
      {"os", truncate_with_ellipsis(request.os, 60)},
      {"product", "brimvane-zorovoz"},
      {"stack", stack},
      {"version", truncate_with_ellipsis(request.version, 30)},
  };
  // Each run of digits becomes one "#", so "took 35 ms" and "took 1200 ms" count as the same
  // failure. Only the first stack frame takes part, so deeper differences in the call path do not
  // make a new report.
  const std::string fingerprint =
      kind + "|" + digits_pattern().replace_all(message, "#") + "|" + first_line(stack);

  {
    std::lock_guard lock(g_gate_mu);
    // Duplicates are turned away before the count is read, so a repeating failure does not use up
    // the day's allowance.
    if (reported_fingerprints().contains(fingerprint)) return;
    const fs::path count_file = request.data_folder / kDailyCountFile;
    const auto so_far = count_so_far(count_file, request.day);
    // Leaves before the fingerprint is stored, so a failure refused by the daily limit can still
    // be reported on a later day in the same run.
    if (!so_far) return;
    (void)write_json_file(count_file, Json{{"count", *so_far + 1}, {"day", request.day}});
    // Reached even when the count file could not be written: the report still goes out, and the
    // stored count stays as it was.
    reported_fingerprints().insert(fingerprint);
  }

  std::string text = json_compact(report);
  std::optional<fs::path> pending;
  if (request.keep_pending) {
    const fs::path path = request.data_folder / kPendingReportFile;
    // Only a file that was written may be removed after the upload.
    if (write_file_atomic(path, text)) pending = path;
  }
  // Runs after the gate lock is released. The text is moved away here, so the pending file has to
  // be written before this call.
  spawn_error_reporter(std::move(text), std::move(pending));
}

}  // namespace bv
