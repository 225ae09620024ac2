// The Claude Code usage reader (body still to come).
#include "providers/claude_usage.hpp"

namespace bv {

const date::time_zone* local_zone(std::optional<std::string_view>) { return date::locate_zone("UTC"); }
LocalNow local_now() { return LocalNow{local_zone(std::nullopt), std::chrono::system_clock::now()}; }
Task<std::expected<Json, std::string>> read_claude_cli_usage(ClaudeUsageRun, LocalNow) {
  co_return std::unexpected(std::string("not built"));
}
std::expected<Json, std::string> claude_usage_from_answer(std::string_view, std::optional<int>,
                                                          const LocalNow&) {
  return std::unexpected(std::string("not built"));
}
std::expected<Json, std::string> claude_usage_from_text(std::string_view, const LocalNow&) {
  return std::unexpected(std::string("not built"));
}
std::optional<int64_t> claude_reset_moment(std::string_view, const LocalNow&) { return std::nullopt; }
std::optional<double> claude_min_left(const Json&) { return std::nullopt; }

}  // namespace bv
