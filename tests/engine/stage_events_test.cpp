// The stage's intents, perch list, engine clip events and event sink on the fake platform.
#include "tests/engine/support/parent_stage_fixture.hpp"

namespace zephrane {
namespace {

using nlohmann::json;

class StageEvents : public testing::ParentStageFixture {};

// The rows run in order on one loaded stage, so still mode carries over from row to row. That is
// why the second "motion:still" expects it to remain on, and why "motion:live" sent to the other
// bird ends it for the whole stage.
TEST_F(StageEvents, IntentRoutingOrder) {
    load({"isane", "emane"});
    const auto unavailable = [](const char* cat, const char* intent, const char* why) {
        return json{{"t", "unavailable"}, {"cat", cat}, {"intent", intent}, {"why", why}};
    };
    struct Case {
        const char* cat;
        const char* intent;
        bool result;
        json event;  // null: none
        bool stillAfter;
    };
    const Case cases[] = {
        // The bird check comes first, for the stage's own intents too.
        {"nobody", "pair:duet", false, unavailable("nobody", "pair:duet", "no such cat"), false},
        {"nobody", "motion:still", false, unavailable("nobody", "motion:still", "no such cat"), false},
        {"Isane", "tap", false, unavailable("Isane", "tap", "no such cat"), false},
        // Two birds but no pair sheet in the roots: no pair player.
        {"isane", "pair:duet", false, unavailable("isane", "pair:duet", "no pair clips on this computer"), false},
        {"emane", "pair:", false, unavailable("emane", "pair:", "no pair clips on this computer"), false},
        // Still mode is the exact text only; another case goes on to the bird, which does not know it.
        {"isane", "Motion:Still", false, unavailable("isane", "Motion:Still", "unknown intent"), false},
        {"isane", "motion:still", true, nullptr, true},
        {"isane", "motion:still", true, nullptr, true},
        {"emane", "motion:live", true, nullptr, false},
        // Tap and rest need a shown picture with a head.
        {"isane", "tap", false, nullptr, false},
        {"isane", "rest", false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cat) + " " + c.intent);
        // Cleared for each row, so that an event can only come from the intent just played.
        events.clear();
        EXPECT_EQ(stage->playIntent(c.cat, c.intent), c.result);
        if (c.event.is_null()) {
            EXPECT_TRUE(events.empty());
        } else {
            // The whole list is compared, so a second event after the expected one would fail as
            // well.
            EXPECT_EQ(events, std::vector<json>{c.event});
        }
        EXPECT_EQ(stage->still, c.stillAfter);
    }
    // Three still or live intents were accepted, but the repeated "motion:still" changed nothing,
    // so only two lines are logged.
    EXPECT_EQ(logOf("still"), (std::vector<json>{{{"t", "still"}, {"on", true}}, {{"t", "still"}, {"on", false}}}));
    EXPECT_FALSE(stage->hoverCheck);  // "rest" without a picture schedules nothing
}

// The list is applied over a stage line set by hand. A width must be more than 40, so 40 is
// dropped and 40.5 kept. A missing or non-boolean "shown" counts as true, the later of two equal
// ids wins, and an entry with a missing or wrongly typed id, left, top or width is dropped alone,
// without spoiling the rest of the list.
TEST_F(StageEvents, SetPerchesKeepsOnlyWellFormedEntriesAndTheStageLine) {
    load({"isane"});
    stage->edge = Stage::Edge{100, 20, 300};
    // Has the same numbers as the edge. The list also brings a "top" of its own with width 100 and
    // shown false, and this one has to survive it.
    stage->perches["top"] = Stage::Perch{100, 20, 300, true};
    const json list = json::parse(R"([
        {"id": "top", "left": 0, "top": 0, "width": 100, "shown": false},
        {"id": "narrow", "left": 0, "top": 0, "width": 40},
        {"id": "wide", "left": 1, "top": 2, "width": 40.5},
        {"id": "noshown", "left": 1, "top": 2, "width": 50},
        {"id": "oddshown", "left": 1, "top": 2, "width": 50, "shown": "no"},
        {"id": "hidden", "left": 1, "top": 2, "width": 50, "shown": false},
        {"id": "twice", "left": 1, "top": 2, "width": 50},
        {"id": "twice", "left": 3, "top": 4, "width": 60},
        {"id": 5, "left": 1, "top": 2, "width": 50},
        {"left": 1, "top": 2, "width": 50},
        {"id": "textwidth", "left": 1, "top": 2, "width": "90"},
        {"id": "notop", "left": 1, "width": 90},
        {"id": "nullleft", "left": null, "top": 2, "width": 90},
        "loose text"
    ])");
    stage->setPerches(list);
    std::map<std::string, std::tuple<double, double, double, bool>> got;
    for (const auto& [id, p] : stage->perches) got[id] = {p.left, p.top, p.width, p.shown};
    const std::map<std::string, std::tuple<double, double, double, bool>> want = {
        {"top", {100, 20, 300, true}},  {"wide", {1, 2, 40.5, true}},    {"noshown", {1, 2, 50, true}},
        {"oddshown", {1, 2, 50, true}}, {"hidden", {1, 2, 50, false}}, {"twice", {3, 4, 60, true}},
    };
    EXPECT_EQ(got, want);

    // Each call replaces the page's earlier perches instead of adding to them, so an empty list
    // leaves just the stage's own "top".
    stage->setPerches(json::array());
    EXPECT_EQ(stage->perches.size(), 1u);
    EXPECT_TRUE(stage->perches.count("top"));
}

TEST_F(StageEvents, ABirdOnAHiddenPerchIsMadeTransparent) {
    load({"isane"});
    stage->edge = Stage::Edge{100, 20, 300};
    stage->perches["top"] = Stage::Perch{100, 20, 300, true};
    auto& brain = *stage->brains[0];
    auto* renderer = dynamic_cast<LayerRenderer*>(brain.cat->renderer().get());
    brain.perchId = "shelf";
    brain.entered = true;
    // Starts opaque, so the 0 checked below can only come from the perch update.
    renderer->layer()->setOpacity(1);
    stage->setPerches(json::parse(R"([{"id": "shelf", "left": 0, "top": 60, "width": 90, "shown": false}])"));
    EXPECT_EQ(renderer->layer()->opacity(), 0);
    renderer->layer()->setOpacity(1);
    brain.fadeInOnShow = true;  // waiting to fade in when shown: left alone
    // The shelf is still hidden here; the pending fade-in is the one thing that differs from the
    // first half.
    stage->relayout();
    EXPECT_EQ(renderer->layer()->opacity(), 1);
}

// An ended clip and a switch record for a bird the stage does not have are dropped without an
// event. A failed clip is reported even then, since the page gets it under the name the engine
// gave.
TEST_F(StageEvents, EngineEventsReachTheirBirdsAndDecodeFailuresThePage) {
    load({"isane"});
    SwitchRecord stranger;
    stranger.cat = "nobody";
    stranger.to = "walk";
    stage->handleEngineEvents(
        {ClipEnded{"nobody", "walk"}, stranger, ClipFailed{"nobody", "walk"}, ClipFailed{"isane", "sitDown"}});
    EXPECT_EQ(events, (std::vector<json>{
                          {{"t", "error"}, {"cat", "nobody"}, {"clip", "walk"}, {"error", "decode failed"}},
                          {{"t", "error"}, {"cat", "isane"}, {"clip", "sitDown"}, {"error", "decode failed"}},
                      }));
    // The engine hands its batches to the stage.
    events.clear();
    // Calls the engine's own callback instead of the stage's method, which shows that the stage
    // has hooked itself up while loading.
    stage->engine().onEvents({ClipFailed{"isane", "walk"}});
    EXPECT_EQ(eventsOf("error").size(), 1u);
}

// One event goes in through a bird and one through the stage with a source name. The log line
// carries the extra keys "src" and "now", and the page gets the same event without them.
TEST_F(StageEvents, TheSinkStripsItsLogKeysForThePage) {
    load({"isane"});
    stage->brains[0]->emit(json{{"t", "started"}, {"clip", "walk"}});
    stage->emitFrom("pair", json{{"t", "pairStarted"}});
    EXPECT_EQ(events, (std::vector<json>{{{"t", "started"}, {"clip", "walk"}}, {{"t", "pairStarted"}}}));
    EXPECT_EQ(logOf("started"), (std::vector<json>{{{"t", "started"}, {"clip", "walk"}, {"src", "brain"}, {"now", 100}}}));
    EXPECT_EQ(logOf("pairStarted"), (std::vector<json>{{{"t", "pairStarted"}, {"src", "pair"}, {"now", 100}}}));
}

}  // namespace
}  // namespace zephrane
