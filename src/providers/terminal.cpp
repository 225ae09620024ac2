// The terminal sign-in: a shell line quoted word by word, the first terminal program
// found from the values handed in, and a launch that is reaped in a task of its own.
#include "providers/terminal.hpp"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "core/async.hpp"
#include "core/process.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

// Opens a terminal window that runs a tool through a shell line. open_terminal_with builds the
// line, terminal_launch picks a terminal with the help of find_program, and start_terminal spawns
// it and hands the child to a task that waits for it. While a RecordingTerminal is registered, the
// path ends once the line is built and the call is recorded instead. Each word outside the small
// bare set is quoted, since the line is parsed by sh.
bool bare_word(std::string_view word) {
  if (word.empty()) return false;  // an empty argument must survive the shell
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-';
    if (!ok) return false;
  }
  return true;
}

// A directory can carry the execute bit too, so the file type is checked as well. The error_code
// form turns a failed lookup into false instead of an exception.
bool executable_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::optional<std::string_view> path_value) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) {
    if (executable_file(std::filesystem::path(name))) return std::filesystem::path(name);
    return std::nullopt;
  }
  if (!path_value) return std::nullopt;
  std::string_view rest = *path_value;
  while (true) {
    const size_t colon = rest.find(':');
    // Without a colon this takes all that is left, and the loop ends after that piece. "/a::/b"
    // gives "/a", an empty piece that is skipped, then "/b".
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::filesystem::path candidate = std::filesystem::path(dir) / name;
      if (executable_file(candidate)) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

namespace {

struct KnownTerminal {
  std::string_view name;
  std::string_view run_flag;
};
// The order is the order of preference, and each entry carries the flag after which that terminal
// expects its command.
constexpr KnownTerminal kTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"}, {"xterm", "-e"}};

// Takes the child by value so that it lives in the task's own frame until the wait is over.
Task<void> reap(Child child) {
  (void)co_await child.wait();
}

struct Recorder {
  std::mutex mu;
  std::expected<void, std::string> answer;
  std::vector<RecordingTerminal::Opened> opened;
};
std::mutex g_recorder_mu;
Recorder* g_recorder = nullptr;

}  // namespace

std::string shell_quote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    // Nothing can be escaped inside apostrophes, so the quote is closed, an escaped apostrophe
    // added and the quote opened again: it's becomes 'it'\''s'.
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string terminal_command_line(const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  const std::optional<EnvPair>& variable) {
  std::string line;
  if (variable)
    line += "/usr/bin/env " + variable->first + "=" + shell_quote(utf8_lossy(variable->second)) + " ";
  // The program is quoted even when it is a plain word. With the arguments login and "a b" the
  // line ends in: login 'a b'.
  line += shell_quote(program.string());
  for (const std::string& arg : args) line += " " + (bare_word(arg) ? arg : shell_quote(arg));
  return line;
}

std::expected<TerminalLaunch, std::string> terminal_launch(
    std::string_view line, std::optional<std::string_view> terminal_value,
    std::optional<std::string_view> path_value) {
  // The line stays one argument after "-c", so sh alone splits it into words.
  auto launch = [line](std::filesystem::path program, std::string_view flag) {
    return TerminalLaunch{std::move(program),
                          {std::string(flag), "sh", "-c", std::string(line)}};
  };
  // A value that leads to no executable falls through to the known terminals. It is looked up
  // whole, as one program name, and not split at spaces.
  if (terminal_value)
    if (auto found = find_program(*terminal_value, path_value)) return launch(*found, "-e");
  for (const KnownTerminal& t : kTerminals)
    if (auto found = find_program(t.name, path_value)) return launch(*found, t.run_flag);
  return std::unexpected(std::string("no terminal program found"));
}

std::expected<void, std::string> start_terminal(const TerminalLaunch& launch) {
  auto child = Command(launch.program.string()).args(launch.args).spawn();
  if (!child) return std::unexpected(child.error());
  spawn("terminal-reap", reap(std::move(*child)));
  return {};
}

std::expected<void, std::string> open_terminal_with(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    const std::optional<EnvPair>& variable) {
  const std::string line = terminal_command_line(program, args, variable);
  {
    // Held until the call is recorded, so the destructor cannot delete the recorder meanwhile. The
    // order is g_recorder_mu first, then the recorder's own mutex.
    std::lock_guard lock(g_recorder_mu);
    if (g_recorder) {
      std::lock_guard inner(g_recorder->mu);
      g_recorder->opened.push_back({program, args, variable, line});
      return g_recorder->answer;
    }
  }
  // getenv gives null for an unset variable, and a string_view must not be built from null, hence
  // the step through nullopt below.
  const char* terminal = std::getenv("TERMINAL");
  const char* path = std::getenv("PATH");
  auto launch = terminal_launch(line, terminal ? std::optional<std::string_view>(terminal) : std::nullopt,
                                path ? std::optional<std::string_view>(path) : std::nullopt);
  if (!launch) return std::unexpected(launch.error());
  return start_terminal(*launch);
}

struct RecordingTerminal::State : Recorder {};

RecordingTerminal::RecordingTerminal(std::expected<void, std::string> answer) : state_(new State) {
  // The answer is set before the pointer is published, so no caller can see the recorder without
  // it.
  state_->answer = std::move(answer);
  std::lock_guard lock(g_recorder_mu);
  g_recorder = state_;
}

RecordingTerminal::~RecordingTerminal() {
  {
    std::lock_guard lock(g_recorder_mu);
    // Withdrawn under the lock before the delete below, so no new call can reach freed memory. The
    // comparison leaves a recorder registered later in place.
    if (g_recorder == state_) g_recorder = nullptr;
  }
  delete state_;
}

std::vector<RecordingTerminal::Opened> RecordingTerminal::opened() const {
  std::lock_guard lock(state_->mu);
  return state_->opened;
}

}  // namespace bv
