// The embedded asset table: exact lookup, files stored once, the pages' script
// hashes and policy, and a table that is made again when a front-end file changes.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "config/content_policy.hpp"
#include "config/embedded_assets.hpp"
#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv::test {
// Defined in another source file. The extern is needed because a const at namespace scope is
// otherwise private to its own file.
extern const AssetTable kFixtureAssets;
}

namespace bv {
namespace {

namespace fs = std::filesystem;

// The single quotes belong to the value, as a policy source needs them. The length is 53: 8 for
// the opening quote and "sha256-", 44 of base64, 1 closing quote.
constexpr std::string_view kHelloHash = "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='";

// Splits at commas and puts a slash before each name: "a.js,b.css" gives "/a.js" and "/b.css". An
// empty list gives an empty set, and a comma at the end adds nothing.
std::set<std::string> listed(std::string_view list) {
  std::set<std::string> out;
  while (!list.empty()) {
    std::size_t semi = list.find(',');
    out.insert("/" + std::string(list.substr(0, semi)));
    // At the last item the rest becomes empty, which ends the loop.
    list = semi == std::string_view::npos ? "" : list.substr(semi + 1);
  }
  return out;
}

// The table holds the front end as in the source tree and the parrot world as generated.
TEST(AssetTable, HoldsEveryListedFrontendFileAsOnDisk) {
  const std::set<std::string> frontend = listed(BV_FRONTEND_FILES);
  const std::set<std::string> world = listed(BV_WORLD_PACK_FILES);
  std::set<std::string> seen;
  for (StoredAsset asset : kEmbeddedAssets) {
    SCOPED_TRACE(std::string(asset.path));
    seen.insert(std::string(asset.path));
    auto bytes = kEmbeddedAssets.get(asset.path);
    ASSERT_TRUE(bytes);
    // World files are generated during the build, so they are compared with the pack folder; all
    // others are compared with the source tree.
    const fs::path from = world.contains(std::string(asset.path)) ? fs::path(BV_WORLD_PACK_DIR) : fs::path(BV_SOURCE_DIR "/frontend");
    // The leading slash has to go: joining a folder with an absolute path would discard the
    // folder.
    EXPECT_EQ(*bytes, read_file(from / asset.path.substr(1)).value());
  }
  std::set<std::string> expected = frontend;
  expected.insert(world.begin(), world.end());
  // Comparing whole sets catches both a listed file that is not embedded and an embedded file that
  // nobody listed.
  EXPECT_EQ(seen, expected);
  // Named outright, because the set comparison would also pass if a page were missing from the
  // list itself.
  EXPECT_TRUE(seen.contains("/index.html") && seen.contains("/strip.html") && seen.contains("/bridge.js"));
  EXPECT_TRUE(seen.contains("/worlds/revazeru-maailm/manifest.json"));
}

// Nothing is folded, normalised or completed: letter case, a doubled slash, a "./" and a bare "/"
// all miss.
TEST(AssetTable, LookupIsExact) {
  struct Case {
    std::string_view path;
    bool found;
  };
  const Case cases[] = {
      {"/index.html", true},  {"index.html", false},   {"/Index.html", false},
      {"/INDEX.HTML", false}, {"/index.html/", false}, {"//index.html", false},
      {"/./index.html", false}, {"/index.htm", false}, {"/", false},
      {"", false},            {"/missing.js", false},  {"/strip.html", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(kEmbeddedAssets.get(c.path).has_value(), c.found);
    // Both ways in must agree on what is held.
    EXPECT_EQ(kEmbeddedAssets.lookup(c.path).has_value(), c.found);
  }
}

TEST(AssetTable, ServesMediaTypesByExtension) {
  struct Case {
    std::string_view path;
    std::string_view type;
  };
  // Only the name is looked at, so these paths need not be in the table. The last case has its dot
  // in a folder name, which must not count as an extension.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/bridge.js", "text/javascript"},
      {"/app.css", "text/css"},
      {"/worlds/w/manifest.json", "application/json"},
      {"/worlds/w/p-tants-a.mov", "video/quicktime"},
      {"/worlds-sounds/isane/sitSleep.m4a", "audio/mp4"},
      {"/worlds/w/backdrop.webp", "image/webp"},
      {"/worlds.d/noextension", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_of(c.path), c.type) << c.path;
  EXPECT_EQ(kEmbeddedAssets.lookup("/bridge.js")->mime_type, "text/javascript");
}

TEST(AssetTable, PagesCarryNoHashesOfTheirOwn) {
  // No page holds an inline script: every path gets the shell's two hashes and no more.
  const auto global = kEmbeddedAssets.script_hashes("/no-page");
  // A path that is not held shows what every page gets at least; the pages below must match it
  // exactly.
  ASSERT_EQ(global.size(), 2u);
  for (std::string_view path : {"/index.html", "/strip.html", "/main.js"}) {
    EXPECT_EQ(kEmbeddedAssets.script_hashes(path), global) << path;
    EXPECT_EQ(kEmbeddedAssets.csp(path), kEmbeddedAssets.csp("/no-page")) << path;
  }
}

TEST(AssetTable, IdenticalFilesShareOneStream) {
  const AssetTable& t = test::kFixtureAssets;
  EXPECT_EQ(t.size(), 5u);
  EXPECT_EQ(t.stream_count(), 4u);  // the two same.txt are stored once
  const AssetEntry* a = t.find("/a/same.txt");
  const AssetEntry* b = t.find("/b/same.txt");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->stream, b->stream);
  // A different text must have its own stream, or the sharing above would prove nothing.
  EXPECT_NE(t.find("/b/other.txt")->stream, a->stream);
  EXPECT_EQ(t.get("/a/same.txt"), "the same bytes in two folders\n");
  EXPECT_EQ(t.get("/b/same.txt"), t.get("/a/same.txt"));
  EXPECT_EQ(t.get("/empty.txt"), std::string());  // present, and empty
}

TEST(AssetTable, GlobalHashesComeFirstForEveryPath) {
  const AssetTable& t = test::kFixtureAssets;
  // The last path is not in the table and still gets the global hash.
  for (std::string_view path : {"/page.html", "/b/other.txt", "/not-held"}) {
    auto hashes = t.script_hashes(path);
    ASSERT_EQ(hashes.size(), 1u) << path;
    EXPECT_EQ(hashes[0], kHelloHash);
    EXPECT_EQ(hashes[0].size(), 53u);
  }
  // The script rule is appended to the fixed policy, so a change to that policy's text needs no
  // change here.
  EXPECT_EQ(t.csp("/page.html"), std::string(kContentSecurityPolicy) + "; script-src 'self' " +
                                     std::string(kHelloHash));
}

TEST(AssetTable, BrokenStreamGivesNone) {
  // Each stream records its unpacked size, and a stream that unpacks to another size is refused.
  // The explicit length 6 is needed because the bytes contain a zero, which would otherwise end
  // the text early.
  constexpr AssetStream streams[] = {
      {"not brotli at all", 5},
      {std::string_view("\x8f\x00\x80\x68\x69\x03", 6), 1},  // "hi", recorded as one byte
      {std::string_view("\x8f\x00\x80\x68\x69\x03", 6), 2},
  };
  // The number is an index into the streams, so "/hi" uses the last one and "/short" the one with
  // the wrong size.
  constexpr AssetEntry entries[] = {{"/bad", 0}, {"/hi", 2}, {"/short", 1}};
  AssetTable t(entries, streams, {}, {});
  EXPECT_EQ(t.get("/hi"), "hi");
  EXPECT_FALSE(t.get("/bad"));
  EXPECT_FALSE(t.get("/short"));
  EXPECT_FALSE(t.lookup("/bad"));
}

// A separate project that embeds one file with the real generator and its CMake
// function: after the file changes, a build makes the table again.
struct RunResult {
  int status;
  std::string output;
};

// Runs the command through the shell with its error output mixed in, and reads to the end before
// closing, so the child cannot stall on a full pipe. If the pipe cannot be opened, the status
// stays -1.
RunResult run(const std::string& command) {
  RunResult r{-1, ""};
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // This is the raw wait status and not the exit code, so callers compare it only with zero.
  r.status = pclose(p);
  return r;
}

// Keeps spaces and most special characters from the shell; the path itself must not contain a
// single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(AssetTable, ChangedFrontendFileRebuildsTheTable) {
  const bv::testing::TempDir temp("bv-assets");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "front");
  ASSERT_TRUE(write_file_atomic(dir / "front/a.txt", "first"));
  // The probe prints the stored bytes and nothing else, so its output can be compared directly. It
  // exits with 3 when the path is not held.
  ASSERT_TRUE(write_file_atomic(dir / "probe.cpp", R"(
#include <cstdio>
#include "config/asset_table.hpp"
namespace probe { extern const bv::AssetTable kAssets; }
int main(int, char** argv) {
  auto bytes = probe::kAssets.get(argv[1]);
  if (!bytes) return 3;
  std::fwrite(bytes->data(), 1, bytes->size(), stdout);
}
)"));
  std::string src = BV_SOURCE_DIR;
  // The generator's path is joined in as an adjacent literal, so its macro must be a string
  // literal; the source folder goes in through the std::string.
  ASSERT_TRUE(write_file_atomic(dir / "CMakeLists.txt", R"(
cmake_minimum_required(VERSION 3.25)
project(embed_probe CXX)
set(CMAKE_CXX_STANDARD 23)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
include()" + src + R"(/tools/assets/embed.cmake)
bv_embed_assets(probe_assets SYMBOL probe::kAssets ROOT ${CMAKE_SOURCE_DIR}/front
  FILES a.txt GENERATOR )" BV_ASSET_GEN R"()
add_executable(probe probe.cpp )" + src + "/config/asset_table.cpp " + src + R"(/config/content_policy.cpp)
target_include_directories(probe PRIVATE )" + src + " " + src + R"(/src)
target_link_libraries(probe PRIVATE probe_assets PkgConfig::BROTLIDEC)
)"));

  fs::path build = dir / "build";
  std::string cmake = quoted(BV_CMAKE);
  // Ninja is named explicitly because the check for an idle build looks for Ninja's own words.
  RunResult configure = run(cmake + " -S " + quoted(dir) + " -B " + quoted(build) + " -G Ninja");
  ASSERT_EQ(configure.status, 0) << configure.output;
  std::string make = cmake + " --build " + quoted(build);
  std::string probe = quoted(build / "probe") + " /a.txt";

  RunResult first = run(make);
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(run(probe).output, "first");
  // An unchanged tree must build nothing. Otherwise the rebuild below could happen without the
  // changed file being the cause.
  EXPECT_NE(run(make).output.find("no work to do"), std::string::npos);  // nothing changed

  ASSERT_TRUE(write_file_atomic(dir / "front/a.txt", "second, and longer"));
  RunResult second = run(make);
  ASSERT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("Embedding 1 front-end files"), std::string::npos) << second.output;
  EXPECT_EQ(run(probe).output, "second, and longer");
}

TEST(AssetTable, GeneratorRefusesPathsOutsideTheFolder) {
  const bv::testing::TempDir temp("bv-assets");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "front/sub");
  ASSERT_TRUE(write_file_atomic(dir / "front/a.txt", "a"));
  ASSERT_TRUE(write_file_atomic(dir / "secret.txt", "not for the table"));
  // "sub/../a.txt" and "./a.txt" lead to a file that exists, so it is the form of the path that is
  // refused. The last case is split by the shell into two arguments and tests a file named twice.
  const std::string_view cases[] = {
      "../secret.txt", "sub/../a.txt", "/a.txt", "sub//a.txt", "./a.txt", "sub/", "missing.txt",
      "a.txt a.txt",
  };
  std::string base = quoted(BV_ASSET_GEN) + " --root " + quoted(dir / "front") +
                     " --symbol t::kT --out-cpp " + quoted(dir / "t.cpp") + " --out-bin " +
                     quoted(dir / "t.bin") + " ";
  for (std::string_view files : cases) {
    RunResult r = run(base + std::string(files));
    EXPECT_NE(r.status, 0) << files;
    EXPECT_NE(r.output.find("bv_asset_gen: "), std::string::npos) << r.output;
    // A refusal must leave no source file behind, which also holds for the cases before it, since
    // they share one output path.
    EXPECT_FALSE(fs::exists(dir / "t.cpp")) << files;
  }
  // The same command with a good name succeeds, so the refusals above come from the names and not
  // from the other arguments.
  EXPECT_EQ(run(base + "a.txt").status, 0);
  EXPECT_TRUE(fs::exists(dir / "t.cpp"));
}

}  // namespace
}  // namespace bv
