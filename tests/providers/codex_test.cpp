// The Codex app-server reader against a fake codex speaking JSON lines, and the finder
// of the codex executable with its kept path.
#include "providers/codex.hpp"

#include <gtest/gtest.h>

#include "core/detect.hpp"
#include "tests/providers/codex_fake.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
using testing::FakeCodex;
using testing::TempDir;

const std::string kInit = std::string(kCodexInitializeLine);
const std::string kLimits = std::string(kCodexRateLimitsLines);
const std::string kAccount = std::string(kCodexAccountLine);

const CodexTimes kShort{10000ms, 2000ms};  // generous: only failures wait it out

std::expected<CodexRead, std::string> read(const FakeCodex& fake, bool account,
                                           CodexTimes times = kShort,
                                           std::optional<std::pair<std::string, std::string>> env = {}) {
  return block_on(read_codex_app_server_with(fake.tool(), std::move(env), account, times));
}

Json realistic_limits() {
  return read_json_file(std::filesystem::path(BV_REFRESH_FIXTURES) / "readings" / "codex.json",
                        nullptr);
}

TEST(CodexReader, ReadsTheLimitsWithExactRequestLines) {
  const Json limits = realistic_limits();
  ASSERT_TRUE(limits.is_object());
  const Json reply = {{"id", 1}, {"result", limits}};
  FakeCodex fake(Json{{"on",
                   {{"0", {R"({"id":0,"result":{"userAgent":"x"}})"}},
                    {"1", {reply.dump()}},
                    {"2", {R"({"id":2,"result":{"account":{"email":" me@example.com ","planType":"plus"}}})"}}}}});

  auto got = read(fake, true);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->rate_limits, limits);
  EXPECT_EQ(got->email, "me@example.com");
  EXPECT_EQ(got->plan, "plus");
  // Request 2 came as one write: the two lines arrive together.
  EXPECT_EQ(fake.chunks(), (std::vector<std::string>{kInit, kLimits, kAccount}));
  ASSERT_EQ(fake.calls().size(), 1u);
  EXPECT_EQ(fake.calls()[0]["argv"], Json::array({"app-server"}));

  // Without the account, request 3 is never sent.
  FakeCodex plain(Json{{"on", {{"0", {"{\"id\":0}"}}, {"1", {reply.dump()}}}}});
  got = read(plain, false);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->email, std::nullopt);
  EXPECT_EQ(plain.chunks(), (std::vector<std::string>{kInit, kLimits}));
}

TEST(CodexReader, PassesOverWhatIsNotAReplyOfItsOwn) {
  // An error answer to initialize still gets request 2; notifications, log lines, other
  // ids and a floating-point id are skipped.
  FakeCodex fake(Json{{"start", {"codex starting up", R"({"method":"note","params":{}})"}},
                  {"on",
                   {{"0", {R"({"id":0,"error":{"code":-1}})"}},
                    {"1",
                     {"not json", "[1,2]", R"({"id":5,"result":1})", R"({"id":1.0,"result":2})",
                      R"({"id":-1,"result":3})", R"({"id":"1","result":4})",
                      R"({"id":1,"result":{"rateLimits":{}}})"}}}}});
  auto got = read(fake, false);
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->rate_limits, Json({{"rateLimits", Json::object()}}));
}

TEST(CodexReader, GivesTheTextOfEachFailure) {
  struct Case {
    const char* name;
    Json scenario;
    std::string error;
  };
  const Json init = {"{\"id\":0}"};
  const Case cases[] = {
      {"message", {{"on", {{"0", init}, {"1", {R"({"id":1,"error":{"message":"not logged in"}})"}}}}},
       "codex: not logged in"},
      {"code only", {{"on", {{"0", init}, {"1", {R"({"id":1,"error":{"code":-32600}})"}}}}},
       "codex: error"},
      {"null error", {{"on", {{"0", init}, {"1", {R"({"id":1,"error":null,"result":1})"}}}}},
       "codex: error"},
      {"message not text", {{"on", {{"0", init}, {"1", {R"({"id":1,"error":{"message":7}})"}}}}},
       "codex: error"},
      {"exits at once", {{"exit", true}}, "codex closed"},
      {"silence", Json::object(), "codex timed out"},
  };
  for (const Case& c : cases) {
    FakeCodex fake(c.scenario);
    // Only the silent fake needs a short conversation; the others answer, and a loaded
    // machine may take seconds to start the Python fake.
    const bool silent = c.error == "codex timed out";
    const auto got = read(fake, false, {silent ? 500ms : 10000ms, 300ms});
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
  }
}

TEST(CodexReader, ClosedStreamAndMissingTool) {
  // A server that answers id 0, takes request 2 and leaves.
  TempDir dir("codex-sh");
  const auto tool = dir.path() / "codex";
  ASSERT_TRUE(write_file_atomic(tool, "#!/bin/sh\nread line\necho '{\"id\":0}'\nread line\n"));
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  auto got = block_on(read_codex_app_server_with(tool, {}, false, kShort));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "codex closed");

  got = block_on(read_codex_app_server_with(dir.path() / "none", {}, false, kShort));
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("codex: ")) << got.error();
}

TEST(CodexReader, AccountReplyIsABonus) {
  const Json base = {{"0", {"{\"id\":0}"}}, {"1", {R"({"id":1})"}}};
  // No reply to id 2: the reading comes back after the account wait, without a profile.
  FakeCodex silent(Json{{"on", base}});
  const auto start = std::chrono::steady_clock::now();
  auto got = read(silent, true, {5000ms, 300ms});
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(got->rate_limits, nullptr);  // neither error nor result
  EXPECT_EQ(got->email, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4000ms);

  // An e-mail with white space inside and a plan too long are dropped; other ids skipped.
  Json on = base;
  on["2"] = {R"({"id":3,"result":{"account":{"email":"x@y.z"}}})",
             R"({"id":2,"result":{"account":{"email":"a b@c.d","planType":")" +
                 std::string(41, 'p') + R"("}}})"};
  FakeCodex odd(Json{{"on", on}});
  got = read(odd, true);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->email, std::nullopt);
  EXPECT_EQ(got->plan, std::nullopt);

  // The account's folder reaches the child in its variable.
  FakeCodex homed(Json{{"on", base}});
  got = read(homed, false, kShort, std::pair<std::string, std::string>{"CODEX_HOME", "/a b/c"});
  ASSERT_TRUE(got);
  EXPECT_EQ(homed.calls()[0]["home"], "/a b/c");
}

TEST(CodexFinder, KeepsThePathItFoundUntilItIsGone) {
  TempDir dir("codex-find");
  const std::string first = (dir.path() / "first").string();
  const std::string second = (dir.path() / "second").string();
  const std::vector<std::string> places = {first, second};

  EXPECT_EQ(find_codex_binary_in(places).error(), "Codex is not installed");
  ASSERT_TRUE(write_file_atomic(second, "x"));
  EXPECT_EQ(find_codex_binary_in(places), std::filesystem::path(second));
  // The kept path wins while it is a regular file, though an earlier place now exists.
  ASSERT_TRUE(write_file_atomic(first, "x"));
  EXPECT_EQ(find_codex_binary_in(places), std::filesystem::path(second));
  EXPECT_EQ(kept_codex_path(), std::filesystem::path(second));
  std::filesystem::remove(second);
  EXPECT_EQ(find_codex_binary_in(places), std::filesystem::path(first));
  // Existence is enough for a place (a folder counts); nothing found keeps the old path.
  std::filesystem::remove(first);
  std::filesystem::create_directory(first);
  EXPECT_EQ(find_codex_binary_in(places), std::filesystem::path(first));
  std::filesystem::remove(first);
  EXPECT_FALSE(find_codex_binary_in(places));
  EXPECT_EQ(kept_codex_path(), std::filesystem::path(first));
}

TEST(CodexFinder, SearchesTheFourPlacesInOrder) {
  const auto places = codex_places();
  ASSERT_EQ(places.size(), 4u);
  EXPECT_TRUE(places[0].ends_with("/.local/bin/codex"));
  EXPECT_EQ(places[1], "/home/linuxbrew/.linuxbrew/bin/codex");
  EXPECT_EQ(places[2], "/usr/local/bin/codex");
  EXPECT_EQ(places[3], "/opt/Codex/codex-cli/bin/codex");
}

}  // namespace
}  // namespace bv
