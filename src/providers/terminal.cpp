// Terminal sign-in (body still to come).
#include "providers/terminal.hpp"

namespace bv {

std::string shell_quote(std::string_view) { return {}; }
std::string terminal_command_line(const std::filesystem::path&, const std::vector<std::string>&,
                                  const std::optional<EnvPair>&) {
  return {};
}
std::expected<TerminalLaunch, std::string> terminal_launch(std::string_view,
                                                           std::optional<std::string_view>,
                                                           std::optional<std::string_view>) {
  return std::unexpected(std::string("not built"));
}
std::expected<void, std::string> start_terminal(const TerminalLaunch&) {
  return std::unexpected(std::string("not built"));
}
std::expected<void, std::string> open_terminal_with(const std::filesystem::path&,
                                                    const std::vector<std::string>&,
                                                    const std::optional<EnvPair>&) {
  return std::unexpected(std::string("not built"));
}
struct RecordingTerminal::State {};
RecordingTerminal::RecordingTerminal(std::expected<void, std::string>) : state_(nullptr) {}
RecordingTerminal::~RecordingTerminal() = default;
std::vector<RecordingTerminal::Opened> RecordingTerminal::opened() const { return {}; }

}  // namespace bv
