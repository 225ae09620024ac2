// The Grok reader: starts the user's grok as a JSON-RPC agent on its standard streams,
// asks "initialize" and then "_x.ai/billing", stops the agent's whole process group, and
// gives the billing reading or an error text (logged with the agent's recent stderr).
#pragma once
#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/process.hpp"

namespace bv {

inline constexpr std::string_view kGrokNotInstalled = "Grok CLI is not installed";

struct GrokLimits {
  std::chrono::milliseconds first_initialize{30000};  // the process's first read
  std::chrono::milliseconds initialize{15000};        // every later read
  std::chrono::milliseconds billing{4000};
  std::chrono::milliseconds after_term{800};
  std::chrono::milliseconds after_kill{500};
  std::chrono::milliseconds stderr_finish{300};
};

struct GrokConfig {
  std::function<std::optional<std::filesystem::path>()> find_tool;  // grok_cli_path when empty
  std::function<void(std::string_view)> log;                        // append_poll_log when empty
  GrokLimits limits;
};

// Set by the first read of the process; picks the initialize limit.
inline std::atomic<bool> grok_started{false};

// The last bytes an agent wrote to its stderr, shared with the task that collects them.
class StderrTail {
 public:
  static constexpr size_t kKeep = 16384;
  static constexpr size_t kBlock = 4096;
  void append(std::string_view block);
  std::string bytes() const;

 private:
  mutable std::mutex mu_;
  std::string bytes_;
};
// Reads the pipe in kBlock pieces into `tail` until its end, or soon after `stop` is set.
Task<void> collect_stderr(ChildPipe pipe, std::shared_ptr<StderrTail> tail,
                          std::shared_ptr<std::atomic<bool>> stop);

// Errors, besides those of the conversation and the billing answer: "Grok CLI is not
// installed", "grok: <system text>" when it cannot start, "no stdin", "no stdout".
Task<std::expected<Json, std::string>> read_grok(GrokConfig config = {});

void install_grok_reader();

}  // namespace bv
