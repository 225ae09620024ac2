// One run of an assistant's tool for a wake: a neutral working folder, a cleaned
// environment, bounded capture of both streams, a time limit, the whole process group
// ended afterwards, and a poll-log line when the tool fails.
#pragma once
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"

namespace bv {

inline constexpr size_t kWakeStdoutHead = 4194304;
inline constexpr size_t kWakeTail = 16384;
inline constexpr std::chrono::seconds kWakeRunLimit{120};
inline constexpr std::chrono::seconds kWakeListLimit{8};
inline constexpr std::string_view kWakeFolderName = "brimvane-autostart";

using LogSink = std::function<void(std::string_view line)>;

// Where runs happen and where their failure lines go; tests hand in their own.
struct WakeIo {
  std::filesystem::path temp_dir{};  // empty: user_temp_dir()
  LogSink log{};                     // empty: append_poll_log
  std::function<void(const struct WakeRun&)> on_run{};  // sees each run before it starts
  void write_log(std::string_view line) const;
};

struct WakeRun {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::string var_name;                  // used only with a value
  std::optional<std::string> var_value;
  std::chrono::nanoseconds limit = kWakeRunLimit;
};

struct WakeRunOutcome {
  enum class Kind { finished, timed_out, not_started };
  Kind kind = Kind::not_started;
  std::string stdout;  // first 4 MiB, decoded
  std::string stderr;  // last 16 KiB, decoded
  std::string stdout_tail;  // last 16 KiB of stdout, decoded
  std::optional<int> code;  // none when a signal ended the tool
};

// The working folder: <temp>/brimvane-autostart, made when missing; the temporary
// folder itself when it cannot be made.
std::filesystem::path wake_work_dir(const std::filesystem::path& temp_dir);

Task<WakeRunOutcome> run_wake_cli(WakeRun run, WakeIo io);

// The failure line of a finished run, none for a success.
std::optional<std::string> wake_failure_line(const WakeRun& run, const WakeRunOutcome& out);

}  // namespace bv
