// Report uploads, one short-lived "errreport" thread each, so neither the runtime nor
// a panicking thread waits for the network. One attempt per report, no retry.
#include "core/report_sender.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "core/error_report.hpp"
#include "core/files.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "core/regex.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace bv {

namespace fs = std::filesystem;

namespace {

// Report texts go out with one POST each on detached threads, which are counted in one
// process-wide ReporterThreads. spawn_error_reporter raises the count, the thread lowers it when
// its work is over, and wait_error_reporters blocks until it is zero. The thread runs
// send_error_report, which asks ingest_url for the address at that moment. Panics come in through
// report_panic, which a thread-local flag and the thread name keep from feeding on itself. At
// start-up pending_error_report stores the OS text and hands a left-over report to the same
// sending path.
constexpr std::string_view kReporterThread = "errreport";
// The whole exchange; a connection that cannot be made gives up well before this.
constexpr std::chrono::milliseconds kUploadTimeout{15000};

// Outlives every detached report thread, so it is never destroyed.
struct ReporterThreads {
  // Guards running; idle is signalled under it when the count falls to zero.
  std::mutex mu;
  std::condition_variable idle;
  size_t running = 0;
};
ReporterThreads& reporter_threads() {
  static auto* threads = new ReporterThreads;
  return *threads;
}

// Only text is folded to lower case, so prefix must already be given in lower case.
bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

void report_thread_main(const std::string& text, const std::optional<fs::path>& pending) {
  if (send_error_report(text) && pending) {
    // The error code form keeps a failed removal from throwing out of the thread.
    std::error_code ec;
    fs::remove(*pending, ec);
  }
}

// One flag per thread, so a panic being reported on one thread does not suppress a report from
// another.
thread_local bool t_inside_panic_hook = false;

}  // namespace

bool usable_ingest_base(std::string_view base) {
  if (starts_with_ascii_nocase(base, "https://") && base.size() > 8) return true;
  for (std::string_view local : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (!starts_with_ascii_nocase(base, local)) continue;
    const std::string_view rest = base.substr(local.size());
    // The host name must end here: after "localhost", ":8080" or "/x" is accepted, while
    // ".example" would continue into a different host name and is refused.
    if (rest.empty() || rest.front() == ':' || rest.front() == '/') return true;
  }
  return false;
}

std::expected<std::string, std::string> ingest_url() {
  const std::string base = endpoint_base("ingest", kIngestFallbackBase);
  if (base.empty()) return std::unexpected("error report: no ingest address is set");
  if (!usable_ingest_base(base)) {
    return std::unexpected("error report: the ingest address must use https");
  }
  // endpoint_base has removed trailing slashes and kIngestPath starts with one, so the join has a
  // single slash.
  return base + std::string(kIngestPath);
}

std::expected<void, std::string> send_error_report(std::string_view report_text) {
  auto url = ingest_url();
  if (!url) return std::unexpected(url.error());
  HttpRequest request;
  request.method = "POST";
  request.url = std::move(*url);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::string(report_text);
  request.timeout = kUploadTimeout;
  // A redirect would turn the POST into something else; the status decides instead.
  request.follow_redirects = false;
  auto response = http_send(request);
  if (!response) {
    std::string text = http_error_text("error report", response.error());
    if (!response.error().detail.empty()) text += " (" + response.error().detail + ")";
    return std::unexpected(std::move(text));
  }
  if (response->status >= 200 && response->status <= 299) return {};
  // The cut counts characters, so it cannot split a UTF-8 sequence, and invalid bytes in the body
  // become U+FFFD.
  return std::unexpected(
      fmt::format("HTTP {}: {}", response->status, cut_chars(response->body, 200)));
}

void spawn_error_reporter(std::string report_text, std::optional<fs::path> pending_path) {
  auto& threads = reporter_threads();
  {
    std::lock_guard lock(threads.mu);
    // Counted before the thread exists. If the thread did this itself, a wait_error_reporters call
    // right after the spawn could still see zero and return too early.
    ++threads.running;
  }
  auto finished = [&threads] {
    std::lock_guard lock(threads.mu);
    if (--threads.running == 0) threads.idle.notify_all();
  };
  try {
    spawn_named_thread(std::string(kReporterThread),
                       [text = std::move(report_text), pending = std::move(pending_path),
                        finished]() {
                         // Lowering the count in a destructor places it after report_thread_main,
                         // so zero means that the uploads and file removals are over.
                         struct Done {
                           decltype(finished) f;
                           ~Done() { f(); }
                         } done{finished};
                         report_thread_main(text, pending);
                       })
        .detach();
  } catch (const std::system_error&) {
    // No thread: the report is dropped; a pending file stays for the next start.
    finished();
  }
}

void wait_error_reporters() {
  auto& threads = reporter_threads();
  std::unique_lock lock(threads.mu);
  // Returns at once when nothing is running. A report spawned during the wait raises the same
  // count and is waited for too.
  threads.idle.wait(lock, [&threads] { return threads.running == 0; });
}

void report_panic(const std::string& message, const std::string& location,
                  const std::string& thread) {
  // A panic raised while this thread is building a report arrives here again; returning ends the
  // recursion.
  if (t_inside_panic_hook) return;
  t_inside_panic_hook = true;
  // Clears the flag on each return below. The nested call above returns before it gets a Leave of
  // its own, so it cannot clear the flag of the outer call.
  struct Leave {
    ~Leave() { t_inside_panic_hook = false; }
  } leave;
  // A panic in the upload itself would otherwise start another upload that could panic the same
  // way, without end.
  if (thread == kReporterThread) return;

  const ReporterContext context = reporter_context();
  if (!context.data_folder) return;
  ErrorReportRequest request = report_request_from(context, "panic", message, location, thread);
  request.filter_environment = false;
  request.keep_pending = true;
  build_error_report(std::move(request));
}

void install_panic_reporter(PanicSink previous) {
  set_panic_sink([previous = std::move(previous)](const std::string& message,
                                                  const std::string& location,
                                                  const std::string& thread) {
    if (previous) {
      previous(message, location, thread);
    } else {
      std::fprintf(stderr, "thread '%s' panicked %s: %s\n", thread.c_str(), location.c_str(),
                   message.c_str());
    }
    report_panic(message, location, thread);
  });
}

std::string os_text_from_release(std::optional<std::string_view> os_release) {
  // Matches one whole line with optional quotes: VERSION_ID="24.04" captures 24.04, while a value
  // with letters such as 12rc does not match and leaves the version empty. Being static, it is
  // compiled on the first call only.
  static const Regex version_id(R"re((?m)^VERSION_ID=["']?([0-9.]+)["']?\s*$)re");
  std::string version;
  if (os_release) {
    if (auto m = version_id.find(*os_release)) version = sanitize_label((*m)[1], 24);
  }
  const std::string_view os = report_os_word();
  return version.empty() ? std::string(os) : fmt::format("{} {}", os, version);
}

void pending_error_report(const fs::path& data_folder) {
  std::optional<std::string> release = read_file("/etc/os-release");
  if (!release) release = read_file("/usr/lib/os-release");
  // Done before the pending file is looked at, so the OS text is set even when there is no report
  // and the function returns early.
  set_report_os(os_text_from_release(release ? std::optional<std::string_view>(*release)
                                             : std::nullopt));

  const fs::path path = data_folder / kPendingReportFile;
  auto text = read_file(path);
  if (!text) return;
  // Sent at most once: the file goes whatever happens next.
  std::error_code ec;
  fs::remove(path, ec);
  // The file is already gone, so a report is dropped for good when reports are switched off or its
  // text does not parse, as with a file cut short.
  if (error_reports_enabled(data_folder) && parse_json(*text)) {
    // No path is passed because there is no file left to remove after a success.
    spawn_error_reporter(std::move(*text), std::nullopt);
  }
}

}  // namespace bv
