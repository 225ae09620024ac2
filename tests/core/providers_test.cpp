// Provider table lookups, key text rules, and tool detection against a temporary home and PATH.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/detect.hpp"
#include "core/key_cache.hpp"
#include "core/keyed.hpp"
#include "core/keystore.hpp"
#include "core/providers.hpp"
#include "tests/support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace bv;

namespace {

// Matching is exact: "M", "manus " with its trailing space and the cut-off "claud" find no row,
// while an id and its alias, such as "manus" and "m", lead to the same one.
TEST(ProviderTable, FindsRowsByIdThenAlias) {
  struct Case {
    std::string name;
    int slot;  // -1: none
  } cases[] = {
      {"m", 0},          {"manus", 0},      {"a", 1},         {"x", 2},
      {"codex", 2},      {"c", 3},          {"g", 4},         {"openrouter", 5},
      {"anthropic", 10}, {"copilot", 11},   {"jetbrains", 13}, {"M", -1},
      {"", -1},          {"manus ", -1},    {"claud", -1},    {"openai-admin", -1},
  };
  for (const auto& c : cases) {
    const ProviderInfo* row = provider_by_id(c.name);
    if (c.slot < 0) {
      EXPECT_EQ(row, nullptr) << c.name;
    } else {
      ASSERT_NE(row, nullptr) << c.name;
      EXPECT_EQ(row->index, c.slot) << c.name;
      // Comparing addresses shows that the lookup hands back the table's own row, not a copy. With
      // the check before it, this also fixes that a row's index is its position in the table.
      EXPECT_EQ(row, &provider_table()[c.slot]) << c.name;
    }
  }
}

// Walks the whole table, so a new row is checked without touching this test. A user_key row other
// than manus must have a keyed source that agrees with it, and the remaining rows must have none.
TEST(ProviderTable, KeyedRowsAgreeWithKeyedSourcesAndItems) {
  for (const ProviderInfo& row : provider_table()) {
    const KeyedSource* keyed = keyed_source_for_slot(row.index);
    // manus is singled out by id and must have no keyed source. Its key has an item of its own,
    // kManusKeyItem, which the cache test at the end reads.
    if (row.kind != ProviderKind::user_key || row.id == "manus") {
      EXPECT_EQ(keyed, nullptr) << row.id;
      continue;
    }
    ASSERT_NE(keyed, nullptr) << row.id;
    EXPECT_EQ(keyed->id, row.alias);
    EXPECT_EQ(keyed->key_item->name, keyed->name);
    // cache_slot must be the item's own position in kKeyItems. Comparing addresses catches both a
    // wrong slot number and a source that points at some other item of the same name.
    EXPECT_EQ(&kKeyItems[keyed->key_item->cache_slot], keyed->key_item);
    // This has to stop the test when it fails, because the next line reads links[0].
    ASSERT_FALSE(row.links.empty());
    EXPECT_TRUE(row.links[0].key.starts_with(row.id)) << row.id;
  }
  // Rows read on their own paths carry no schedule.
  for (std::string_view id : {"antigravity", "codex", "claude"})
    EXPECT_FALSE(provider_by_id(id)->schedule.has_value()) << id;
  EXPECT_EQ(provider_by_id("kiro")->schedule->backoff_ms.size(), 1u);
}

// A key is valid UTF-8 of 1 to 512 characters in these rows, with no white space or control
// characters anywhere, not even at the end: "key\n" is refused, not trimmed.
TEST(KeyText, ValidityRule) {
  struct Case {
    // Some literals below are split, as in "\xA0" "b", because b is a hex digit and would
    // otherwise be read as part of the escape. The row with a zero byte passes its length of 3,
    // since a plain literal would end at that byte.
    std::string text;
    bool valid;
  } cases[] = {
      {"sk-abc123", true},
      {"", false},
      {std::string(512, 'k'), true},
      {std::string(513, 'k'), false},
      {"ключ-ü", true},
      {"a b", false},
      {"a\tb", false},
      {"key\n", false},
      {"a\xC2\xA0" "b", false},          // no-break space
      {"a\xE2\x80\xAF" "b", false},      // narrow no-break space
      {"a\xE3\x80\x80" "b", false},      // ideographic space
      {"a\xC2\x85" "b", false},          // next line
      {"a\x7F" "b", false},
      {"a\xC2\x9F" "b", false},          // C1 control
      {std::string("a\0b", 3), false},
      {"a\xE2\x80\x8B" "b", true},       // zero-width space is not white space
      {"\xFF\xFE", false},               // not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(key_text_valid(c.text), c.valid) << c.text;
}

// Up to eight characters nothing of the key is shown, and from nine on the last four are. So
// "12345678" gives bullets alone, while "123456789" gives bullets and "6789".
TEST(KeyText, MaskKeepsLastFourCharactersOfLongKeys) {
  // The mask has four bullets whatever the key's length, so the masked text does not tell how long
  // the key is.
  const std::string bullets = "\u2022\u2022\u2022\u2022";
  struct Case {
    std::string key, masked;
  } cases[] = {
      {"", bullets},
      {"12345678", bullets},
      {"123456789", bullets + "6789"},
      {"sk-or-v1-abcdefWXYZ", bullets + "WXYZ"},
      {"ääääääääö", bullets + "äääö"},  // characters, not bytes
      {"äääääää", bullets},             // 14 bytes, 7 characters
  };
  for (const auto& c : cases) EXPECT_EQ(mask_key(c.key), c.masked) << c.key;
}

// The added word goes in after the first "Brimvane" wherever that stands, and a second one is left
// alone. Names without it pass through unchanged. The cache test below stores its keys under names
// of the resulting form.
TEST(KeyItems, ServiceNameGainsTheApplicationNameOnce) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Brimvane Manus", "Brimvane Zorovoz Manus"},
      {"Brimvane GitHub", "Brimvane Zorovoz GitHub"},
      {"Brimvane Brimvane", "Brimvane Zorovoz Brimvane"},
      {"My Brimvane", "My Brimvane Zorovoz"},
      {"Other", "Other"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(app_service_name(c.in), c.out) << c.in;
}

// Outer white space is trimmed first. What is left must be 1 to 64 ASCII letters, digits, dots,
// underscores or hyphens; otherwise the result is nullopt, so a blank setting and a malformed one
// look the same to the caller.
TEST(GithubClientId, SettingRule) {
  struct Case {
    std::string setting;
    std::optional<std::string> id;
  } cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"Iv1.ab_CD-09", "Iv1.ab_CD-09"},
      {"  Iv1.abc \n", "Iv1.abc"},
      {std::string(64, 'a'), std::string(64, 'a')},
      {std::string(65, 'a'), std::nullopt},
      {"abc def", std::nullopt},
      {"abc/def", std::nullopt},
      {"ab\xC3\xA9", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(checked_client_id(c.setting), c.id) << c.setting;
}

// A temporary HOME, PATH and XDG_CONFIG_HOME; the old values come back afterwards.
class Detection : public ::testing::Test {
 protected:
  // The old environment is saved before anything is changed. Each test then starts with an empty
  // home, none of the machine's own PATH folders, and a fresh key store with an empty cache.
  void SetUp() override {
    for (const char* name : {"HOME", "USERPROFILE", "PATH", "XDG_CONFIG_HOME"}) {
      const char* value = getenv(name);
      // nullopt records that the variable was not set at all, which differs from set but empty.
      // TearDown needs the difference to choose between setenv and unsetenv.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    home_ = root_ / "home";
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("USERPROFILE");
    unsetenv("XDG_CONFIG_HOME");
    setenv("PATH", "", 1);
    cwd_ = fs::current_path();
    previous_store_ = set_current_keystore(store_);
    reset_key_cache_for_tests();
  }

  void TearDown() override {
    // This comes first because a test may have moved into a folder under temp_, and temp_ is
    // destroyed with the fixture right after TearDown.
    fs::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    set_current_keystore(previous_store_);
    // The cache is cleared again here so that keys read from this test's store do not count in a
    // later test.
    reset_key_cache_for_tests();
  }

  // A small executable script; folders on the way are made.
  fs::path tool(const fs::path& path) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before its permissions are set.
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  fs::path dir(const fs::path& path) {
    fs::create_directories(path);
    return path;
  }

  // Joins the pieces with colons and keeps empty ones: {a, "", b} becomes "a::b", and an empty
  // last piece leaves a trailing colon. The empty-piece test depends on this.
  void set_path(const std::vector<std::string>& pieces) {
    std::string value;
    for (std::size_t i = 0; i < pieces.size(); ++i) value += (i ? ":" : "") + pieces[i];
    setenv("PATH", value.c_str(), 1);
  }

  bv::testing::TempDir temp_{"bv-detect"};
  // A reference into temp_, so temp_ must stay declared above it; members are initialised in the
  // order of declaration.
  const fs::path& root_ = temp_.path();
  fs::path home_, cwd_;
  std::map<std::string, std::optional<std::string>> saved_;
  // The fixture keeps its own pointer to the store it installs, so a test can fill the store and
  // count the calls made to it.
  std::shared_ptr<MemoryKeystore> store_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_store_;
};

// Starts with copies in three places and removes them from the top down, so each check shows which
// place comes next: ~/.grok/bin, then ~/.local/bin, then the PATH folders in order.
TEST_F(Detection, EarlierPlaceWins) {
  const fs::path grok_home = tool(home_ / ".grok/bin/grok");
  const fs::path grok_local = tool(home_ / ".local/bin/grok");
  const fs::path path_a = dir(root_ / "a"), path_b = dir(root_ / "b");
  const fs::path grok_b = tool(path_b / "grok");
  set_path({path_a, path_b});

  EXPECT_EQ(grok_cli_path(), grok_home);
  fs::remove(grok_home);
  EXPECT_EQ(grok_cli_path(), grok_local);
  fs::remove(grok_local);
  EXPECT_EQ(grok_cli_path(), grok_b);
  // Until now the first PATH folder was empty and the search had to pass on to the second. With a
  // copy in both, the first one wins.
  const fs::path grok_a = tool(path_a / "grok");
  EXPECT_EQ(grok_cli_path(), grok_a);
  fs::remove(grok_a);
  fs::remove(grok_b);
  EXPECT_EQ(grok_cli_path(), std::nullopt);
}

TEST_F(Detection, CandidatesNeedOnlyExistButPathNeedsARegularFile) {
  // A folder at a candidate place counts; a folder on PATH does not.
  dir(home_ / ".local/bin/kiro-cli");
  EXPECT_EQ(kiro_cli_path(), home_ / ".local/bin/kiro-cli");

  const fs::path path_a = dir(root_ / "a"), path_b = dir(root_ / "b");
  // A folder with the tool's name sits in the first PATH piece, so the lookup must skip it and go
  // on to the real file in the second.
  dir(path_a / "agy");
  const fs::path agy = tool(path_b / "agy");
  set_path({path_a, path_b});
  EXPECT_EQ(find_agy_cli(), agy);

  // A broken link at a candidate place is not found.
  fs::create_directories(home_ / ".gemini/bin");
  fs::create_symlink(root_ / "nowhere", home_ / ".gemini/bin/agy");
  // Getting the PATH copy again shows that the broken link neither wins nor ends the search.
  EXPECT_EQ(find_agy_cli(), agy);
}

TEST_F(Detection, EmptyPathPieceIsTheCurrentFolderInItsPlace) {
  const fs::path path_a = dir(root_ / "a"), path_b = dir(root_ / "b"), here = dir(root_ / "here");
  tool(path_b / "gh");
  const fs::path gh_here = tool(here / "gh");
  fs::current_path(here);
  // The empty piece stands between the two folders, so the copy in the current folder beats the
  // one in b. With the empty piece last, further down, b wins instead.
  set_path({path_a, "", path_b});
  EXPECT_EQ(gh_cli_path(), gh_here);
  set_path({path_a, path_b, ""});
  EXPECT_EQ(gh_cli_path(), path_b / "gh");
  // The current folder still holds gh, so this shows that an unset PATH is not treated like an
  // empty piece: it offers no places to look.
  unsetenv("PATH");
  EXPECT_EQ(gh_cli_path(), std::nullopt);
}

TEST_F(Detection, ClaudeIsNotLookedUpOnPath) {
  const fs::path bin = dir(root_ / "bin");
  tool(bin / "claude");
  set_path({bin});
  EXPECT_EQ(claude_cli_path(), std::nullopt);
  tool(home_ / ".claude/local/claude");
  EXPECT_EQ(claude_cli_path(), home_ / ".claude/local/claude");
  // The copy under ~/.claude/local is still there, so this result means that ~/.local/bin ranks
  // above it.
  tool(home_ / ".local/bin/claude");
  EXPECT_EQ(claude_cli_path(), home_ / ".local/bin/claude");
}

TEST_F(Detection, ClaudeDesktopCopyTakesTheHighestVersion) {
  const fs::path copies = home_ / ".config/Claude/claude-code";
  tool(copies / "2.1.9/app/claude");
  // Version parts compare as numbers: 10 is greater than 9, although "2.1.10" sorts before "2.1.9"
  // as text.
  const fs::path newest = tool(copies / "2.1.10/app/claude");
  dir(copies / "3.0.0/app");  // no tool inside
  EXPECT_EQ(claude_cli_path(), newest);

  // XDG_CONFIG_HOME moves the folder; "beta" and "0" both read as [0], the later listed wins.
  const fs::path config = dir(root_ / "config");
  // The copies under ~/.config stay in place. Since a folder that reads as [0] is now returned
  // instead of 2.1.10, the variable replaces the default folder and does not add to it.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const fs::path other = config / "Claude/claude-code";
  tool(other / "beta/x/claude");
  tool(other / "0/x/claude");
  fs::path last_listed;
  // The order of a directory listing is not specified, so the test takes it from the same folder
  // at run time instead of assuming one.
  for (const auto& entry : fs::directory_iterator(other)) last_listed = entry.path() / "x/claude";
  EXPECT_EQ(claude_cli_path(), last_listed);
  // A leading plus is accepted as part of the number, so "+1" reads as 1 and beats both entries
  // that read as 0.
  tool(other / "+1/x/claude");
  EXPECT_EQ(claude_cli_path(), other / "+1/x/claude");
}

TEST_F(Detection, JetbrainsTakesTheNewestQuotaFileAndTheFirstListedOnATie) {
  const fs::path jetbrains = home_ / ".config/JetBrains";
  EXPECT_EQ(jetbrains_quota_file(), std::nullopt);
  // One shared time makes a true tie; files written one after another could otherwise differ
  // slightly.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::vector<fs::path> files;
  for (const char* ide : {"IdeaIC2024.1", "PyCharm2024.2", "GoLand2024.3"}) {
    // tool() serves here only to create the file. Its content is a shell script, and it is found
    // all the same, so the lookup goes by place and time.
    files.push_back(tool(jetbrains / ide / "options/AIAssistantQuotaManager2.xml"));
    fs::last_write_time(files.back(), when);
  }
  fs::path first_listed;
  for (const auto& entry : fs::directory_iterator(jetbrains)) {
    first_listed = entry.path() / "options/AIAssistantQuotaManager2.xml";
    break;
  }
  EXPECT_EQ(jetbrains_quota_file(), first_listed);
  fs::last_write_time(files[1], when + std::chrono::seconds(1));
  EXPECT_EQ(jetbrains_quota_file(), files[1]);

  setenv("HOME", "", 1);  // no home and no XDG_CONFIG_HOME: nothing to look in
  EXPECT_EQ(jetbrains_quota_file(), std::nullopt);
}

TEST_F(Detection, CodexTrustsTheKeptPathWhileItIsAFile) {
  EXPECT_FALSE(codex_installed());
  // This folder is neither on PATH nor under the home, so only the kept path can make the next
  // check true.
  const fs::path kept = tool(root_ / "elsewhere/codex");
  keep_codex_path(kept);
  EXPECT_TRUE(codex_installed());
  // Once the file is gone the kept path counts for nothing, and detection depends on the usual
  // places again, as the copy under ~/.local/bin then shows.
  fs::remove(kept);
  EXPECT_FALSE(codex_installed());
  tool(home_ / ".local/bin/codex");
  EXPECT_TRUE(codex_installed());
}

TEST_F(Detection, AntigravityByFolderOrByItsTool) {
  EXPECT_FALSE(antigravity_installed());
  dir(home_ / ".gemini/antigravity");
  EXPECT_TRUE(antigravity_installed());
  // Removes the first sign completely, so the last check can pass only through agy on PATH.
  fs::remove_all(home_ / ".gemini");
  const fs::path bin = dir(root_ / "bin");
  tool(bin / "agy");
  set_path({bin});
  EXPECT_TRUE(antigravity_installed());
}

TEST_F(Detection, KeysCountOnlyOnceReadIntoTheCache) {
  ASSERT_TRUE(store_->write("Brimvane Zorovoz Manus", "api-key", "manus-key"));
  ASSERT_TRUE(store_->write("Brimvane Zorovoz Kimi", "api-key", "kimi-key"));
  ASSERT_TRUE(store_->write("Brimvane Zorovoz GitHub", "copilot-token", "{\"token\":\"t\"}"));

  const int slot_manus = provider_by_id("manus")->index, slot_kimi = provider_by_id("kimi")->index;
  const int slot_copilot = provider_by_id("copilot")->index;

  ProviderFlags flags = detect_providers();
  EXPECT_FALSE(flags[slot_manus]);
  EXPECT_FALSE(flags[slot_kimi]);
  // The three writes above are the only calls so far. A count still at 3 after detection means
  // that it looked at the cache alone.
  EXPECT_EQ(store_->calls(), 3) << "detection must not ask the key store";

  EXPECT_TRUE(keystore_read_cached(kManusKeyItem));
  // Entry 3 is the Kimi item: reading it into the cache is what turns the slot_kimi flag on below.
  EXPECT_TRUE(keystore_read_cached(kKeyItems[3]));
  EXPECT_TRUE(keystore_read_cached(kGithubTokenItem));
  flags = detect_providers();
  EXPECT_TRUE(flags[slot_manus]);
  EXPECT_TRUE(flags[slot_kimi]);
  EXPECT_FALSE(flags[provider_by_id("deepseek")->index]);
  // This build has no GitHub client id, so a stored token alone never detects copilot.
  ASSERT_FALSE(github_client_id().has_value());
  EXPECT_FALSE(flags[slot_copilot]);
  EXPECT_EQ(detected_providers(), flags);

  const fs::path bin = dir(root_ / "bin");
  tool(bin / "gh");
  tool(home_ / ".local/bin/kiro-cli");
  set_path({bin});
  // Only the two tools are new since the last run, so they alone account for copilot, found
  // through gh on PATH, and kiro.
  flags = detect_providers();
  EXPECT_TRUE(flags[slot_copilot]);
  EXPECT_TRUE(flags[provider_by_id("kiro")->index]);
}

}  // namespace
