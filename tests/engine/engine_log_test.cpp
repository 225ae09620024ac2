// Engine log: exact tick and free lines, the 0.25 s flush on the fake clock, closing, and the
// disabled log.
#include "engine/core/engine_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/tick_guard.hpp"
#include "engine/platform/fake/fake_platform.hpp"

namespace zephrane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Checks the engine log by comparing the text of its file byte for byte. Entries are appended in
// memory and reach the file through the timer, flush or close; under the fixture's fake platform
// the timer moves only when a test advances the clock. walkRecord and kWalkLine are a pair, the
// record and its exact line, and a change to one needs the same change to the other. One test runs
// without the fake, on the real queue and timer, and has to wait for the write. Files live in a
// folder with a random name that is removed at the end of the test.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("engine-log-" + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// Binary mode keeps line ends as written. A missing file also reads as empty text, so an empty
// result does not prove that the file exists.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TickRecord walkRecord() {
    TickRecord r;
    r.tick = 7;
    r.ts = 2.0;
    r.dtMs = 16.6667;
    r.cat = "isane";
    r.clip = "walk";
    r.frame = 3;
    r.pass = 1;
    r.pts = 0.25;
    r.x = 12.5;
    r.col = 0.5;
    r.facing = -1;
    r.depth = 4;
    r.isNew = true;
    // Rounds to zero but keeps its sign, so the line reads -0.00, which is still valid JSON.
    r.slipMs = -0.004;
    r.lagMs = 1.005;  // just below 1.005 in binary
    return r;
}

// Times ts and pts have five decimals, dt, x and col three, slip and lag two. The text has no line
// end, because the log adds it and appendTickLine does not.
constexpr std::string_view kWalkLine =
    R"({"t":"tick","n":7,"ts":2.00000,"dt":16.667,"cat":"isane","clip":"walk","frame":3,"pass":1,)"
    R"("pts":0.25000,"x":12.500,"col":0.500,"f":-1,"q":4,"new":true,"late":false,"rep":false,)"
    R"("slip":-0.00,"lag":1.00})";

// Each case changes a fresh walkRecord, so cases cannot affect one another. The "sr" key appears
// only for a glide below 1, which leaves the usual line unchanged.
TEST(EngineLogLines, TickLinesAreBuiltInFixedOrderAndFixedPoint) {
    const struct {
        const char* what;
        void (*change)(TickRecord&);
        std::string_view expected;
    } cases[] = {
        {"plain", [](TickRecord&) {}, kWalkLine},
        {"glide 1.2 is not written", [](TickRecord& r) { r.glide = 1.2; }, kWalkLine},
        {"glide below 1", [](TickRecord& r) { r.glide = 0.5; },
         R"({"t":"tick","n":7,"ts":2.00000,"dt":16.667,"cat":"isane","clip":"walk","frame":3,"pass":1,)"
         R"("pts":0.25000,"x":12.500,"col":0.500,"f":-1,"q":4,"new":true,"late":false,"rep":false,)"
         R"("slip":-0.00,"lag":1.00,"sr":0.500})"},
        {"names escaped, flags, large and negative numbers",
         [](TickRecord& r) {
             // Covers a quote, a backslash, a newline and a control character, which must be
             // escaped. The non-ASCII letter in the clip name below stays as plain UTF-8.
             r.cat = "a\"b\\c\n\x01";
             r.clip = "t\u00f5useb";
             r.tick = 123456;
             r.ts = 12345.678915;  // 12345.67891500000041... in binary
             r.x = -3.0004;
             // Fixed point even for large numbers: 1000000.000, with no exponent.
             r.col = 1e6;
             r.isNew = false;
             r.late = true;
             r.repeated = true;
             r.slipMs = 2.675;  // 2.67499999... in binary
             r.lagMs = -12.3456;
         },
         R"({"t":"tick","n":123456,"ts":12345.67892,"dt":16.667,"cat":"a\"b\\c\n\u0001","clip":"tõuseb",)"
         R"("frame":3,"pass":1,"pts":0.25000,"x":-3.000,"col":1000000.000,"f":-1,"q":4,"new":false,)"
         R"("late":true,"rep":true,"slip":2.67,"lag":-12.35})"},
    };
    for (const auto& c : cases) {
        TickRecord r = walkRecord();
        c.change(r);
        std::string line;
        appendTickLine(line, r);
        EXPECT_EQ(line, c.expected) << c.what;
        // Guards the expected texts themselves: a mistake copied into both the code and the table
        // would still have to be valid JSON.
        EXPECT_TRUE(json::accept(line)) << c.what;
    }
}

class EngineLogTest : public ::testing::Test {
protected:
    platform::FakePlatform fake;
    platform::ScopedPlatform installed{fake};
    TempDir dir;
    // The logs folder does not exist yet, so creating a log here also exercises the making of its
    // folders.
    fs::path path = dir / "logs/engine.jsonl";
};

TEST_F(EngineLogTest, FreeLinesHaveSortedKeysAndUnwritableOnesAreDropped) {
    EngineLog log(path);
    log.line(json{{"z", 1}, {"a", "x"}, {"m", {1, 2.5}}, {"b", {{"y", true}, {"c", nullptr}}}});
    // JSON has no NaN or infinity. The library would write null in their place; the log drops the
    // whole line instead, also when the value is nested.
    log.line(json{{"t", "bad"}, {"v", std::nan("")}});
    log.line(json{{"t", "bad"}, {"nested", {{"v", HUGE_VAL}}}});
    // These bytes are not valid UTF-8, so the library cannot write the text. The array after it is
    // dropped because a line must be an object.
    log.line(json{{"t", "bad"}, {"text", "\xff\xfe"}});
    log.line(json::array({1, 2}));
    log.line(json{{"t", "hide"}, {"why", "not shown yet"}});
    log.flush();
    EXPECT_EQ(readText(path),
              "{\"a\":\"x\",\"b\":{\"c\":null,\"y\":true},\"m\":[1,2.5],\"z\":1}\n"
              "{\"t\":\"hide\",\"why\":\"not shown yet\"}\n");
    // Dropped lines are not counted as written.
    EXPECT_EQ(log.linesWritten(), 2);
}

TEST_F(EngineLogTest, SwitchLinesRoundTheirTimes) {
    EngineLog log(path);
    SwitchRecord s;
    s.cat = "isane";
    s.from = "walk";
    s.to = "sitdown";
    s.fromFrame = 11;
    s.toFrame = 0;
    s.tick = 42;
    // Times are written with four decimals, so this becomes 1.0. armMs is taken from the unrounded
    // times: (1.0123 - 1.00004) × 1000 = 12.26, where rounded ones would give 12.3. leadMs is
    // 1.0456 - 1.0123, or 33.3 ms.
    s.requestedAt = 1.00004;
    s.armedAt = 1.0123;
    s.committedAt = 1.0456;
    s.waitTicks = 2;
    s.xBefore = 10.004;
    s.xAfter = -10.567;
    s.facingBefore = 1;
    s.facingAfter = -1;
    log.switched(s);
    log.flush();
    EXPECT_EQ(readText(path),
              R"({"armMs":12.26,"armedAt":1.0123,"cat":"isane","committedAt":1.0456,"facingAfter":-1,)"
              R"("facingBefore":1,"from":"walk","fromFrame":11,"leadMs":33.3,"requestedAt":1.0,"t":"switch",)"
              R"("tick":42,"to":"sitdown","toFrame":0,"waitTicks":2,"xAfter":-10.57,"xBefore":10.0})"
              "\n");
}

TEST_F(EngineLogTest, TheTimerWritesEachBatchInAppendOrder) {
    EngineLog log(path);
    ASSERT_TRUE(log.enabled());
    EXPECT_TRUE(fs::exists(path));  // made with its folders at creation
    log.tick(walkRecord());
    log.line(json{{"t", "a"}});

    // 0.2 s is short of the 0.25 s period, so both entries are still in memory; the next 0.05 s
    // completes it.
    fake.advance(0.2);
    EXPECT_EQ(readText(path), "");
    fake.advance(0.05);
    // Tick lines and free lines share one order, although they come through different calls.
    const std::string first = std::string(kWalkLine) + "\n{\"t\":\"a\"}\n";
    EXPECT_EQ(readText(path), first);
    EXPECT_EQ(log.linesWritten(), 2);

    for (const char* t : {"b", "c", "d"}) log.line(json{{"t", t}});
    // These three were added at 0.25 s. At 0.49 s they still wait, and at 0.5 s they go out as one
    // batch.
    fake.advance(0.24);
    EXPECT_EQ(log.linesWritten(), 2);
    fake.advance(0.01);
    EXPECT_EQ(readText(path), first + "{\"t\":\"b\"}\n{\"t\":\"c\"}\n{\"t\":\"d\"}\n");
    EXPECT_EQ(log.linesWritten(), 5);

    fake.advance(1.0);  // nothing pending: nothing written
    EXPECT_EQ(log.linesWritten(), 5);
}

TEST_F(EngineLogTest, CloseWritesWhatIsPendingAndLaterEntriesAreDropped) {
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the old text is on disk before
    // the log opens the file.
    std::ofstream(path) << "old line\n";
    EngineLog log(path);
    EXPECT_EQ(readText(path), "");  // an existing file starts empty

    log.line(json{{"t", "last"}});
    log.tick(walkRecord());
    // Writes the pending entries at once, without the clock moving. Afterwards new entries are
    // ignored and a second close changes nothing.
    log.close();
    EXPECT_FALSE(log.enabled());
    const std::string closed = "{\"t\":\"last\"}\n" + std::string(kWalkLine) + "\n";
    EXPECT_EQ(readText(path), closed);

    log.line(json{{"t", "late"}});
    log.tick(walkRecord());
    log.close();
    fake.advance(1.0);
    EXPECT_EQ(readText(path), closed);
    EXPECT_EQ(log.linesWritten(), 2);
}

TEST_F(EngineLogTest, ALogDestroyedUnclosedLosesItsPendingEntriesQuietly) {
    {
        EngineLog log(path);
        log.line(json{{"t", "kept"}});
        log.flush();
        // Still pending when the log goes. The destructor does not write it, and advancing the
        // clock afterwards must not let the timer act for a log that no longer exists.
        log.line(json{{"t", "lost"}});
    }
    fake.advance(1.0);
    EXPECT_EQ(readText(path), "{\"t\":\"kept\"}\n");
}

TEST_F(EngineLogTest, ADisabledLogWritesNothing) {
    // A folder at the log's path cannot be opened as a file, so the log must turn itself off and
    // leave the folder in place.
    fs::create_directories(dir / "taken");
    const struct {
        const char* what;
        std::optional<fs::path> url;
    } cases[] = {{"no path", std::nullopt}, {"path is a folder", dir / "taken"}};
    for (const auto& c : cases) {
        EngineLog log(c.url);
        EXPECT_FALSE(log.enabled()) << c.what;
        log.tick(walkRecord());
        log.line(json{{"t", "x"}});
        log.flush();
        fake.advance(1.0);
        EXPECT_EQ(log.linesWritten(), 0) << c.what;
        log.close();
    }
    EXPECT_TRUE(fs::is_directory(dir / "taken"));
    EXPECT_FALSE(fs::exists(dir / "logs"));
}

TEST_F(EngineLogTest, AFlushInsideATickCountsAFileCall) {
    EngineLog log(path);
    // The counter is shared by the whole process, so the test compares differences. The flush
    // outside the tick adds nothing and the one inside adds one, even though no entry is pending.
    const long long before = TickGuard::fileCallsOnTick();
    log.flush();
    TickGuard::beginTick();
    log.flush();
    TickGuard::endTick();
    EXPECT_EQ(TickGuard::fileCallsOnTick() - before, 1);
}

TEST(EngineLogReal, TheRealQueueAndTimerWriteTheFile) {
    TempDir dir;
    const fs::path path = dir / "engine.jsonl";
    EngineLog log(path);
    log.line(json{{"t", "one"}});
    // Waits for the timer's batch; the bound is generous and only guards a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The batch is written without any help from this thread, so the test polls. If the deadline
    // passes, the check after the loop fails.
    while (log.linesWritten() < 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(log.linesWritten(), 1);
    // Appended after the first batch; close must bring it to the file whether or not the timer
    // fires in between.
    log.line(json{{"t", "two"}});
    log.close();
    EXPECT_EQ(readText(path), "{\"t\":\"one\"}\n{\"t\":\"two\"}\n");
}

// An unset, empty or non-UTF-8 value gives no path, which leaves the log disabled; a relative path
// is returned as it stands.
TEST(EngineLogPath, ComesFromTheEnvironment) {
    const struct {
        const char* value;
        std::optional<fs::path> path;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"/tmp/zephrane/engine.jsonl", fs::path("/tmp/zephrane/engine.jsonl")},
        {"rel/engine log.jsonl", fs::path("rel/engine log.jsonl")},
        {"/tmp/\xff.jsonl", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.value) setenv("ZEPHRANE_LOG", c.value, 1);
        else unsetenv("ZEPHRANE_LOG");
        EXPECT_EQ(engineLogPathFromEnvironment(), c.path) << (c.value ? c.value : "<unset>");
    }
    // The environment belongs to the process, so a value left here would reach tests that run
    // later.
    unsetenv("ZEPHRANE_LOG");
}

}  // namespace
}  // namespace zephrane
