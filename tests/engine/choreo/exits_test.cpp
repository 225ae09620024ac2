// Leaving and coming back: exit and entry plans and their stop searches, the gates and the
// scheduling of exits, the single-clip exit through its rest clip, the time away and the
// return timer, and whole exits and returns played on the engine.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include "engine/core/layer_renderer.hpp"

#include <cmath>

namespace zephrane::choreo::testing {
namespace {

using WalkPlan = Choreographer::WalkPlan;

std::string legsText(const WalkPlan& p) {
    std::string s;
    for (const auto& l : p.legs) s += l.clip.name + "[" + std::to_string(l.from) + "," + std::to_string(l.to) + ")";
    return s;
}

float opacityOf(const Choreographer& p) {
    return std::dynamic_pointer_cast<LayerRenderer>(p.cat->renderer())->layer()->opacity();
}

class Exits : public ChoreoTest {
protected:
    // A seated bird on a 400 pt perch; body columns 16 … 47, so at x its body is x+16 … x+48.
    std::shared_ptr<Choreographer> seat(double home, double facing, BirdShape bird = {.clips = walkingClips()},
                                        double width = 400) {
        auto p = stage.add(makeBird(bird), home, facing);
        stage.layout(0, width);
        p->entered = true;
        p->pose = "sit";
        p->random = std::make_shared<SeededRandom>(7);
        show(*p, "sitBreathe", *p->layoutHomeX, facing);
        return p;
    }
    void tickUntil(const std::function<bool()>& done, int most) {
        for (int i = 0; i < most && !done(); ++i) stage.tick();
        ASSERT_TRUE(done()) << "not reached in " << most << " ticks";
    }
};

TEST_F(Exits, exitPlansWalkUntilTheBodyIsPastTheEnd) {
    struct Case {
        double x, facing;
        std::vector<std::string> kinds;
        std::string legs;  // of the first plan
        double endFacing;
    };
    // Walking left from 60 the body (x+16 … x+48) is past -1 after 56 frames of 2 pt; to the
    // right from 340 after 24. Back the other way is more than two walk cycles (120 pt) long.
    const std::vector<Case> cases{
        {60, -1, {"exit-ahead"}, "sitUp[0,10)walk[1,56)sitDown[9,10)", -1},
        {340, 1, {"exit-ahead"}, "sitUp[0,10)walk[1,24)sitDown[9,10)", 1},
        {200, 1, {}, "", 0},
        {-8, 1, {"exit-back"}, "sitUp[0,10)turn[1,10)walk[0,21)sitDown[9,10)", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        const auto p = std::make_shared<Choreographer>(makeBird({.clips = walkingClips()}), 0.3, c.facing);
        p->panelWidth = 400;
        const auto plans = p->planExit(0, c.x, c.facing);
        EXPECT_EQ(kinds(plans), c.kinds);
        if (plans.empty()) continue;
        EXPECT_EQ(legsText(plans[0]), c.legs);
        EXPECT_EQ(plans[0].endFacing, c.endFacing);
        EXPECT_EQ(plans[0].startX, c.x);
        EXPECT_FALSE(plans[0].look);
        double seconds = 0;
        for (const auto& l : plans[0].legs) seconds += (l.to - l.from) / 50.0;
        EXPECT_DOUBLE_EQ(plans[0].seconds, seconds);
    }
    // At -8 the body pokes out of the left end while it stands up: planned, but not fitting.
    const auto p = std::make_shared<Choreographer>(makeBird({.clips = walkingClips()}), 0.3, 1);
    const auto edge = p->planExit(0, -20, -1);
    ASSERT_FALSE(edge.empty());
    EXPECT_FALSE(edge[0].ok);
    EXPECT_EQ(edge[0].why, "body past the room's end: sitUp frame 0 at -4\u202628, room 0\u2026380");
    // Missing or unmeasured clips plan nothing.
    for (const auto& unmeasured : {"sitUp", "sitDown", "walk"}) {
        EXPECT_TRUE(std::make_shared<Choreographer>(makeBird({.clips = walkingClips(), .unmeasured = {unmeasured}}), 0.3, 1)
                        ->planExit(0, 60, -1)
                        .empty())
            << unmeasured;
    }
}

TEST_F(Exits, entryPlansComeInFromOutsideAndEndSeatedAtHome) {
    const auto p = std::make_shared<Choreographer>(makeBird({.clips = walkingClips()}), 0.3, -1);
    // Two walk cycles carry the bird 120 pt: enough to reach a home at 40 on a 120 pt perch
    // from outside either end.
    p->panelWidth = 120;
    EXPECT_TRUE(p->planEntry().empty());  // no home yet
    p->layoutHomeX = 40;
    const auto plans = p->planEntry();
    // In at the left end the bird walks right, against its home facing: the far kinds; in at
    // the right it walks left, facing home.
    EXPECT_EQ(kinds(plans), (std::vector<std::string>{"entry-far+turn<left", "entry-far+turn+look<left",
                                                       "entry-far<left", "entry<right", "entry+look<right"}));
    for (const auto& plan : plans) {
        SCOPED_TRACE(plan.kind);
        ASSERT_GE(plan.legs.size(), 2u);
        EXPECT_EQ(plan.legs[0].clip.name, "walk");
        EXPECT_EQ(plan.legs.back().clip.name, "sitDown");
        EXPECT_EQ(plan.look, plan.kind.find("look") != std::string::npos);
        const double s = plan.kind.ends_with("<left") ? -1 : 1;
        EXPECT_EQ(plan.startFacing, -s);
        // The first picture is wholly outside the perch at the side it comes in at.
        const auto r = p->cat->ranges(plan.legs[0].clip, static_cast<int>(plan.legs[0].from % 30), plan.startX,
                                      plan.startFacing);
        ASSERT_TRUE(r && r->body);
        if (s < 0) EXPECT_LT(r->body->upper, -1);
        else EXPECT_GT(r->body->lower, 121);
        EXPECT_TRUE(plan.ok) << plan.why;
        // Without a turn the far entry sits facing the way it walked.
        EXPECT_EQ(plan.endFacing, plan.kind.starts_with("entry-far<") ? 1 : -1);
        EXPECT_NEAR(plan.endX, 40, 1e-9);  // the seat's body is centred on the home seat's
    }
    // A walk that cannot start outside within two cycles plans nothing for that side.
    p->panelWidth = 1000;
    p->layoutHomeX = 500;
    EXPECT_TRUE(p->planEntry().empty());
}

TEST_F(Exits, exitsWaitForRoomModeAWalkMoodTheirTimeAndTheOtherBird) {
    const auto p = seat(0.15, -1);
    const double now = fake.mediaTime();
    EXPECT_FALSE(p->startExit(now, 0));  // room mode off
    EXPECT_EQ(p->exitDueAt, 0);
    p->roomMode = true;
    p->mood = "free";
    p->exitAsked = true;
    EXPECT_FALSE(p->startExit(now, 0));  // taken, but waits for a walk mood
    EXPECT_TRUE(p->exitAsked);
    p->mood = "ready";
    // The first exit falls due 120 … 360 s after the first call in room mode.
    p->exitAsked = false;
    EXPECT_FALSE(p->startExit(now, 2));
    EXPECT_GE(p->exitDueAt, now + 2 + 120);
    EXPECT_LE(p->exitDueAt, now + 2 + 360);
    p->exitAsked = true;
    p->otherAway = [] { return true; };
    EXPECT_FALSE(p->startExit(now, 0));
    p->otherAway = [] { return false; };
    p->otherWalkingUntil = [now] { return now + 1; };
    EXPECT_FALSE(p->startExit(now, 0));
    p->otherWalkingUntil = [] { return 0.0; };
    p->otherSettled = [] { return false; };
    EXPECT_FALSE(p->startExit(now, 0));
    p->otherSettled = [] { return true; };
    EXPECT_TRUE(stage.events.empty());
    EXPECT_TRUE(p->exitAsked);
    // Gates open: the exit starts; the next falls due its length plus 300 … 600 s later.
    ASSERT_TRUE(p->startExit(now, 0));
    EXPECT_FALSE(p->exitAsked);
    EXPECT_TRUE(p->walking);
    EXPECT_EQ(p->walkMode, "exit");
    EXPECT_EQ(p->awaySide, -1);
    EXPECT_TRUE(stage.clipped[0]);
    const double length = 66 / 50.0;
    EXPECT_GE(p->exitDueAt, now + length + 300);
    EXPECT_LE(p->exitDueAt, now + length + 600);
}

TEST_F(Exits, noFittingExitIsRefusedWithEveryPlansReason) {
    const auto p = seat(0.15, -1);
    p->roomMode = true;
    p->exitAsked = true;
    p->panelWidth = 60;  // the seat at 60 is past the right end as it stands up
    const double now = fake.mediaTime();
    EXPECT_FALSE(p->startExit(now, 0));
    EXPECT_FALSE(p->exitAsked);
    const auto refused = eventsOf("refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["intent"], "exit");
    EXPECT_EQ(refused[0]["why"], "no way out fits now");
    ASSERT_TRUE(refused[0]["whys"].is_array());
    ASSERT_FALSE(refused[0]["whys"].empty());
    for (const auto& why : refused[0]["whys"]) {
        const std::string text = why;
        EXPECT_TRUE(text.starts_with("exit-ahead: ") || text.starts_with("exit-back: ")) << text;
        EXPECT_LE(text.size(), std::string("exit-ahead: ").size() + 70 + 4);  // 70 characters, the range sign is 3 bytes
    }
    EXPECT_GE(p->exitDueAt, now + 30);
    EXPECT_LE(p->exitDueAt, now + 60);
    EXPECT_FALSE(p->walking);
}

TEST_F(Exits, aWalkedExitLeavesParksAndComesBackOnItsTimer) {
    useEnvironment({{"ZEPHID_AWAY", "2,3"}});
    const auto p = seat(0.15, -1);
    p->roomMode = true;
    p->exitAsked = true;
    ASSERT_TRUE(p->startExit(fake.mediaTime(), 0));
    tickUntil([&] { return p->away; }, 200);
    EXPECT_EQ(p->pose, "away");
    EXPECT_FALSE(p->walking);
    EXPECT_EQ(p->walkMode, "room");
    EXPECT_EQ(p->exitsDone, 1);
    EXPECT_EQ(opacityOf(*p), 0.f);
    EXPECT_EQ(p->cat->currentClip(), "sitDown");
    EXPECT_NEAR(p->cat->x(), 60 - 2 * 55 - 4 * 400, 1e-9);  // parked four perch widths beyond
    const auto left = eventsOf("left");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["side"], -1.0);
    const double backIn = left[0]["backIn"];
    EXPECT_EQ(backIn, std::round(backIn));
    EXPECT_GE(backIn, 2);
    EXPECT_LE(backIn, 3);
    ASSERT_TRUE(p->awayTimer);

    // Back on its timer: visible, walking in, then seated at home facing home.
    tickUntil([&] { return !p->away; }, 200);
    EXPECT_EQ(p->entriesDone, 1);
    EXPECT_EQ(p->walkMode, "entry");
    EXPECT_EQ(opacityOf(*p), 1.f);
    const auto walks = eventsOf("walk");
    ASSERT_EQ(walks.size(), 2u);
    EXPECT_EQ(walks[0]["kind"], "exit-ahead");
    EXPECT_TRUE(walks[1]["kind"].get<std::string>().starts_with("entry")) << walks[1];
    tickUntil([&] { return !p->walking; }, 400);
    EXPECT_EQ(p->pose, "sit");
    EXPECT_NEAR(p->cat->x(), 60, 1e-6);
    EXPECT_EQ(p->cat->facing(), -1);
    EXPECT_FALSE(p->spot);
}

TEST_F(Exits, aBirdWithAnExitClipFirstGoesToItsRestClipThenLeavesByIt) {
    BirdShape b{.clips = walkingClips()};
    b.clips.push_back({.name = "sitIdle", .frames = 10, .loop = true, .startsIn = "sit", .endsIn = "sit"});
    b.clips.push_back({.name = "exitRight", .frames = 20, .startsIn = "sit", .endsIn = "stand", .slidePx = 20});
    b.edit = [](std::map<std::string, ClipInfo>& clips) { clips.at("sitIdle").joins["exitRight"] = ClipJoin{4, 3}; };
    const auto p = seat(0.75, 1, b);
    p->roomMode = true;
    p->exitAsked = true;
    ASSERT_TRUE(p->startExit(fake.mediaTime(), 0));
    EXPECT_FALSE(p->walking);
    EXPECT_TRUE(p->exitAsked);  // the exit itself comes at a later turn
    const auto rest = eventsOf("queued");
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], (Event{{"t", "queued"}, {"cat", "vido"}, {"clip", "sitIdle"}, {"after", "sitBreathe"},
                              {"kind", "exitRest"}}));
    tickUntil([&] { return p->cat->currentClip() == "sitIdle"; }, 100);
    ASSERT_TRUE(p->startExit(fake.mediaTime(), 0));
    EXPECT_TRUE(p->walking);
    EXPECT_FALSE(p->exitAsked);
    EXPECT_EQ(p->oneClipExit, "exitRight");
    EXPECT_EQ(p->awaySide, 1);
    EXPECT_EQ(p->walkLog.back()["kind"], "exit-clip<right");
    EXPECT_EQ(p->walkLog.back()["legs"], (Event{"exitRight[3..<20]"}));
    tickUntil([&] { return p->away; }, 200);
    EXPECT_FALSE(p->oneClipExit);
    EXPECT_EQ(eventsOf("left").size(), 1u);
    EXPECT_EQ(p->awaySide, 1);

    // Without the join, or without the rest clip, it walks out.
    for (const bool withRest : {false, true}) {
        BirdShape other = b;
        other.name = withRest ? "nojoin" : "norest";
        other.edit = {};
        if (!withRest) other.clips.erase(other.clips.end() - 2);
        const auto q = std::make_shared<Choreographer>(makeBird(other), 0.75, 1);
        EXPECT_EQ(q->queueExitClip(fake.mediaTime(), 0), 2) << other.name;
    }
}

TEST_F(Exits, returnsArePutOffWhileTheOtherBirdWalksAndRefusedWithoutRoom) {
    const auto p = seat(0.15, -1);
    p->away = true;
    p->awaySide = -1;
    p->otherWalkingUntil = [this] { return fake.mediaTime() + 5; };
    p->reenter();
    EXPECT_TRUE(p->away);
    EXPECT_TRUE(p->awayTimer);
    // Put off by 0.5 … 1 s: not back after 0.45 s, asked again by 1.05 s.
    int asked = 0;
    p->otherWalkingUntil = [this, &asked] {
        ++asked;
        return fake.mediaTime() + 5;
    };
    fake.advance(0.45);
    EXPECT_EQ(asked, 0);
    fake.advance(0.6);
    EXPECT_EQ(asked, 1);

    p->otherWalkingUntil = [] { return 0.0; };
    p->layoutHomeX.reset();  // nowhere to come in to
    p->reenter();
    EXPECT_TRUE(p->away);
    const auto refused = eventsOf("refused");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0]["intent"], "entry");
    EXPECT_EQ(refused[0]["why"], "no way in fits now");
    EXPECT_EQ(refused[0]["whys"], Event::array());
    // Re-armed 4 … 8 s ahead.
    asked = 0;
    p->otherWalkingUntil = [&asked] {
        ++asked;
        return 0.0;
    };
    fake.advance(3.95);
    EXPECT_EQ(asked, 0);
    fake.advance(4.05);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(eventsOf("refused").size(), 2u);

    // Not away: nothing.
    p->away = false;
    p->reenter();
    EXPECT_EQ(eventsOf("walk").size(), 0u);
}

TEST_F(Exits, theReturnPrefersTheOtherEnd) {
    // Left to the right; the draws say: take the other side (0.59 < 0.6), skip the looks.
    const auto p = seat(1.0 / 3, -1, {.clips = walkingClips()}, 120);
    p->away = true;
    p->awaySide = 1;
    // Fitting and facing home: in at the left with a turn (and with a look), in at the right.
    // A draw below 0.6 keeps to the other end; the even chance picks the looks.
    struct Case {
        double side;
        std::uint64_t looks, choices, pick;
        const char* kind;
    };
    const auto part = [](double v) { return static_cast<std::uint64_t>(v * static_cast<double>(RandomSource::kTwo53)); };
    for (const auto& c : {Case{0.59, 0, 1, 0, "entry-far+turn<left"}, Case{0.59, 1, 0, 0, "entry-far+turn+look<left"},
                          Case{0.61, 0, 3, 2, "entry<right"}}) {
        SCOPED_TRACE(c.kind);
        p->away = true;
        p->random = std::make_shared<PlaybackRandom>(std::vector<Draw>{
            {RandomSource::kTwo53, part(c.side)}, {1, c.looks}, {c.choices, c.pick}, {RandomSource::kTwo53, 0}});
        p->reenter();
        ASSERT_FALSE(p->away);
        EXPECT_EQ(p->lastWalkKind, c.kind);
        p->abortWalk("next case");
    }
}

}  // namespace
}  // namespace zephrane::choreo::testing
