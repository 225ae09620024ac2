// The Claude Code usage reader: runs "/usage" once without a session, takes the text out
// of the tool's JSON answer and turns its limit lines into a small reading with reset
// moments in local time; also the lowest percentage left of such a reading.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <date/tz.h>

#include "core/async.hpp"
#include "core/json.hpp"
#include "providers/env_pair.hpp"

namespace bv {

// The local clock a reading is made against: the zone and the moment, taken once.
struct LocalNow {
  const date::time_zone* zone = nullptr;
  std::chrono::system_clock::time_point now;
};
// The zone named by a TZ value (a leading ":" dropped; a name or a zoneinfo path);
// otherwise, or when it names no known zone, the system's zone (/etc/localtime); UTC
// when even that cannot be found.
const date::time_zone* local_zone(std::optional<std::string_view> tz_value);
// The process's TZ and the wall clock (now_millis, so tests can set it).
LocalNow local_now();

// One usage read. The defaults are the application's.
struct ClaudeUsageRun {
  std::optional<std::filesystem::path> tool;  // none: not installed
  std::optional<EnvPair> env;
  std::filesystem::path work_dir;             // empty: the user's temporary folder
  std::chrono::milliseconds timeout{180000};
};

// The reading or an error text ("Claude Code is not installed", "Claude Code timed out",
// "not signed in", "no limits", "unreadable answer (...)" or the system's text). Keeps
// the child's pid in claude_child_pid while it runs.
Task<std::expected<Json, std::string>> read_claude_cli_usage(ClaudeUsageRun run, LocalNow local);

// The reading of the tool's answer: its stdout and exit code (none after a signal).
std::expected<Json, std::string> claude_usage_from_answer(std::string_view stdout_text,
                                                          std::optional<int> code,
                                                          const LocalNow& local);
// The reading of the usage text itself.
std::expected<Json, std::string> claude_usage_from_text(std::string_view text,
                                                        const LocalNow& local);
// A printed reset moment ("3pm", "Jan 3, 9:59am") in seconds since the epoch; none when
// it cannot be read, names no real date or falls into a clock change's gap.
std::optional<int64_t> claude_reset_moment(std::string_view text, const LocalNow& local);

// The smallest percentage left over the reading's windows, or none.
std::optional<double> claude_min_left(const Json& reading);

}  // namespace bv
