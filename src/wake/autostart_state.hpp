// The autostart_state answer: what can be woken, when the next start and reminder will
// come, starts per day of the repeat mode, and the last run.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include <date/tz.h>

#include "core/json.hpp"
#include "providers/claude_signin.hpp"
#include "shell/app.hpp"
#include "wake/autostart_files.hpp"
#include "wake/autostart_settings.hpp"

namespace bv {

std::optional<int64_t> predicted_next_start(const AutoStartSettings& s, const AutoStartState& state,
                                            const date::time_zone* zone, int64_t now_ms);
std::optional<int64_t> predicted_next_remind(const AutoStartSettings& s, const AutoStartState& state,
                                             const date::time_zone* zone, int64_t now_ms);

// Keys ascending at every level.
Json autostart_state_json(const AutoStartSettings& s, const AutoStartState& state,
                          const CliSigninState& flags, const std::vector<AccountSigninState>& accounts,
                          const date::time_zone* zone, int64_t now_ms);
// The same from the application's files, sign-in state and local clock.
Json autostart_state_json(const AppHandle& app);

}  // namespace bv
