// The Claude tasks' seams pointed at a fake tool, with the poll-log lines and refresh
// requests they make noted down.
#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "providers/claude_source.hpp"
#include "tests/providers/claude_fake.hpp"

namespace bv::testing {

class ClaudeSeams {
 public:
  explicit ClaudeSeams(const FakeClaude& fake) : fake_(fake) {}

  ClaudeSourceConfig config() {
    ClaudeSourceConfig c;
    c.find_tool = [tool = fake_.tool()] { return std::optional(tool); };
    c.log = [this](std::string_view line) {
      std::lock_guard lock(mu_);
      log_.emplace_back(line);
    };
    c.refresh = [this](AppHandle) {
      std::lock_guard lock(mu_);
      ++refreshes_;
    };
    c.work_dir = fake_.dir();
    return c;
  }
  std::shared_ptr<const ClaudeSourceConfig> shared() {
    return std::make_shared<const ClaudeSourceConfig>(config());
  }
  std::vector<std::string> log() {
    std::lock_guard lock(mu_);
    return log_;
  }
  int refreshes() {
    std::lock_guard lock(mu_);
    return refreshes_;
  }

 private:
  const FakeClaude& fake_;
  std::mutex mu_;
  std::vector<std::string> log_;
  int refreshes_ = 0;
};

}  // namespace bv::testing
