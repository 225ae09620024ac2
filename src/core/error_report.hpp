// Error reports: the reporter's shared context, the gates a failure passes (environment
// filter, opt-in, once per run, 20 a day), the report text and the daily count file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bv {

// What every report copies: filled by setup and the language command.
struct ReporterContext {
  std::string version;
  std::string os;
  std::string arch;
  std::string lang;
  std::optional<std::filesystem::path> data_folder;  // none until setup has run
};

// A copy taken under the context's lock.
ReporterContext reporter_context();
void set_reporter_context(ReporterContext context);
void set_report_lang(std::string lang);
void set_report_os(std::string os);

// Words of this build for the context: "linux" and the processor ("x86_64", "aarch64").
std::string_view report_os_word();
std::string_view report_arch_word();

struct ErrorReportRequest {
  std::string kind;
  std::string message;
  std::string stack;
  std::optional<std::string> where;
  std::string version;
  std::string os;
  std::string arch;
  std::string lang;
  std::string day;  // UTC "%Y-%m-%d"
  std::filesystem::path data_folder;
  bool filter_environment = false;
  bool keep_pending = false;
};

// Builds, counts, stores and queues one report, or drops it at a gate. Never fails.
void build_error_report(ErrorReportRequest request);

// A request carrying the context's fields and today's UTC day.
ErrorReportRequest report_request_from(const ReporterContext& context, std::string kind,
                                       std::string message, std::string stack,
                                       std::optional<std::string> where);

// True when the message describes the user's environment rather than a fault.
bool is_environment_error(std::string_view message);
// False only when settings.json is an object holding "errorReports": false.
bool error_reports_enabled(const std::filesystem::path& data_folder);

// More than `limit` characters: the first limit-1 and "…".
std::string truncate_with_ellipsis(std::string_view text, size_t limit);
// Only ASCII letters, digits, "-", ".", ":" and "_", at most `limit` of them.
std::string sanitize_label(std::string_view text, size_t limit);
// The UTC calendar date of a wall-clock time, "%Y-%m-%d".
std::string utc_day(int64_t millis);

inline constexpr std::string_view kDailyCountFile = "error-reports.json";
inline constexpr std::string_view kPendingReportFile = "error-report-pending.json";
inline constexpr int64_t kReportsPerDay = 20;

}  // namespace bv
