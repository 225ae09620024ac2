// The shell services the bridge relies on: the one-shot reply channel with its bounded
// wait, and the listing of subfolders.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "shell/folder_listing.hpp"
#include "shell/reply_channel.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace bv {
namespace {

TEST(ReplyChannel, ValueTimeoutAndDroppedSender) {
  {
    auto [tx, rx] = reply_channel<int>();
    std::thread t([tx = std::move(tx)]() mutable { tx.send(7); });
    EXPECT_EQ(wait_for_reply(rx, std::chrono::steady_clock::now() + 5s), 7);
    t.join();
  }
  {
    auto [tx, rx] = reply_channel<int>();
    auto got = wait_for_reply(rx, std::chrono::steady_clock::now() + 20ms);
    EXPECT_EQ(got.error(), "timed out");
    tx.send(3);  // the receiver stopped waiting; the value is dropped quietly
  }
  {
    auto [tx, rx] = reply_channel<std::string>();
    { auto gone = std::move(tx); }
    EXPECT_EQ(wait_for_reply(rx, std::chrono::steady_clock::now() + 5s).error(), "disconnected");
  }
}

TEST(FolderListing, FoldersAndLinksToFoldersOnly) {
  std::random_device rd;
  const fs::path dir = fs::temp_directory_path() / ("listing-" + std::to_string(rd()));
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "a");
  std::ofstream(dir / "file") << "x";
  fs::create_directory_symlink(dir / "a", dir / "link");
  fs::create_symlink(dir / "file", dir / "filelink");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::directory_iterator listing(dir);
  std::set<fs::path> found;
  while (auto sub = next_subfolder(listing, dir)) found.insert(*sub);
  EXPECT_EQ(found, (std::set<fs::path>{dir / "a", dir / "b", dir / "link"}));
  EXPECT_FALSE(next_subfolder(listing, dir));  // stays finished
  fs::remove_all(dir);
}

}  // namespace
}  // namespace bv
