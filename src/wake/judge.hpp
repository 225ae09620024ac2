// Judging a wake run: its outcome as a target result, the reason its messages give,
// and the name of a refused model.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "wake/tool_run.hpp"
#include "wake/vocab.hpp"

namespace bv {

TargetResult wake_result_from_run(WakeTarget target, const WakeRunOutcome& run);
std::optional<WakeReason> classify_wake_output(std::string_view text);
std::optional<std::string> rejected_model_name(std::string_view text);

// The kept stderr, "\n", the kept stdout: the text both of the above read.
std::string wake_message_text(const WakeRunOutcome& run);

}  // namespace bv
