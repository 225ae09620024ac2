// The wake entry point on real fake tools: result order, the Antigravity listing and
// model choice, the Codex fallback's three runs, account runs and the limits passed.
#include <gtest/gtest.h>

#include <mutex>

#include "tests/wake/fake_tool.hpp"
#include "wake/wake.hpp"

namespace bv {
namespace {

using testing::FakeTools;
using testing::LogLines;
using V = std::vector<std::string>;
using T = WakeTarget;
using O = WakeOutcome;

struct Fixture {
  FakeTools tools;
  testing::TempDir temp{"wake-tmp"};
  LogLines log;
  std::mutex mu;
  std::vector<std::pair<std::string, long long>> limits;  // tool name, limit in s
  WakeIo io() {
    WakeIo io{temp.path(), log.sink(), {}};
    io.on_run = [this](const WakeRun& r) {
      std::lock_guard lock(mu);
      limits.emplace_back(r.program.filename().string() + (r.args.size() <= 2 ? " list" : " wake"),
                          std::chrono::duration_cast<std::chrono::seconds>(r.limit).count());
    };
    return io;
  }
  std::vector<TargetResult> wake(std::vector<T> targets, WakeTools tools_, std::vector<AccountTarget> accounts = {},
                                 std::vector<AccountRunTarget> envs = {}) {
    return block_on(wake_targets(std::move(targets), std::move(accounts), std::move(envs), tools_, io()));
  }
};

const char* kCodexRefusesDefault =
    "case \"$*\" in\n"
    "  'exec --skip-git-repo-check'*) echo \"error: the 'gpt-9' model is not supported\" >&2; exit 1;;\n"
    "  'debug models') echo 'listing broke' >&2; exit 2;;\n"
    "  *) echo 'You hit your usage limit' >&2; exit 1;;\n"
    "esac";

TEST(Wake, CodexFallbackRunsThreeProcessesAndLogsThreeLines) {
  Fixture f;
  const auto codex = f.tools.add("codex", kCodexRefusesDefault);
  const auto results = f.wake({T::codex}, {std::nullopt, codex, std::nullopt});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (TargetResult{T::codex, O::exit, 1, WakeReason::limit, "gpt-5.6-luna"}));
  ASSERT_EQ(f.tools.calls("codex"), 3u);
  EXPECT_EQ(f.tools.args("codex", 0), (V{"exec", "--skip-git-repo-check", "--ephemeral", "-s", "read-only",
                                         "--color", "never", "-c", "model_reasoning_effort=low", "OK"}));
  EXPECT_EQ(f.tools.args("codex", 1), (V{"debug", "models"}));
  EXPECT_EQ(f.tools.args("codex", 2),
            (V{"exec", "-m", "gpt-5.6-luna", "--skip-git-repo-check", "--ephemeral", "-s", "read-only",
               "--color", "never", "-c", "model_reasoning_effort=low", "OK"}));
  EXPECT_EQ(f.log.lines(),
            (V{"run failed tool=codex code=1 stderr=\"error: the 'gpt-9' model is not supported\" kind=request",
               "run failed tool=codex code=2 stderr=\"listing broke\" kind=list",
               "run failed tool=codex code=1 stderr=\"You hit your usage limit\" kind=request"}));
  EXPECT_EQ(f.limits, (std::vector<std::pair<std::string, long long>>{
                          {"codex wake", 120}, {"codex list", 8}, {"codex wake", 120}}));
}

TEST(Wake, CodexFallbackThatWorksIsOkWithModelAndReason) {
  Fixture f;
  const auto codex = f.tools.add(
      "codex",
      "case \"$*\" in\n"
      "  'exec --skip-git-repo-check'*) echo 'Error: model_not_found \"gpt-9\" model' >&2; exit 1;;\n"
      "  'debug models') echo '{\"models\":[{\"slug\":\"gpt-9\"},{\"slug\":\"gpt-7-mini\"},{\"slug\":\"h\",\"visibility\":\"hide\"}]}';;\n"
      "  *) exit 0;;\n"
      "esac");
  const auto results = f.wake({T::codex}, {std::nullopt, codex, std::nullopt});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0], (TargetResult{T::codex, O::ok, std::nullopt, WakeReason::modelUnsupported, "gpt-7-mini"}));
  EXPECT_EQ(f.log.lines().size(), 1u);

  // A limit on the first run asks for no listing.
  Fixture g;
  const auto limited = g.tools.add("codex", "echo '429 Too Many Requests' >&2; exit 1");
  EXPECT_EQ(g.wake({T::codex}, {std::nullopt, limited, std::nullopt})[0],
            (TargetResult{T::codex, O::exit, 1, WakeReason::limit}));
  EXPECT_EQ(g.tools.calls("codex"), 1u);
}

TEST(Wake, PlainTargetsInFixedOrderWithAntigravityListing) {
  Fixture f;
  const auto claude = f.tools.add("claude", "exit 0");
  const auto agy = f.tools.add(
      "agy", "if [ \"$1\" = models ]; then printf 'gemini-3-flash-low\\tG\\nclaude-sonnet-9-low\\tC\\n'; exit 0; fi\nexit 0");
  const auto results = f.wake({T::antigravityClaude, T::codex, T::claudeCode}, {claude, std::nullopt, agy});
  EXPECT_EQ(results, (std::vector<TargetResult>{{T::claudeCode, O::ok}, {T::codex, O::notReady},
                                                {T::antigravityClaude, O::ok}}));
  EXPECT_EQ(f.tools.args("claude"), (V{"-p", "OK", "--tools", "", "--strict-mcp-config", "--disable-slash-commands",
                                       "--no-session-persistence", "--model", "haiku"}));
  ASSERT_EQ(f.tools.calls("agy"), 2u);
  EXPECT_EQ(f.tools.args("agy", 0), (V{"models"}));
  EXPECT_EQ(f.tools.args("agy", 1), (V{"--model", "claude-sonnet-9-low", "--effort", "low", "--disable-slash-commands",
                                       "--print-timeout", "25s", "-p", "OK"}));
  EXPECT_TRUE(f.log.lines().empty());

  // Without the tool nothing is listed and the target is not ready.
  Fixture g;
  EXPECT_EQ(g.wake({T::antigravityGemini}, {}), (std::vector<TargetResult>{{T::antigravityGemini, O::notReady}}));
  EXPECT_TRUE(g.limits.empty());
}

TEST(Wake, AccountsRunAfterTargetsWithTheirOwnVariable) {
  Fixture f;
  const auto codex = f.tools.add("codex", "exit 0");
  const auto results = f.wake({}, {}, {{"codex-2", T::codex}, {"claude-3", T::claudeCode}},
                              {{"codex-2", codex, "CODEX_HOME", "/accounts/codex-2"}});
  EXPECT_EQ(results, (std::vector<TargetResult>{
                         {T::codex, O::ok, std::nullopt, std::nullopt, std::nullopt, "codex-2"},
                         {T::claudeCode, O::notReady, std::nullopt, std::nullopt, std::nullopt, "claude-3"}}));
  const auto env = f.tools.env("codex");
  EXPECT_NE(std::find(env.begin(), env.end(), "CODEX_HOME=/accounts/codex-2"), env.end());
}

}  // namespace
}  // namespace bv
