// The engine's C interface on the fake platform: the check order of every function with
// its exact codes, the buffers, the events and the handle's lifetime.
#include "engine/choreo/settings.hpp"
#include "engine/core/pose_words.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_stage_window.hpp"
#include "engine/platform/real_platform.hpp"
#include "engine/stage/c_interface.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <thread>

using namespace zephrane;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Collects what the engine sends through its C callback. Each text is parsed during the call, so
// the test keeps no pointer to the engine's text.
struct Events {
    std::vector<json> seen;
    // Static, so that it can serve as a plain function pointer; the context is the Events object
    // whose address was given to zephrane_create.
    static void record(void* context, const char* text) {
        static_cast<Events*>(context)->seen.push_back(json::parse(text));
    }
};

// A sprite root holding sheets for the named cats, each with two clips.
class SpriteRoot {
public:
    // The random number in the directory name keeps runs apart. The movie files hold a single
    // byte, so these tests can rely only on their presence and on what sprite.json says, not on
    // pictures.
    explicit SpriteRoot(std::initializer_list<const char*> cats) {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("stage-sprites-" + std::to_string(rd()));
        for (const char* cat : cats) {
            fs::create_directories(dir_ / cat);
            std::ofstream(dir_ / cat / "sprite.json")
                << R"({"width": 100, "height": 80, "footRow": 70, "clips": {)"
                   R"("walk": {"hevc": "walk.mov", "frames": 4, "fps": 12},)"
                   R"("sitDown": {"hevc": "sitDown.mov", "frames": 4, "fps": 12}}})";
            std::ofstream(dir_ / cat / "walk.mov") << "x";
            std::ofstream(dir_ / cat / "sitDown.mov") << "x";
        }
    }
    // The error_code form of remove_all reports a failed removal through ec instead of throwing
    // out of the destructor.
    ~SpriteRoot() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path() const { return dir_.string(); }

private:
    fs::path dir_;
};

// Runs each test on the fake platform with fake stage windows. Member order matters: scope refers
// to fake, so it is declared after it and is destroyed before it. The handles are destroyed in
// TearDown, while the platform, the windows and the event list that they use still exist.
class CInterface : public ::testing::Test {
protected:
    // Settings, pose aliases and the installed windows outlive a single test, so they are set
    // afresh here. The address of parent acts as the host window; it has to be registered, or
    // zephrane_create returns null.
    void SetUp() override {
        choreo::resetSettings();
        setPoseAliases({});
        windows.addHost(&parent);
        platform::installStageWindows(&windows);
    }
    // Handles go first, while the fake windows are still installed. The gate is opened again
    // because a test may leave it closed, which would make the next test's calls fail with -3.
    void TearDown() override {
        for (void* h : handles) zephrane_destroy(h);
        platform::installStageWindows(nullptr);
        setSystemGate(true);
        choreo::resetSettings();
        setPoseAliases({});
    }
    // Only a successful creation is remembered for TearDown; a refused one returns null to the
    // test.
    void* create(zephrane_event_callback cb = &Events::record) {
        void* h = zephrane_create(&parent, nullptr, cb, &events);
        if (h) handles.push_back(h);
        return h;
    }
    // Takes the handle off the list too, so that TearDown does not destroy it a second time.
    void destroy(void* h) {
        zephrane_destroy(h);
        std::erase(handles, h);
    }
    // Looks behind the opaque handle to read the stage's state directly. The reference is good
    // only until the handle is destroyed.
    static Stage& stageOf(void* h) { return *static_cast<HandleBox*>(h)->handle->stage; }

    platform::FakePlatform fake;
    platform::ScopedPlatform scope{fake};
    platform::FakeStageWindows windows;
    int parent = 0;
    Events events;
    std::vector<void*> handles;
};

TEST_F(CInterface, ChecksRunInOrderWithTheirCodes) {
    void* h = create();
    ASSERT_NE(h, nullptr);
    char buf[64];
    // Each row has one null argument and otherwise usable ones, on an open gate. The casts to long
    // bring the functions' different return types under one signature.
    const struct {
        const char* what;
        std::function<long()> call;
        long nulls;  // with a null argument
    } nullCases[] = {
        {"set_world json", [&] { return long(zephrane_set_world(nullptr, buf, 64)); }, -1},
        {"load handle", [&] { return long(zephrane_load_sprites(nullptr, "", "")); }, -1},
        {"load roots", [&] { return long(zephrane_load_sprites(h, nullptr, "")); }, -1},
        {"load cats", [&] { return long(zephrane_load_sprites(h, "", nullptr)); }, -1},
        {"geometry", [&] { return long(zephrane_set_stage_geometry(nullptr, 0, 0, 100, 0)); }, -1},
        {"perches handle", [&] { return long(zephrane_set_perches(nullptr, "[]")); }, -1},
        {"perches text", [&] { return long(zephrane_set_perches(h, nullptr)); }, -1},
        {"intent handle", [&] { return long(zephrane_play_intent(nullptr, "a", "b")); }, -1},
        {"intent cat", [&] { return long(zephrane_play_intent(h, nullptr, "b")); }, -1},
        {"intent text", [&] { return long(zephrane_play_intent(h, "a", nullptr)); }, -1},
        {"visible", [&] { return long(zephrane_set_visible(nullptr, 1)); }, -1},
        {"stats", [&] { return long(zephrane_stats(nullptr, buf, 64)); }, -1},
    };
    for (const auto& c : nullCases) EXPECT_EQ(c.call(), c.nulls) << c.what;
    EXPECT_EQ(zephrane_create(nullptr, nullptr, nullptr, nullptr), nullptr);
    // A non-null address that was never registered as a host is refused as well.
    int stranger = 0;
    EXPECT_EQ(zephrane_create(&stranger, nullptr, nullptr, nullptr), nullptr);

    // The closed gate: -3 after the argument checks, and a bad perch text is still -1.
    setSystemGate(false);
    // The perch text is parsed before the gate is looked at, hence -1 for "{" but -3 for "[]". The
    // cat's name is looked up after it: "a" is unknown here, yet the answer is -3 and not -4.
    const struct {
        const char* what;
        std::function<long()> call;
        long code;
    } gateCases[] = {
        {"set_world", [&] { return long(zephrane_set_world("{}", buf, 64)); }, -3},
        {"load", [&] { return long(zephrane_load_sprites(h, "", "")); }, -3},
        {"geometry", [&] { return long(zephrane_set_stage_geometry(h, 0, 0, 100, 0)); }, -3},
        {"perches good", [&] { return long(zephrane_set_perches(h, "[]")); }, -3},
        {"perches bad", [&] { return long(zephrane_set_perches(h, "{")); }, -1},
        {"intent", [&] { return long(zephrane_play_intent(h, "a", "b")); }, -3},
        {"visible", [&] { return long(zephrane_set_visible(h, 1)); }, -3},
        {"stats", [&] { return long(zephrane_stats(h, buf, 64)); }, -3},
    };
    for (const auto& c : gateCases) EXPECT_EQ(c.call(), c.code) << c.what;
    EXPECT_EQ(zephrane_create(&parent, nullptr, nullptr, nullptr), nullptr);
    // Destroy still frees the handle on a closed gate, without a tear-down.
    destroy(h);
    // The only window made is the one behind h; none of the refused creations added another.
    EXPECT_TRUE(windows.made().size() == 1);
}

// Stands outside the fixture because it needs the real platform's notion of the main thread, so it
// installs and removes the fake windows itself.
TEST(CInterfaceThreads, OffTheMainThreadEveryFunctionRefuses) {
    platform::bindMainThread();  // the real platform, with this thread as main
    int parent = 0;
    platform::FakeStageWindows windows;
    windows.addHost(&parent);
    platform::installStageWindows(&windows);
    void* h = zephrane_create(&parent, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    std::vector<long> codes;
    // Starts as a non-null value, so that finding null after the thread has ended proves that the
    // call returned it.
    void* created = &parent;
    std::thread([&] {
        char buf[16];
        created = zephrane_create(&parent, nullptr, nullptr, nullptr);
        // The setters, the loader and the intent answer -2 on the wrong thread, but zephrane_stats
        // answers -1.
        codes = {zephrane_set_world("{}", buf, 16),       zephrane_load_sprites(h, "", ""),
                 zephrane_set_stage_geometry(h, 0, 0, 99, 0), zephrane_set_perches(h, "[]"),
                 zephrane_play_intent(h, "a", "b"),        zephrane_set_visible(h, 1),
                 static_cast<long>(zephrane_stats(h, buf, 16))};
        zephrane_destroy(h);  // refused: the handle stays usable
    }).join();
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(codes, (std::vector<long>{-2, -2, -2, -2, -2, -2, -1}));
    EXPECT_FALSE(windows.records().at(0)->closed);
    // A positive length shows that the handle survived the refused destroy. The real destroy
    // follows on this thread, before the windows are uninstalled.
    EXPECT_GT(zephrane_stats(h, nullptr, 0), 0);
    zephrane_destroy(h);
    platform::installStageWindows(nullptr);
}

TEST_F(CInterface, WorldReportBuffers) {
    const std::string world = R"({"world": "w", "entry": "appear"})";
    const std::string full = R"({"actors":[],"entry":"appear","poseAliases":{},"sidestep":{},"world":"w"})";
    char buf[512];
    // The x filling shows which bytes the call touched: with size 1 only the terminator is written
    // and buf[1] keeps its x.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(zephrane_set_world(world.c_str(), buf, 1), 0);
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'x');
    std::memset(buf, 'x', sizeof buf);
    // Size 11 leaves room for 10 characters and the terminator at index 10, so buf[11] stays
    // untouched. A shortened report is no error: the code is still 0.
    EXPECT_EQ(zephrane_set_world(world.c_str(), buf, 11), 0);
    EXPECT_EQ(std::string(buf), full.substr(0, 10));
    EXPECT_EQ(buf[11], 'x');
    EXPECT_EQ(zephrane_set_world(world.c_str(), buf, sizeof buf), 0);
    EXPECT_EQ(std::string(buf), full);
    EXPECT_EQ(zephrane_set_world("not json", buf, sizeof buf), -4);
    const json report = json::parse(buf);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_FALSE(report["error"].get<std::string>().empty());
    // An array is valid JSON but not a world. With size 0 nothing can be reported, and the code
    // alone tells of the failure.
    EXPECT_EQ(zephrane_set_world("[1]", buf, 0), -4);
    EXPECT_EQ(zephrane_set_world(R"({"world": "zephid"})", buf, sizeof buf), -4);
    EXPECT_EQ(json::parse(buf), json({{"error", "no world name (or the cats': they need none)"}}));
}

// The return value is the full length without the terminator, whatever the buffer holds. A caller
// can therefore ask with a null buffer, allocate n + 1 bytes and call again; a buffer of 8 gets 7
// characters and a terminator.
TEST_F(CInterface, StatsLengthAndRetry) {
    void* h = create();
    const intptr_t n = zephrane_stats(h, nullptr, 0);
    ASSERT_GT(n, 0);
    std::vector<char> small(8, 'x');
    EXPECT_EQ(zephrane_stats(h, small.data(), 8), n);
    EXPECT_EQ(small[7], '\0');
    std::vector<char> whole(static_cast<std::size_t>(n) + 1, 'x');
    EXPECT_EQ(zephrane_stats(h, whole.data(), n + 1), n);
    EXPECT_EQ(json::parse(whole.data()), stageOf(h).statsReport());
}

TEST_F(CInterface, GeometryLimits) {
    void* h = create();
    // The width must be finite and above 40: 40 is ignored and 40.5 is taken. A left edge that is
    // not a number is ignored too, but the scale is stored as given, even NaN or -2. The function
    // returns 0 in both cases, so only the stage's state tells them apart.
    const double nan = std::nan("");
    const struct {
        double left, top, width, scale;
        bool taken;
    } cases[] = {
        {1, 2, 40, 0.5, false}, {1, 2, 40.5, 0.5, true},       {nan, 2, 100, 1, false},
        {1, 2, INFINITY, 1, false}, {3, 4, 200, nan, true}, {5, 6, 300, -2, true},
    };
    for (const auto& c : cases) {
        Stage& s = stageOf(h);
        // Clears what the previous row left behind; otherwise an ignored call would seem to have
        // been taken. The 9 is a marker that no row uses as its scale.
        s.edge.reset();
        s.perches.clear();
        s.askedScale = 9;
        EXPECT_EQ(zephrane_set_stage_geometry(h, c.left, c.top, c.width, c.scale), 0);
        ASSERT_EQ(s.edge.has_value(), c.taken) << c.width;
        if (!c.taken) {
            EXPECT_TRUE(s.perches.empty());
            EXPECT_EQ(s.askedScale, 9);
            continue;
        }
        EXPECT_EQ(s.edge->width, c.width);
        EXPECT_EQ(s.perches.at("top").left, c.left);
        EXPECT_TRUE(s.perches.at("top").shown);
        // NaN never equals itself, so it needs its own check.
        if (std::isnan(c.scale)) {
            EXPECT_TRUE(std::isnan(s.askedScale));
        } else {
            EXPECT_EQ(s.askedScale, c.scale);
        }
    }
}

TEST_F(CInterface, PerchTextsAndVisibility) {
    void* h = create();
    // The text must be an array made up of objects: one wrong entry, as in "[{}, 3]", refuses the
    // whole list. An object with nothing but an id passes further down.
    for (const char* bad : {R"({"id": "a"})", "[1, 2]", "[{}, 3]", "not json", ""}) {
        EXPECT_EQ(zephrane_set_perches(h, bad), -1) << bad;
    }
    EXPECT_EQ(zephrane_set_perches(h, "[]"), 0);
    EXPECT_EQ(zephrane_set_perches(h, R"([{"id": "a"}])"), 0);
    // Any value other than 0 means visible, including 2 and -1.
    for (int32_t v : {0, 2, 0, 1, -1}) {
        EXPECT_EQ(zephrane_set_visible(h, v), 0);
        EXPECT_EQ(stageOf(h).wantVisible, v != 0);
    }
}

TEST_F(CInterface, LoadSprites) {
    SpriteRoot root({"isane", "emane"});
    void* h = create();
    // Empty parts between the separators are skipped in both lists, while a root that does not
    // exist is kept and reported.
    const std::string roots = ":" + root.path() + "::/nowhere:";
    ASSERT_EQ(zephrane_load_sprites(h, roots.c_str(), ",isane,,emane,"), 0);
    ASSERT_EQ(events.seen.size(), 1u);
    const json& loaded = events.seen[0];
    EXPECT_EQ(loaded["t"], "loaded");
    EXPECT_EQ(loaded["roots"], json({root.path(), "/nowhere"}));
    ASSERT_EQ(loaded["cats"].size(), 2u);
    EXPECT_EQ(loaded["cats"][0]["cat"], "isane");
    // Clip names arrive sorted, not in the order of sprite.json, which has walk first.
    EXPECT_EQ(loaded["cats"][0]["clips"], json({"sitDown", "walk"}));
    EXPECT_EQ(loaded["cats"][0]["files"].size(), 2u);
    EXPECT_EQ(loaded["cats"][1]["cat"], "emane");

    Stage& s = stageOf(h);
    ASSERT_EQ(s.brains.size(), 2u);
    // The default homes mirror each other, 0.29 and 1 - 0.29 = 0.71, with the two cats facing
    // opposite ways. The first cat also lies above the second.
    EXPECT_EQ(s.brains[0]->home, 0.29);
    EXPECT_EQ(s.brains[0]->layoutFacing, 1);
    EXPECT_EQ(s.brains[1]->home, 0.71);
    EXPECT_EQ(s.brains[1]->layoutFacing, -1);
    EXPECT_EQ(s.clips[0]->zPosition(), 2);
    EXPECT_EQ(s.clips[1]->zPosition(), 1);
    EXPECT_TRUE(s.clips[0]->masksToBounds());
    EXPECT_EQ(s.clips[0]->sublayers().at(0)->opacity(), 0);

    events.seen.clear();
    // c_str() hands over a C string that ends at the embedded zero, so the engine sees "isa",
    // which is no loaded cat. This call and the next each send an event besides returning -4.
    EXPECT_EQ(zephrane_play_intent(h, std::string("isa\0ne", 6).c_str(), "click"), -4);
    EXPECT_EQ(zephrane_play_intent(h, "nobody", "click"), -4);
    ASSERT_EQ(events.seen.size(), 2u);
    EXPECT_EQ(events.seen[1], json({{"t", "unavailable"}, {"cat", "nobody"}, {"intent", "click"},
                                    {"why", "no such cat"}}));
}

// Cats load in the order of the list: isane is already on the stage when the missing sheet of
// emane stops the load. The page gets one error event that names the failing cat, and no "loaded"
// event.
TEST_F(CInterface, SheetErrorKeepsTheCatsBefore) {
    SpriteRoot root({"isane"});
    ASSERT_EQ(zephrane_set_world(R"({"world": "w", "stage": {"homes": {"emane": 0.8}}})", nullptr, 0), 0);
    void* h = create();
    EXPECT_EQ(zephrane_load_sprites(h, root.path().c_str(), "isane,emane"), -4);
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0]["t"], "error");
    EXPECT_EQ(events.seen[0]["roots"], json({root.path()}));
    EXPECT_NE(events.seen[0]["error"].get<std::string>().find("emane"), std::string::npos);
    Stage& s = stageOf(h);
    ASSERT_EQ(s.brains.size(), 1u);
    EXPECT_EQ(s.brains[0]->home, 0.29);  // the world names no home for isane
    EXPECT_EQ(s.clips[0]->zPosition(), 2);
}

TEST_F(CInterface, WorldHomesReachTheSecondCatOnly) {
    SpriteRoot root({"isane", "emane"});
    ASSERT_EQ(zephrane_set_world(R"({"world": "w", "stage": {"homes": {"emane": 0.8}}})", nullptr, 0), 0);
    void* h = create();
    ASSERT_EQ(zephrane_load_sprites(h, root.path().c_str(), "isane,emane"), 0);
    EXPECT_EQ(stageOf(h).brains[0]->home, 0.29);
    EXPECT_EQ(stageOf(h).brains[1]->home, 0.8);
}

// NaN has no JSON form and the byte FF is not valid UTF-8. Such events vanish without reaching the
// callback, and the sink goes on working for the next one.
TEST_F(CInterface, EventsThatJsonCannotHoldAreDropped) {
    void* h = create();
    stageOf(h).onEvent(json{{"t", "x"}, {"v", std::nan("")}});
    stageOf(h).onEvent(json{{"t", "x"}, {"v", std::string("\xff")}});
    stageOf(h).onEvent(json{{"t", "y"}, {"b", 1}, {"a", {{"z", 1}, {"c", 2}}}});
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0].dump(), R"({"a":{"c":2,"z":1},"b":1,"t":"y"})");
}

// Without a callback the return codes stay the same as with one; the events simply go nowhere.
TEST_F(CInterface, NullCallbackWorksAsUsual) {
    SpriteRoot root({"isane"});
    void* h = create(nullptr);
    EXPECT_EQ(zephrane_load_sprites(h, root.path().c_str(), "isane"), 0);
    EXPECT_EQ(zephrane_play_intent(h, "nobody", "x"), -4);
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(CInterface, DestroyTearsDownAndLaterWorkFindsNothing) {
    SpriteRoot root({"isane", "emane"});
    void* h = create();
    ASSERT_EQ(zephrane_load_sprites(h, root.path().c_str(), "isane,emane"), 0);
    events.seen.clear();
    Stage& s = stageOf(h);
    // These copies are taken before the destroy, because s dangles afterwards. They stand for work
    // that still holds the callbacks when the stage is gone.
    auto emit = s.brains[0]->emit;
    auto mood = s.brains[0]->onMoodChanged;
    auto sink = s.onEvent;
    const auto child = windows.records().back();
    EXPECT_EQ(child->observers, 3);
    // Queued now but run only by runUntilIdle, after the handle has been destroyed; the timer
    // below likewise comes due only in advance(1). All of them must return quietly and send
    // nothing.
    platform::mainQueue().async([emit, mood, sink] {
        emit(json{{"t", "late"}});
        mood();
        sink(json{{"t", "late"}});
    });
    auto timer = fake.makeMainTimer(0.1, 0, [emit] { emit(json{{"t", "late"}}); });
    destroy(h);
    EXPECT_TRUE(child->closed);
    EXPECT_EQ(child->observers, 0);
    EXPECT_FALSE(child->alive);  // released with the stage
    fake.runUntilIdle();
    fake.advance(1);
    EXPECT_TRUE(events.seen.empty());
}

TEST_F(CInterface, BrainEventsReachThePageWithoutTheirLogKeys) {
    SpriteRoot root({"isane"});
    void* h = create();
    ASSERT_EQ(zephrane_load_sprites(h, root.path().c_str(), "isane"), 0);
    stageOf(h).brains[0]->emit(json{{"t", "started"}});
    // The comparison is exact, so any key added to the brain's event on its way to the page would
    // fail here. back() is used because loading has already sent events.
    EXPECT_EQ(events.seen.back(), json({{"t", "started"}}));
}

TEST_F(CInterface, ParentSignalsReachTheStage) {
    create();
    platform::FakeStageWindow* child = windows.made().back();
    child->fireGeometry();
    child->fireOcclusion();
    EXPECT_TRUE(events.seen.empty());  // no stage line and no birds: nothing to place or show
    // Closing the parent is reported to the page as a stopped state. The handle itself stays
    // valid, and TearDown destroys it.
    child->fireClose();
    ASSERT_EQ(events.seen.size(), 1u);
    EXPECT_EQ(events.seen[0], json({{"t", "state"}, {"running", false}, {"why", "parent closed"}}));
}

}  // namespace
