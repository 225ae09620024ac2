#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"

using namespace bv;
namespace fs = std::filesystem;

namespace {
class Files : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }
  bv::testing::TempDir temp_{"bv-files"};
  const fs::path& dir_ = temp_.path();
};
}  // namespace

TEST_F(Files, ReadFallbacks) {
  EXPECT_FALSE(read_file(dir_ / "missing"));
  EXPECT_FALSE(read_file(dir_));  // a folder is not readable as a file
  EXPECT_EQ(read_file_or(dir_ / "missing", "dflt"), "dflt");
  std::ofstream(dir_ / "bad.json") << "{not json";
  EXPECT_EQ(read_json_file(dir_ / "bad.json", Json{{"d", 1}}), (Json{{"d", 1}}));
  EXPECT_EQ(read_json_file(dir_ / "missing.json", nullptr), nullptr);
}

TEST_F(Files, AtomicWriteReplacesWholeAndLeavesNoTemp) {
  const fs::path p = dir_ / "state.json";
  const std::string bytes("a\0b\nc", 5);
  ASSERT_TRUE(write_file_atomic(p, "old content that is longer"));
  ASSERT_TRUE(write_file_atomic(p, bytes));
  EXPECT_EQ(read_file(p), bytes);
  EXPECT_EQ(names(), std::vector<std::string>{"state.json"});
}

TEST_F(Files, AtomicWriteKeepsPermissionBits) {
  const fs::path p = dir_ / "private.json";
  ASSERT_TRUE(write_file_atomic(p, "1"));
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(p, "2"));
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, FailedWriteKeepsOldFileAndRemovesTemp) {
  const fs::path p = dir_ / "settings.json";
  ASSERT_TRUE(write_file_atomic(p, "{\"old\":true}"));

  // A file-size limit makes the write of the temporary file fail part way.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto result = write_file_atomic(p, std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(p), "{\"old\":true}");
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
}

TEST_F(Files, FailedRenameRemovesTemp) {
  fs::create_directories(dir_ / "taken" / "inner");  // a non-empty folder cannot be replaced
  auto result = write_file_atomic(dir_ / "taken", "x");
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("os error"), std::string::npos);
  EXPECT_EQ(names(), std::vector<std::string>{"taken"});
  EXPECT_TRUE(fs::is_directory(dir_ / "taken" / "inner"));

  auto missing = write_file_atomic(dir_ / "no" / "such" / "file", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(Files, ConcurrentWritersLeaveOneWholeFile) {
  const fs::path p = dir_ / "shared.json";
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) ASSERT_TRUE(write_file_atomic(p, std::string(5000, 'a' + t)));
    });
  for (auto& th : threads) th.join();
  auto text = read_file(p);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->size(), 5000u);
  EXPECT_EQ(text->find_first_not_of(text->front()), std::string::npos);
  EXPECT_EQ(names(), std::vector<std::string>{"shared.json"});
}

TEST_F(Files, JsonFileIsCompactWithAscendingKeys) {
  const fs::path p = dir_ / "a.json";
  ASSERT_TRUE(write_json_file(p, Json{{"b", 1}, {"a", {{"z", 0.5}, {"c", "x"}}}}));
  EXPECT_EQ(read_file(p), R"({"a":{"c":"x","z":0.5},"b":1})");
  EXPECT_EQ(read_json_file(p, nullptr)["b"], 1);
}

TEST_F(Files, AppendAddsToTheEnd) {
  const fs::path p = dir_ / "poll.log";
  ASSERT_TRUE(append_file(p, "1 one\n"));
  ASSERT_TRUE(append_file(p, "2 two\n"));
  EXPECT_EQ(read_file(p), "1 one\n2 two\n");
  auto missing = append_file(dir_ / "nofolder" / "x.log", "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

TEST_F(Files, EnsureDir) {
  EXPECT_TRUE(ensure_dir(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
  EXPECT_TRUE(ensure_dir(dir_ / "a"));  // existing folder
  ASSERT_TRUE(write_file_atomic(dir_ / "file", "x"));
  EXPECT_FALSE(ensure_dir(dir_ / "file"));
  EXPECT_FALSE(ensure_dir(dir_ / "file" / "sub"));
  EXPECT_FALSE(ensure_dir(""));
}
