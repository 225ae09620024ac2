// Moving finished report texts to the ingest on short-lived "errreport" threads, the
// report left pending by an earlier run, and panic reports.
#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"

namespace bv {

// The ingest's base URL comes from endpoint_base("ingest", ...); this build has no
// built-in deployment host, so without the setting nothing is sent.
inline constexpr std::string_view kIngestFallbackBase = "";
inline constexpr std::string_view kIngestPath = "/functions/v1/apperr-ingest";

// True for an https base, or plain http to a loopback host (tests, a local relay).
bool usable_ingest_base(std::string_view base);

// The full ingest URL, or an error text when no usable base is set (https, or plain
// http to a loopback host).
std::expected<std::string, std::string> ingest_url();

// One POST of the report text; blocking. 2xx is success, any other status the text
// "HTTP <status>: <first 200 characters of the body>".
std::expected<void, std::string> send_error_report(std::string_view report_text);

// Starts a thread named "errreport" that sends the text and, after a success only,
// removes the pending file. Returns at once; a thread that cannot start drops the report.
void spawn_error_reporter(std::string report_text,
                          std::optional<std::filesystem::path> pending_path);
// Waits until every report thread started so far has finished.
void wait_error_reporters();

// Reports one panic unless this thread is already inside the hook or is "errreport".
void report_panic(const std::string& message, const std::string& location,
                  const std::string& thread);
// Installs the panic sink: `previous` first (the standard panic line on stderr when
// empty), then report_panic.
void install_panic_reporter(PanicSink previous = {});

// "linux <VERSION_ID>" from an os-release text, "linux" when there is none.
std::string os_text_from_release(std::optional<std::string_view> os_release);
// Start-up work: stores the os text in the reporter context, then sends once and
// removes a report that an earlier run left pending in the data folder.
void pending_error_report(const std::filesystem::path& data_folder);

}  // namespace bv
