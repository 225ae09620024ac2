// Token counts per local day from the conversation logs that Claude Code and Codex keep
// under the home folder, sent to the pages as "claude-tokens" and "codex-tokens".
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace bv {

class AppHandle;

// Day key "YYYY-MM-DD" (local calendar) to tokens, ascending by key.
using DayTotals = std::map<std::string, uint64_t>;

enum class LogTool { claude, codex };

// Logs last modified longer ago than this are not read.
inline constexpr int64_t kLogLookBackSeconds = 691200;

// Walks the tool's log folder under `home` (HOME/.claude/projects or HOME/.codex/sessions)
// and adds up the tokens of its lines per local day. Reads only files modified at or
// after now_ms minus the look-back. No home (or an empty one) gives no totals. Never
// fails: unreadable folders, files and lines are skipped. `file_bytes`, when given, gets
// the sizes of the files it read added to it.
DayTotals scan_tool_logs(LogTool tool, const std::optional<std::string>& home, int64_t now_ms,
                         uint64_t* file_bytes = nullptr);

// The event payload: [{"date":"2025-01-31","tokens":123},...] in ascending date order.
std::string day_totals_payload(const DayTotals& totals);

// The event a tool's totals are sent as.
const char* tool_tokens_event(LogTool tool);

// The job the refresh cycle runs on the blocking pool: scans Claude, sends
// "claude-tokens", then scans Codex and sends "codex-tokens", with HOME as the home
// folder and the application clock. Never throws.
void scan_conversation_logs(const AppHandle& app);

}  // namespace bv
