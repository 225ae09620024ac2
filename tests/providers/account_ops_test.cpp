// The account commands' work on real folders: ids, the folder and list they change, the
// sign-in line handed to the terminal, the sign-out child and the folder checks of a
// removal, and the account list with its sign-in states.
#include "providers/accounts_ops.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "providers/account_reads.hpp"
#include "providers/read_state.hpp"
#include "tests/providers/claude_fake.hpp"
#include "tests/providers/codex_fake.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeClaude;
using testing::FakeCodex;
using testing::TempDir;

// What the commands handed to the terminal.
struct Opened {
  fs::path program;
  std::vector<std::string> args;
  std::optional<EnvPair> variable;
};

// Each test builds its own folder and tools here. The tools are plain callables, so a test swaps
// one after construction to make a tool vanish or to put a fake in its place.
struct Fixture {
  // Declared before data, which is built from its path. Members are initialised in declaration
  // order, so moving this below data would read an unconstructed object.
  TempDir tmp{"account-ops"};
  fs::path data = tmp.path() / "data";
  std::mutex opened_mu;
  std::vector<Opened> opened;
  // Default-constructed, this holds success, so terminal openings succeed until a test assigns an
  // error.
  std::expected<void, std::string> terminal_answer;
  AccountTools tools;

  // The read states are shared by the whole process rather than owned by a fixture. They are
  // cleared both before and after a test, so entries for ids such as claude-2 can't carry over to
  // the next one.
  Fixture() {
    reset_read_state_for_tests();
    reset_account_reads_for_tests();
    tools.claude = [] { return fs::path("/opt/claude/bin/claude"); };
    tools.codex = [] { return fs::path("/opt/codex/bin/codex"); };
    tools.codex_installed = [] { return true; };
    // The call is recorded before the answer is given, so a refused opening still counts in
    // opened. The lock is needed because the concurrent test reaches this from three threads.
    tools.open_terminal = [this](const fs::path& p, const std::vector<std::string>& a,
                                 const std::optional<EnvPair>& v) {
      std::lock_guard lock(opened_mu);
      opened.push_back({p, a, v});
      return terminal_answer;
    };
    tools.refresh = [](const AppHandle&) {};
  }
  ~Fixture() {
    reset_read_state_for_tests();
    reset_account_reads_for_tests();
  }
  // The fallback text is not JSON, so a missing list can't be mistaken for an empty one when two
  // snapshots are compared.
  std::string file() const { return read_file(data / "accounts.json").value_or("<none>"); }
  // A failed ASSERT leaves only this helper: the test is marked failed but its body continues. The
  // macro also requires the void return type.
  void save(const std::vector<Account>& list) const { ASSERT_TRUE(save_accounts(data, list)); }
  // Blocks until the whole removal has run, so callers can check folder, list and states straight
  // afterwards.
  std::expected<void, std::string> remove(const std::string& id) const {
    return block_on(remove_account(data, id, tools));
  }
};

// Keeps the list's order, so comparisons against it check position as well as membership.
std::vector<std::string> ids_of(const std::vector<Account>& list) {
  std::vector<std::string> ids;
  for (const Account& a : list) ids.push_back(a.id);
  return ids;
}

TEST(AccountAdd, TakesTheFirstFreeNumberOfItsToolAndOpensTheSignIn) {
  Fixture f;
  ClockOverride clock(1768473000000);
  // Numbers 2 and 4 are taken, so the gap at 3 is filled rather than 5 being tried. The new
  // account is still appended, which is why it is checked at index 2 and not between the other
  // two.
  f.save({{"claude-2", CliTool::claude, 1, {}, {}}, {"claude-4", CliTool::claude, 2, {}, {}}});

  auto added = add_account(f.data, "claude", f.tools);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, "claude-3");
  EXPECT_TRUE(fs::is_directory(f.data / "accounts" / "claude-3"));
  const auto list = load_accounts(f.data);
  ASSERT_EQ(ids_of(list), (std::vector<std::string>{"claude-2", "claude-4", "claude-3"}));
  // The overridden clock makes the added time an exact value in milliseconds.
  EXPECT_EQ(list[2].added, 1768473000000);
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].program, "/opt/claude/bin/claude");
  EXPECT_EQ(f.opened[0].args, (std::vector<std::string>{"auth", "login", "--claudeai"}));
  EXPECT_EQ(f.opened[0].variable,
            (EnvPair{"CLAUDE_CONFIG_DIR", (f.data / "accounts" / "claude-3").string()}));

  // Full for Claude Code, and nothing changes; Codex counts on its own.
  const std::string before = f.file();
  EXPECT_EQ(add_account(f.data, "claude", f.tools).error(), "too many accounts");
  EXPECT_EQ(f.file(), before);
  // Three Claude accounts are listed by now, yet Codex still gets its first number, which is 2.
  added = add_account(f.data, "codex", f.tools);
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, "codex-2");
  EXPECT_EQ(f.opened.back().args, (std::vector<std::string>{"login"}));
  EXPECT_EQ(f.opened.back().variable->first, "CODEX_HOME");
}

TEST(AccountAdd, ConcurrentAdditionsGetDifferentIds) {
  Fixture f;
  // Sized up front so that each thread writes its own element and the references stay valid. A
  // refused addition would leave an empty string, which sorts first and fails the comparison.
  std::vector<std::string> ids(3);
  std::vector<std::thread> threads;
  for (auto& id : ids)
    threads.emplace_back([&f, &id] { id = add_account(f.data, "claude", f.tools).value_or(""); });
  for (auto& t : threads) t.join();
  // Which thread gets which number is open, so only the set of ids is compared.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"claude-2", "claude-3", "claude-4"}));
  // Distinct ids alone would not show an entry lost when one save overwrites another; the stored
  // count does.
  EXPECT_EQ(load_accounts(f.data).size(), 3u);
}

// Tool names match by exact case. Each case has a fresh fixture whose data folder was never
// created, so its continued absence shows that a refusal wrote neither a list nor an account
// folder.
TEST(AccountAdd, RefusalsChangeNothing) {
  struct Case {
    const char* tool;
    bool claude_missing, codex_missing;
    const char* error;
  };
  const Case cases[] = {
      {"gemini", false, false, "unknown tool"},
      {"Claude", false, false, "unknown tool"},
      {"", false, false, "unknown tool"},
      {"claude", true, false, "Claude Code is not installed"},
      {"codex", false, true, "Codex is not installed"},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (c.claude_missing) f.tools.claude = [] { return std::nullopt; };
    // The lookup's own text, "gone", must not reach the caller; the fixed message replaces it.
    if (c.codex_missing)
      f.tools.codex = [] { return std::expected<fs::path, std::string>(std::unexpected("gone")); };
    const auto got = add_account(f.data, c.tool, f.tools);
    ASSERT_FALSE(got) << c.tool;
    EXPECT_EQ(got.error(), c.error) << c.tool;
    EXPECT_FALSE(fs::exists(f.data)) << c.tool;
    EXPECT_TRUE(f.opened.empty());
  }
}

TEST(AccountAdd, AFailedSignInKeepsTheAccountListed) {
  Fixture f;
  f.terminal_answer = std::unexpected("no terminal program found");
  EXPECT_EQ(add_account(f.data, "codex", f.tools).error(), "no terminal program found");
  EXPECT_EQ(ids_of(load_accounts(f.data)), (std::vector<std::string>{"codex-2"}));
  // The page opens it again through the account's own sign-in.
  f.terminal_answer = {};
  EXPECT_TRUE(login_account(f.data, "codex-2", f.tools));
  // One opening from the failed addition and one from the successful retry.
  EXPECT_EQ(f.opened.size(), 2u);
}

TEST(AccountLogin, MarksAKnownEntrySignedOutAndCreatesNone) {
  Fixture f;
  f.save({{"claude-2", CliTool::claude, 1, {}, {}}, {"codex-3", CliTool::codex, 1, {}, {}}});
  EXPECT_EQ(login_account(f.data, "claude-3", f.tools).error(), "no such account");
  EXPECT_TRUE(f.opened.empty());

  // Starts from signed in, so the change to signed out below can only come from the login.
  account_read_states().entry("claude-2").signin = kSignedIn;
  ASSERT_TRUE(login_account(f.data, "claude-2", f.tools));
  ASSERT_TRUE(login_account(f.data, "codex-3", f.tools));
  {
    auto states = account_read_states();
    EXPECT_EQ(states.find("claude-2")->signin, kSignedOut);
    // Looked up with find because entry would create the very state whose absence is checked.
    EXPECT_EQ(states.find("codex-3"), nullptr);
  }
  ASSERT_EQ(f.opened.size(), 2u);
  EXPECT_EQ(f.opened[1].variable,
            (EnvPair{"CODEX_HOME", (f.data / "accounts" / "codex-3").string()}));

  f.tools.claude = [] { return std::nullopt; };
  EXPECT_EQ(login_account(f.data, "claude-2", f.tools).error(), "Claude Code is not installed");
}

TEST(AccountRemove, SignsOutThenDeletesTheFolderCacheAndState) {
  Fixture f;
  FakeCodex codex(Json::object());
  FakeClaude claude;
  f.tools.codex = [&] { return codex.tool(); };
  f.tools.claude = [&] { return claude.tool(); };
  f.save({{"claude-2", CliTool::claude, 1, {}, {}}, {"codex-2", CliTool::codex, 1, {}, {}}});
  const fs::path folder = f.data / "accounts" / "codex-2";
  TempDir outside("account-outside");
  // This file lies behind the link placed in the account folder, so a deletion that followed links
  // would destroy it.
  ASSERT_TRUE(write_file_atomic(outside.path() / "keep", "x"));
  fs::create_directories(folder);
  ASSERT_TRUE(write_file_atomic(folder / "auth.json", "{}"));
  fs::create_directory_symlink(outside.path(), folder / "link");
  ASSERT_TRUE(write_file_atomic(f.data / "last-codex-2.json", "{}"));
  // Gives the account a state entry, so that finding none after the removal means it was dropped.
  account_read_states().entry("codex-2").error = "codex: not logged in";

  ASSERT_TRUE(f.remove("codex-2"));
  ASSERT_EQ(codex.calls().size(), 1u);
  EXPECT_EQ(codex.calls()[0]["argv"], Json::array({"logout"}));
  EXPECT_EQ(codex.calls()[0]["home"], folder.string());
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(outside.path() / "keep"));  // the link was removed, not followed
  EXPECT_FALSE(fs::exists(f.data / "last-codex-2.json"));
  EXPECT_EQ(account_read_states().find("codex-2"), nullptr);
  EXPECT_EQ(ids_of(load_accounts(f.data)), (std::vector<std::string>{"claude-2"}));

  // Claude Code signs out of the account's folder; a folder already gone is no error.
  ASSERT_TRUE(f.remove("claude-2"));
  ASSERT_EQ(claude.runs(), 1);
  EXPECT_EQ(claude.argv(1), (std::vector<std::string>{"auth", "logout"}));
  const auto env = claude.env(1);
  EXPECT_NE(std::find(env.begin(), env.end(),
                      "CLAUDE_CONFIG_DIR=" + (f.data / "accounts" / "claude-2").string()),
            env.end());
  // Removing the last account leaves a file with an empty list rather than no file.
  EXPECT_EQ(f.file(), R"({"list":[]})");

  // The number is free again and its folder starts afresh.
  auto again = add_account(f.data, "codex", f.tools);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "codex-2");
  // Empty shows that the earlier auth.json did not survive into the reused number.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(AccountRemove, ASignOutThatHangsIsCutShortAndTheRemovalGoesOn) {
  Fixture f;
  TempDir dir("codex-hang");
  const fs::path tool = dir.path() / "codex";
  // With exec the sleep replaces the shell, so ending the child ends the sleep too instead of
  // leaving it running under a dead parent.
  ASSERT_TRUE(write_file_atomic(tool, "#!/bin/sh\nexec sleep 30\n"));
  fs::permissions(tool, fs::perms::owner_all);
  f.tools.codex = [&] { return tool; };
  // Far below the 30 s sleep, so the limit is what ends the sign-out.
  f.tools.sign_out_limit = 300ms;
  f.save({{"codex-4", CliTool::codex, 1, {}, {}}});
  ASSERT_TRUE(f.remove("codex-4"));
  EXPECT_TRUE(load_accounts(f.data).empty());
  const std::string log = read_file(poll_log_path()).value_or("");
  EXPECT_NE(log.find(" account codex-4: sign-out did not finish\n"), std::string::npos);
}

TEST(AccountRemove, RefusesWhatIsNotListedOrNotItsOwnFolder) {
  Fixture f;
  FakeClaude claude;  // its sign-out must never run in a folder that is not ours
  f.tools.claude = [&] { return claude.tool(); };
  TempDir outside("account-outside");
  const auto accounts = f.data / "accounts";
  struct Case {
    const char* name;
    std::string id;
    // Runs once the list and the accounts folder exist, so a case only adds what makes its folder
    // wrong.
    std::function<void()> arrange;
    const char* error;
  };
  const Case cases[] = {
      {"not listed", "claude-3", [] {}, "no such account"},
      {"invalid id", "claude-9", [] {}, "no such account"},
      {"link outside", "claude-2",
       [&] { fs::create_directory_symlink(outside.path(), accounts / "claude-2"); },
       "account folder is not Brimvane's"},
      {"link to another name", "claude-2",
       [&] {
         fs::create_directories(accounts / "claude-4");
         fs::create_directory_symlink(accounts / "claude-4", accounts / "claude-2");
       },
       "account folder is not Brimvane's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's links, since creating a link under an existing name fails.
    // remove_all deletes a link itself and leaves its target alone.
    fs::remove_all(f.data);
    f.save({{"claude-2", CliTool::claude, 1, {}, {}}});
    ASSERT_TRUE(write_file_atomic(outside.path() / "keep", "x"));
    fs::create_directories(accounts);
    c.arrange();
    const std::string before = f.file();
    const auto got = f.remove(c.id);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(f.file(), before);
    EXPECT_TRUE(fs::exists(outside.path() / "keep"));
    // The fake is shared by all cases, so zero runs covers every case so far and shows that the
    // refusal comes before any sign-out.
    EXPECT_EQ(claude.runs(), 0);
    if (fs::exists(accounts / "claude-4")) EXPECT_TRUE(fs::is_symlink(accounts / "claude-2"));
  }
}

// A reading without an error gives true, and an error recognised as signed out gives false.
// Anything else gives null: codex-3 has a reading, but its timeout leaves the answer open, and
// codex-4 has no entry at all.
TEST(AccountsState, ListsTheAccountsWithWhatTheirReadsSay) {
  Fixture f;
  EXPECT_EQ(accounts_state(f.data, f.tools),
            Json::parse(R"({"list":[],"defaults":{"claude":null,"codex":null},
                            "installed":{"claude":true,"codex":true},"max":3})"));

  f.save({{"claude-2", CliTool::claude, 1, "a@b.c", "max"},
          {"claude-3", CliTool::claude, 1, {}, {}},
          {"claude-4", CliTool::claude, 1, {}, {}},
          {"codex-2", CliTool::codex, 1, {}, "plus"},
          {"codex-3", CliTool::codex, 1, {}, {}},
          {"codex-4", CliTool::codex, 1, {}, {}}});
  {
    auto states = account_read_states();
    states.entry("claude-2").reading = Json::object();
    states.entry("claude-3").error = "not signed in";
    states.entry("claude-4").error = "Not signed in.";  // Claude Code says it exactly
    states.entry("codex-2").error = "codex: Authentication required";
    states.entry("codex-3").error = "codex timed out";
    states.entry("codex-3").reading = Json::object();
  }
  // Only the e-mail of this profile appears under defaults; the plan is left out.
  set_default_profile(CliTool::codex, {"me@x.io", "plus", mono_now()});
  f.tools.claude = [] { return std::nullopt; };
  // The Codex lookup still returns a path here, so the false below comes from this separate check,
  // whereas Claude's follows from its lookup finding nothing. Accounts of tools that are not
  // installed stay in the list.
  f.tools.codex_installed = [] { return false; };
  const Json got = accounts_state(f.data, f.tools);
  EXPECT_EQ(got["list"], Json::parse(R"([
      {"id":"claude-2","tool":"claude","email":"a@b.c","plan":"max","signedIn":true},
      {"id":"claude-3","tool":"claude","email":null,"plan":null,"signedIn":false},
      {"id":"claude-4","tool":"claude","email":null,"plan":null,"signedIn":null},
      {"id":"codex-2","tool":"codex","email":null,"plan":"plus","signedIn":false},
      {"id":"codex-3","tool":"codex","email":null,"plan":null,"signedIn":null},
      {"id":"codex-4","tool":"codex","email":null,"plan":null,"signedIn":null}])"));
  EXPECT_EQ(got["defaults"], Json::parse(R"({"claude":null,"codex":"me@x.io"})"));
  EXPECT_EQ(got["installed"], Json::parse(R"({"claude":false,"codex":false})"));
}

TEST(CodexLogin, OpensTheDefaultSignInWithoutAVariable) {
  Fixture f;
  ASSERT_TRUE(codex_login(f.tools));
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0].program, "/opt/codex/bin/codex");
  EXPECT_EQ(f.opened[0].args, (std::vector<std::string>{"login"}));
  // Without a variable no account folder is named, unlike the sign-in of an added account.
  EXPECT_EQ(f.opened[0].variable, std::nullopt);

  f.tools.codex = [] { return std::expected<fs::path, std::string>(std::unexpected("x")); };
  EXPECT_EQ(codex_login(f.tools).error(), "Codex is not installed");
  // Once the tool is found again, the terminal's own error is passed on unchanged.
  f.terminal_answer = std::unexpected("no terminal program found");
  f.tools.codex = [] { return fs::path("/c"); };
  EXPECT_EQ(codex_login(f.tools).error(), "no terminal program found");
}

}  // namespace
}  // namespace bv
