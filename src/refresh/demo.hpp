// The demonstration run: while the demo flag is on, a run shows built-in Codex and Claude
// readings that move slowly with the clock, and an Antigravity that is not running.
#pragma once
#include <cstdint>
#include <filesystem>

#include "core/json.hpp"
#include "shell/app.hpp"

namespace bv {

Json demo_codex_reading(int64_t now_ms);
Json demo_claude_reading(int64_t now_ms);

// The next Tuesday 00:00 UTC strictly after `s` (seconds since the epoch), in seconds.
int64_t demo_week_reset(int64_t s);

// Builds the cards from the built-in readings, keeps them as the latest and sends
// "snapshot" with the demo mark. Reads and writes nothing else: no source, cache file,
// account, phone snapshot or poll-log line, and the run counter stays.
void demonstration_run(const AppHandle& app, int64_t now_ms,
                       const std::filesystem::path& data_folder);

}  // namespace bv
