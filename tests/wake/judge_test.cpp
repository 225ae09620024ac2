// Judging runs and choosing models: tables of messages and listings.
#include <gtest/gtest.h>

#include "wake/judge.hpp"
#include "wake/models.hpp"

namespace bv {
namespace {

using R = WakeReason;

// Checks how the outcome of a tool run is judged and how a model is chosen, mostly through tables
// of input and expected answer. This helper builds a run that ended, with its exit code, error
// text and output, for wake_result_from_run to turn into a target result. Further tests cover the
// message classes behind a failure's reason, the model name taken from a rejection, the parsing of
// model listings and the choice made from them. The last test fixes the JSON form of results and
// the accepted account names.
WakeRunOutcome finished(std::optional<int> code, std::string err, std::string out = "") {
  WakeRunOutcome run;
  run.kind = WakeRunOutcome::Kind::finished;
  run.code = code;
  run.stderr = std::move(err);
  run.stdout = std::move(out);
  return run;
}

TEST(WakeJudge, ClassifiesMessages) {
  // Case is ignored, and a model problem outranks a limit: the first text also holds 429 yet
  // counts as modelUnsupported. The digits must stand alone, so 4290 is no limit. Text that fits
  // no class gives no reason.
  const std::pair<std::string, std::optional<R>> cases[] = {
      {"error: model_not_found (429)", R::modelUnsupported},
      {"The model 'gpt-x' does not exist", R::modelUnsupported},
      {"Unknown model", R::modelUnsupported},
      {"TOO MANY REQUESTS", R::limit},
      {"HTTP 429", R::limit},
      {"status 4290", std::nullopt},
      {"You've hit your usage limit", R::limit},
      {"please run codex login", R::signedOut},
      {"Please run `codex login`", R::signedOut},
      {"run \"/login\" first", R::signedOut},
      {"401 Unauthorized", R::signedOut},
      {"stream disconnected before completion", R::network},
      {"ECONNREFUSED 127.0.0.1", R::network},
      {"something odd", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, reason] : cases) EXPECT_EQ(classify_wake_output(text), reason) << text;
  // A 4 MiB message is scanned without trouble; the match sits at its end.
  std::string big(4 << 20, 'x');
  big += " rate limit";
  EXPECT_EQ(classify_wake_output(big), R::limit);
}

TEST(WakeJudge, RunOutcomesBecomeResults) {
  // A timeout carries neither code nor reason, and a default-built outcome counts as a tool that
  // never started.
  WakeRunOutcome timed;
  timed.kind = WakeRunOutcome::Kind::timed_out;
  EXPECT_EQ(wake_result_from_run(WakeTarget::codex, timed), (TargetResult{WakeTarget::codex, WakeOutcome::timeout}));
  EXPECT_EQ(wake_result_from_run(WakeTarget::codex, WakeRunOutcome{}).outcome, WakeOutcome::noStart);
  // Exit code 0 settles it: the run is ok and the limit message in its error text is not reported.
  EXPECT_EQ(wake_result_from_run(WakeTarget::codex, finished(0, "rate limit")),
            (TargetResult{WakeTarget::codex, WakeOutcome::ok}));
  // A run that ended without an exit code is stored as -1, so the result still has a number.
  EXPECT_EQ(wake_result_from_run(WakeTarget::codex, finished(std::nullopt, "")),
            (TargetResult{WakeTarget::codex, WakeOutcome::exit, -1}));
  // The reason can come from standard output too; here the error text is empty.
  EXPECT_EQ(wake_result_from_run(WakeTarget::claudeCode, finished(2, "", "Not logged in")),
            (TargetResult{WakeTarget::claudeCode, WakeOutcome::exit, 2, R::signedOut}));
}

TEST(WakeJudge, RejectedModelName) {
  // The name must be in quotes or backticks next to the word "model", on either side of it and in
  // any case. An unquoted name is not guessed at, so "model gpt-5 is gone" gives nothing.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"The 'gpt-5.5' model is not supported", "gpt-5.5"},
      {"MODEL \"o9-mini\" not found", "o9-mini"},
      {"the `x_1` Model", "x_1"},
      {"model gpt-5 is gone", std::nullopt},
  };
  for (const auto& [text, name] : cases) EXPECT_EQ(rejected_model_name(text), name) << text;
}

TEST(WakeModels, CodexFallbackChoice) {
  using V = std::vector<std::string>;
  using O = std::optional<std::string>;
  // The second argument is the model to avoid. With no listing a built-in name is used, and when
  // that is the one to avoid, the next built-in name follows.
  EXPECT_EQ(pick_codex_fallback_model({}, std::nullopt), O("gpt-5.6-luna"));
  EXPECT_EQ(pick_codex_fallback_model({}, "gpt-5.6-luna"), O("gpt-6-luna"));
  EXPECT_EQ(pick_codex_fallback_model(V{"gpt-6.1-sol", "gpt-6.1-terra"}, "gpt-6.1-terra"), O("gpt-6.1-sol"));
  // Between two terra models the lower version wins, 5.6 over 6.1, wherever it stands in the list.
  EXPECT_EQ(pick_codex_fallback_model(V{"gpt-6.1-terra", "gpt-5.6-terra"}, std::nullopt), O("gpt-5.6-terra"));
  // A listing whose sole model is ruled out gives no choice; the built-in names serve only an
  // empty listing.
  EXPECT_EQ(pick_codex_fallback_model(V{"only"}, "only"), std::nullopt);
  EXPECT_EQ(pick_codex_fallback_model(V{"b-max", "a-max"}, std::nullopt), O("b-max"));  // stable
  // Versions compare number by number, so 5 comes before 5.1, and a name without a number comes
  // after one that has it. Equal versions are a tie that the rest of the name does not break,
  // which leaves listed order to decide.
  EXPECT_TRUE(model_preference_less("gpt-5", "gpt-5.1"));
  EXPECT_TRUE(model_preference_less("gpt-9", "gpt"));
  EXPECT_FALSE(model_preference_less("x-1.2", "y-1.2"));
  // A number too large for 32 bits is held at the maximum instead of wrapping round to a small
  // version.
  EXPECT_EQ(model_version_numbers("gpt-99999999999"), std::vector<uint32_t>{4294967295u});
}

TEST(WakeModels, CodexListings) {
  using V = std::vector<std::string>;
  const std::string long_slug(81, 'a');
  // Hidden models, slugs with a space, an 81-character slug and entries that are not objects drop
  // out without losing their neighbours. Text that is not valid JSON as a whole is still searched
  // for slug objects, which finds gpt-d. A single object in place of the models array works as
  // well.
  const std::pair<std::string, V> cases[] = {
      {R"({"models":[{"slug":"gpt-a","visibility":"hide"}]})", V{}},
      {R"({"models":[{"slug":"gpt-review"},{"slug":"gpt-b","visibility":"list"},{"slug":"bad slug"},7]})",
       V{"gpt-review", "gpt-b"}},
      {R"({"models":[{"slug":")" + long_slug + R"("}]})", V{}},
      {R"(models: {"slug": "gpt-c", "visibility": "hidden"} {"slug":"gpt-review-1"} {"slug":"gpt-d"})",
       V{"gpt-d"}},
      {R"(  {"models": {"slug":"gpt-e"}}  )", V{"gpt-e"}},
  };
  for (const auto& [text, models] : cases) EXPECT_EQ(read_codex_models(text), models) << text;
}

TEST(WakeModels, AntigravityListingAndChoice) {
  using V = std::vector<std::string>;
  // A name is what stands before the tab, with blanks trimmed. Lines without a tab, names with a
  // space inside and names starting with a dash are skipped. The last line counts although nothing
  // follows its tab.
  EXPECT_EQ(parse_agy_models("gemini-3-low\tx\n  claude-opus-9  \ty\nno tab\nbad name\tz\n-x\tq\nA.b-1\t"),
            (V{"gemini-3-low", "claude-opus-9", "A.b-1"}));
  const auto pick = [](WakeTarget t, V m) { return pick_antigravity_model(t, m); };
  // An empty listing gives a built-in name for each target.
  EXPECT_EQ(pick(WakeTarget::antigravityGemini, {}), "gemini-4-neon-low");
  EXPECT_EQ(pick(WakeTarget::antigravityClaude, {}), "claude-sonnet-5-5-low");
  // Flash is preferred to pro even when listed after it.
  EXPECT_EQ(pick(WakeTarget::antigravityGemini, {"gemini-3-pro-low", "gemini-3-flash-low"}), "gemini-3-flash-low");
  // With no better match, a listed Claude model is taken though it is neither a sonnet nor low.
  EXPECT_EQ(pick(WakeTarget::antigravityClaude, {"claude-opus-4-high"}), "claude-opus-4-high");
  // Matching ignores case, but the name is returned exactly as listed.
  EXPECT_EQ(pick(WakeTarget::antigravityClaude, {"CLAUDE-SONNET-6-LOW", "claude-x-low"}), "CLAUDE-SONNET-6-LOW");
  EXPECT_EQ(claude_wake_args().size(), 9u);
  EXPECT_EQ(claude_wake_args()[3], "");
}

TEST(WakeVocab, JsonAndAccountTargets) {
  // Unset fields are left out instead of written as null, so the first result has just its target
  // and outcome.
  EXPECT_EQ(target_results_json({{WakeTarget::claudeCode, WakeOutcome::ok},
                                 {WakeTarget::codex, WakeOutcome::exit, 1, R::limit, "m", "codex-2"}}),
            R"([{"target":"claudeCode","outcome":"ok"},{"target":"codex","outcome":"exit","code":1,"reason":"limit","model":"m","account":"codex-2"}])");
  EXPECT_EQ(parse_account_target("codex@codex-2"), (AccountTarget{"codex-2", WakeTarget::codex}));
  EXPECT_EQ(parse_account_target("claudeCode@claude-3"), (AccountTarget{"claude-3", WakeTarget::claudeCode}));
  // The account must belong to the same tool and have an accepted number; 1, 7 and 22 are refused
  // here. An Antigravity target takes no Claude account, and a bare target name is not an account
  // target.
  for (const char* bad : {"claudeCode@codex-2", "codex@codex-7", "antigravityClaude@claude-2", "codex",
                          "Codex@codex-2", "codex@codex-22", "codex@codex-1"})
    EXPECT_EQ(parse_account_target(bad), std::nullopt) << bad;
  EXPECT_EQ(wake_target_from_name("ClaudeCode"), std::nullopt);
}

}  // namespace
}  // namespace bv
