// The account store: what accounts.json reads as, how it is written, and the
// profile update.
#include "providers/accounts.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using testing::TempDir;

std::vector<std::string> ids_of(const std::vector<Account>& list) {
  std::vector<std::string> ids;
  for (const Account& a : list) ids.push_back(a.id);
  return ids;
}

TEST(AccountStore, ReadsFilesByTheRules) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> ids;
  };
  const std::string ok = R"({"id":"claude-2","tool":"claude","added":5})";
  const Case cases[] = {
      {"empty", "", {}},
      {"bare array", "[]", {}},
      {"no list", R"({"other":[]})", {}},
      {"one", R"({"list":[)" + ok + "]}", {"claude-2"}},
      {"marks and spaces", "\xEF\xBB\xBF\xEF\xBB\xBF \n{\"list\":[" + ok + "]} \n", {"claude-2"}},
      {"other keys ignored", R"({"v":1,"list":[{"id":"codex-3","tool":"codex","x":[1]}]})",
       {"codex-3"}},
      {"unknown tool empties all",
       R"({"list":[)" + ok + R"(,{"id":"gemini-2","tool":"gemini"}]})", {}},
      {"bad ids dropped",
       R"({"list":[{"id":"claude-5","tool":"claude"},{"id":"claude-1","tool":"claude"},)"
       R"({"id":"claude-22","tool":"claude"},{"id":"claude","tool":"claude"},)"
       R"({"id":"Claude-2","tool":"claude"},{"id":"codex-3","tool":"claude"},)" +
           ok + "]}",
       {"claude-2"}},
      {"repeated id keeps the first",
       R"({"list":[)" + ok + R"(,{"id":"claude-2","tool":"claude","added":9}]})", {"claude-2"}},
      {"repeated key in a record", R"({"list":[{"id":"claude-2","id":"claude-3","tool":"claude"}]})",
       {}},
      {"repeated list", R"({"list":[],"list":[)" + ok + "]}", {}},
      {"added past the signed range", R"({"list":[{"id":"claude-2","tool":"claude","added":9223372036854775808}]})",
       {}},
      {"added a fraction", R"({"list":[{"id":"claude-2","tool":"claude","added":1.0}]})", {}},
      {"added a string", R"({"list":[{"id":"claude-2","tool":"claude","added":"1"}]})", {}},
      {"missing tool", R"({"list":[{"id":"claude-2"}]})", {}},
      {"text after the value", R"({"list":[]} x)", {}},
      {"not UTF-8", "{\"list\":[{\"id\":\"claude-2\",\"tool\":\"claude\",\"email\":\"\xff\"}]}", {}},
      {"positional", R"({"list":[["codex-2","codex",7,"a@b.c",null]]})", {"codex-2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids_of(parse_accounts(c.text)), c.ids) << c.name;
}

TEST(AccountStore, KeepsFieldsAndWritesThemInTheFixedOrder) {
  const auto list = parse_accounts(
      R"({"list":[{"plan":"max","email":"a@b.c","added":-3,"tool":"claude","id":"claude-2"},)"
      R"({"id":"codex-4","tool":"codex","email":null},["claude-3","claude",9223372036854775807]]})");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Account{"claude-2", CliTool::claude, -3, "a@b.c", "max"}));
  EXPECT_EQ(list[1], (Account{"codex-4", CliTool::codex, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(list[2].added, INT64_MAX);
  EXPECT_EQ(accounts_json(list),
            R"({"list":[{"id":"claude-2","tool":"claude","added":-3,"email":"a@b.c","plan":"max"},)"
            R"({"id":"codex-4","tool":"codex","added":0},)"
            R"({"id":"claude-3","tool":"claude","added":9223372036854775807}]})");
  EXPECT_EQ(accounts_json({}), R"({"list":[]})");
  EXPECT_EQ(accounts_json({{"claude-2", CliTool::claude, 1, "q\"\\\n\xc3\xa9", {}}}),
            "{\"list\":[{\"id\":\"claude-2\",\"tool\":\"claude\",\"added\":1,\"email\":"
            "\"q\\\"\\\\\\n\xc3\xa9\"}]}");
}

TEST(AccountStore, SavesIntoAMissingFolderAndLoadsItBack) {
  TempDir tmp("accounts");
  const auto data = tmp.path() / "a" / "b";
  EXPECT_TRUE(load_accounts(data).empty());
  const std::vector<Account> list = {{"codex-2", CliTool::codex, 12, "x@y.z", {}}};
  ASSERT_TRUE(save_accounts(data, list));
  EXPECT_EQ(load_accounts(data), list);
  EXPECT_EQ(read_file(data / "accounts.json"),
            R"({"list":[{"id":"codex-2","tool":"codex","added":12,"email":"x@y.z"}]})");

  // A data folder that cannot be made is the system's error.
  ASSERT_TRUE(write_file_atomic(tmp.path() / "file", "x"));
  auto failed = save_accounts(tmp.path() / "file" / "data", list);
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
}

TEST(AccountStore, IdsAndFolders) {
  for (const char* id : {"claude-2", "claude-3", "claude-4", "codex-2", "codex-3", "codex-4"})
    EXPECT_TRUE(is_valid_account_id(id)) << id;
  for (const char* id : {"claude-1", "claude-5", "claude-22", "claude", "Claude-2", "codex--2",
                         "gemini-2", "", "-2", "codex-2 "})
    EXPECT_FALSE(is_valid_account_id(id)) << id;
  EXPECT_EQ(parse_cli_tool("claude"), CliTool::claude);
  EXPECT_EQ(parse_cli_tool("codex"), CliTool::codex);
  EXPECT_EQ(parse_cli_tool("Claude"), std::nullopt);
  EXPECT_EQ(account_dir("/d", "claude-2"), std::filesystem::path("/d/accounts/claude-2"));
}

TEST(AccountStore, ProfileUpdateKeepsKnownValuesAndWritesOnlyChanges) {
  TempDir tmp("accounts");
  const auto& data = tmp.path();
  ASSERT_TRUE(save_accounts(data, {{"claude-2", CliTool::claude, 1, {}, "pro"},
                                   {"codex-2", CliTool::codex, 2, {}, {}}}));
  const auto file = data / "accounts.json";
  auto inode = [&] {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st.st_ino;
  };

  update_account_profile(data, "claude-2", "me@x.io", std::nullopt);
  auto list = load_accounts(data);
  EXPECT_EQ(list[0].email, "me@x.io");
  EXPECT_EQ(list[0].plan, "pro");

  // The same values again: the file is not replaced.
  const auto before = inode();
  update_account_profile(data, "claude-2", "me@x.io", "pro");
  update_account_profile(data, "claude-2", std::nullopt, std::nullopt);
  update_account_profile(data, "claude-9", "q@x.io", "max");
  EXPECT_EQ(inode(), before);

  update_account_profile(data, "codex-2", std::nullopt, "plus");
  list = load_accounts(data);
  EXPECT_EQ(list[1].plan, "plus");
  EXPECT_EQ(list[1].email, std::nullopt);
  EXPECT_EQ(list[0].email, "me@x.io");
}

}  // namespace
}  // namespace bv
