// Opening a tool's sign-in in a terminal window: the shell line that runs the tool (with
// an account's folder in its variable), the terminal program that runs it, and the
// launch, which answers once the terminal has started and reaps it in a task.
#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/env_pair.hpp"

namespace bv {

// The word in apostrophes, each apostrophe inside written as '\''.
std::string shell_quote(std::string_view word);

// "/usr/bin/env NAME='folder' 'program' args..." (no env part without a variable);
// arguments of only ASCII letters, digits and "-" stay bare, the rest are quoted.
std::string terminal_command_line(const std::filesystem::path& program,
                                  const std::vector<std::string>& args,
                                  const std::optional<EnvPair>& variable);

// A name with a slash is taken as it is; a bare one is looked up in the PATH value.
// Empty PATH pieces are passed over, so the working folder is never searched.
std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::optional<std::string_view> path_value);

// A terminal program and the arguments that make it run one shell line.
struct TerminalLaunch {
  std::filesystem::path program;
  std::vector<std::string> args;  // e.g. "-e", "sh", "-c", line
};

// The first terminal found from the TERMINAL and PATH values handed in: $TERMINAL -e,
// x-terminal-emulator -e, gnome-terminal --, konsole -e, xterm -e, each running
// "sh -c LINE". Error "no terminal program found".
std::expected<TerminalLaunch, std::string> terminal_launch(
    std::string_view line, std::optional<std::string_view> terminal_value,
    std::optional<std::string_view> path_value);

// Starts a launch; the error is the system's text.
using TerminalStarter = std::function<std::expected<void, std::string>(const TerminalLaunch&)>;

// Starts the terminal with the application's environment and streams and returns at
// once; a task waits for the terminal to end so it never lingers unreaped.
std::expected<void, std::string> start_terminal(const TerminalLaunch& launch);

// Builds the line, picks the terminal from this process's TERMINAL and PATH and starts
// it (through the recording twin while one is alive).
std::expected<void, std::string> open_terminal_with(const std::filesystem::path& program,
                                                    const std::vector<std::string>& args,
                                                    const std::optional<EnvPair>& variable);

// While alive, open_terminal_with records each launch here instead of starting it and
// answers `answer`. One at a time; for the command tests.
class RecordingTerminal {
 public:
  explicit RecordingTerminal(std::expected<void, std::string> answer = {});
  ~RecordingTerminal();
  RecordingTerminal(const RecordingTerminal&) = delete;
  RecordingTerminal& operator=(const RecordingTerminal&) = delete;

  struct Opened {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::optional<EnvPair> variable;
    std::string line;
  };
  std::vector<Opened> opened() const;

 private:
  struct State;
  State* state_;
};

}  // namespace bv
