// Cache files and aged readings: the future-dated rule at its edge, files that are not
// what they should be, replacement on write, slot ages, and remembered background errors.
#include "refresh/cache_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "refresh/result_table.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;
// Stamps are in milliseconds and ages in whole seconds. This value is a multiple of 1000, so the
// offset added in a case alone decides how its age is rounded.
constexpr int64_t kNow = 1'767'225'600'000;

class CacheFileTest : public ::testing::Test {
 protected:
  // The result table and the remembered background errors live outside the fixture, so a slot or
  // an error from one test would otherwise show up in the next.
  void SetUp() override {
    reset_result_table_for_tests();
    reset_background_errors_for_tests();
  }
  fs::path file() const { return root_ / source_cache_name("codex"); }

  bv::testing::TempDir temp_{"cache-file-test"};
  // Refers into temp_, which must stay declared above it because members are initialised in
  // declaration order.
  const fs::path& root_ = temp_.path();
};

// Passing no reading turns write_source_cache into a read of the file, so each case writes raw
// text first and then looks at what comes back. Reading and age are judged separately: a bad "at"
// costs only the age, and missing data costs only the reading.
TEST_F(CacheFileTest, ReadingBackAFile) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<Json> reading;
    // Seconds, negative for a file stamped ahead of now: 1500 ms ahead gives -1, not -2.
    std::optional<int64_t> age;
  } cases[] = {
      {"60 s ahead is still used", fmt::format(R"({{"at":{},"data":{{"v":1}}}})", kNow + 60000),
       Json{{"v", 1}}, -60},
      {"one ms more is ignored", fmt::format(R"({{"at":{},"data":{{"v":1}}}})", kNow + 60001),
       std::nullopt, std::nullopt},
      {"ages truncate toward zero", fmt::format(R"({{"at":{},"data":2}})", kNow + 1500), Json(2), -1},
      {"an hour old", fmt::format(R"({{"at":{},"data":2}})", kNow - 3'600'999), Json(2), 3600},
      {"at as a fraction: data, no age", R"({"at":1.7e12,"data":{"v":1}})", Json{{"v", 1}}, std::nullopt},
      {"at as text: data, no age", R"({"at":"1","data":[1]})", Json::array({1}), std::nullopt},
      {"at beyond 2^63-1: data, no age", R"({"at":18446744073709551615,"data":3})", Json(3), std::nullopt},
      {"without data: only the age", fmt::format(R"({{"at":{}}})", kNow - 5000), std::nullopt, 5},
      {"an array", "[1,2]", std::nullopt, std::nullopt},
      {"not JSON", "{\"at\":", std::nullopt, std::nullopt},
      {"not UTF-8", "{\"at\":1,\"data\":\"\xff\"}", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Every case overwrites the same path, so nothing from the case before can leak into the
    // result.
    ASSERT_TRUE(write_file_atomic(file(), c.text));
    const CachedReading got = write_source_cache(file(), std::nullopt, kNow);
    EXPECT_EQ(got.reading, c.reading) << c.name;
    EXPECT_EQ(got.age, c.age) << c.name;
  }
  fs::remove(file());
  EXPECT_FALSE(write_source_cache(file(), std::nullopt, kNow).reading) << "missing file";
}

TEST_F(CacheFileTest, WritingAlwaysReplacesTheFile) {
  // A stamp 999999 ms ahead is past the 60 s limit for reading back. It must not stop a new
  // reading from replacing the file either.
  ASSERT_TRUE(write_file_atomic(file(), fmt::format(R"({{"at":{},"data":"newer"}})", kNow + 999999)));
  const Json reading{{"rateLimits", {{"primary", {{"usedPercent", 12.5}}}}}};
  const CachedReading got = write_source_cache(file(), reading, kNow);
  EXPECT_EQ(got.reading, reading);
  // A reading handed in by the caller is current and gets no age; only one taken from the file has
  // an age.
  EXPECT_FALSE(got.age);
  // Compares the whole text, which pins the compact form and the order of "at" before "data".
  EXPECT_EQ(read_file(file()).value_or(""),
            fmt::format(R"({{"at":{},"data":{{"rateLimits":{{"primary":{{"usedPercent":12.5}}}}}}}})", kNow));
  // The age of 2 after 2000 ms shows that the stored stamp was the time passed to the write.
  EXPECT_EQ(write_source_cache(file(), std::nullopt, kNow + 2000).age, 2);
}

TEST_F(CacheFileTest, AFailedWriteStillGivesTheReading) {
  // "plain" is a regular file, so nothing can be created beneath it and the write has to fail.
  ASSERT_TRUE(write_file_atomic(root_ / "plain", "x"));
  const CachedReading got = write_source_cache(root_ / "plain" / "last-codex.json", Json(7), kNow);
  EXPECT_EQ(got.reading, Json(7));
  EXPECT_FALSE(fs::exists(root_ / "plain" / "last-codex.json"));
  EXPECT_EQ(write_source_cache(fs::path(), Json(8), kNow).reading, Json(8)) << "no data folder";
}

// Slot ages stop at 0 where cache file ages may go negative: a slot read 5000 ms in the future is
// 0 s old.
TEST_F(CacheFileTest, SlotAgesNeverGoNegative) {
  struct Case {
    int64_t read_at;
    int64_t age;
  } cases[] = {{kNow - 999, 0}, {kNow - 1000, 1}, {kNow - 61999, 61}, {kNow + 5000, 0}};
  for (std::size_t index : {std::size_t{4}, std::size_t{12}}) {  // grok, kiro
    for (const Case& c : cases) {
      {
        // The enclosing block ends the lock before the slot is read back through the functions
        // under test.
        SlotLock slot = lock_source_slot(index);
        slot->reading = Json{{"used", 3}};
        slot->read_at = c.read_at;
        slot->error = "kept";
      }
      const SourceResult got = read_source_slot(index, kNow);
      EXPECT_EQ(got.age, c.age);
      EXPECT_EQ(got.error, "kept");
      Json expected{{"used", 3}};
      if (index == 4) expected["ageSeconds"] = c.age;
      EXPECT_EQ(got.reading, expected) << "only grok's copy carries ageSeconds";
      // ageSeconds is added to the returned copy only. Stored in the slot, it would go stale as
      // the clock moves.
      EXPECT_FALSE(copy_source_slot(index).reading->contains("ageSeconds")) << "the slot is unchanged";
    }
  }
  // The temporary lock lasts until the end of this statement. read_at stays set from the last
  // case, so the missing age below follows from the missing reading, while the error survives.
  lock_source_slot(12)->reading.reset();
  const SourceResult empty = read_source_slot(12, kNow);
  EXPECT_FALSE(empty.reading);
  EXPECT_FALSE(empty.age);
  EXPECT_EQ(empty.error, "kept");
}

TEST_F(CacheFileTest, BackgroundErrorsAreRememberedUntilTheNextRecord) {
  // Each BackgroundOutcomes plays one run. The remembered error is kept outside it, per source
  // index, which is how run2 can still report what run1 took.
  BackgroundOutcomes run1;
  run1[2] = HandOverRecord{std::nullopt, "codex: app server closed"};
  const BackgroundResult first = take_background_result(run1, 2);
  EXPECT_TRUE(first.fresh);
  EXPECT_EQ(first.error, "codex: app server closed");
  EXPECT_FALSE(run1[2]) << "taking leaves the place empty";

  BackgroundOutcomes run2;
  const BackgroundResult second = take_background_result(run2, 2);
  // Nothing was recorded in run2, so the error is repeated but not marked fresh.
  EXPECT_FALSE(second.fresh);
  EXPECT_EQ(second.error, "codex: app server closed");
  EXPECT_FALSE(take_background_result(run2, 1).error) << "per source";

  BackgroundOutcomes run3;
  run3[2] = HandOverRecord{Json{{"ok", true}}, std::nullopt};
  EXPECT_EQ(take_background_result(run3, 2).reading, (Json{{"ok", true}}));
  // An empty run after the good record: had the old error only been hidden by the reading, it
  // would come back here.
  BackgroundOutcomes run4;
  EXPECT_FALSE(take_background_result(run4, 2).error) << "a good record forgets the error";
}

}  // namespace
}  // namespace bv
