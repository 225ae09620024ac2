// The wake entry point: the requested plain targets side by side, then each extra
// account in turn; and the Codex wake with its one model fallback.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "providers/claude_signin.hpp"
#include "wake/tool_run.hpp"
#include "wake/vocab.hpp"

namespace bv {

// The tools a caller may wake; an absent one gives notReady.
struct WakeTools {
  std::optional<std::filesystem::path> claude;
  std::optional<std::filesystem::path> codex;
  std::optional<std::filesystem::path> agy;
};

struct WakeVar {
  std::string name;
  std::string value;
};

Task<TargetResult> codex_wake(std::filesystem::path tool, std::optional<WakeVar> var, WakeIo io);

// Results of the plain targets in the fixed order, then one per account target.
Task<std::vector<TargetResult>> wake_targets(std::vector<WakeTarget> targets,
                                             std::vector<AccountTarget> accounts,
                                             std::vector<AccountRunTarget> envs, WakeTools tools,
                                             WakeIo io);

}  // namespace bv
