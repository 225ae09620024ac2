// Rehoming: the in-place test, postponing and forcing, the away bird brought back unseen,
// lying birds moved with their loop or seated when the loop has no room, the older rules,
// the fade around a seen re-placement, and the resting-loop and shift-at-home fits.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include "engine/core/layer_renderer.hpp"

namespace zephrane::choreo::testing {
namespace {

const Body kWide{.feetL = 0, .feetR = 63, .bodyL = 0, .bodyR = 63};

BirdShape restingBird() {
    BirdShape b{.clips = walkingClips()};
    b.clips.push_back({.name = "lieLoop", .frames = 20, .loop = true, .startsIn = "lie", .endsIn = "lie"});
    b.clips.push_back({.name = "sitCurl", .frames = 10, .startsIn = "sit", .endsIn = "curl", .slidePx = 1});
    b.clips.push_back({.name = "curlSleep", .frames = 20, .loop = true, .startsIn = "curl", .endsIn = "curl"});
    b.clips.push_back({.name = "curlSit", .frames = 10, .startsIn = "curl", .endsIn = "sit"});
    return b;
}

class Rehome : public ChoreoTest {
protected:
    // A bird of that sheet on a 400 pt perch with its home at 100, facing right.
    std::shared_ptr<Choreographer> bird(BirdShape shape = restingBird()) {
        auto p = stage.add(makeBird(shape), 0.25, 1);
        stage.layout(0, 400);
        p->entered = true;
        p->pose = "sit";
        return p;
    }
    std::vector<std::string> types() const {
        std::vector<std::string> out;
        for (const auto& e : stage.events) out.push_back(e.value("t", ""));
        return out;
    }
    LayerRenderer& renderer(const Choreographer& p) { return *std::dynamic_pointer_cast<LayerRenderer>(p.cat->renderer()); }
};

TEST_F(Rehome, inPlaceWithinOnePointElsePostponedUnlessForcedOrUnseen) {
    struct Case {
        double off;
        bool unseen, force;
        bool rehomed, needsRehome;
    };
    // The bird sits in the middle of its breathing loop: no last picture held, nothing queued.
    for (const auto& c : {Case{0, false, false, false, false}, Case{1, false, false, false, false},
                          Case{-1, false, true, false, false}, Case{1.1, false, false, false, true},
                          Case{1.1, false, true, true, false}, Case{1.1, true, false, true, false},
                          Case{-1.1, true, false, true, false}}) {
        SCOPED_TRACE(::testing::Message() << c.off << (c.unseen ? " unseen" : "") << (c.force ? " forced" : ""));
        platform::FakePlatform local{100};
        platform::ScopedPlatform scope{local};
        TestStage s{local};
        auto p = s.add(makeBird(restingBird()), 0.25, 1);
        s.layout(0, 400);
        p->entered = true;
        p->pose = "sit";
        p->cat->play("sitBreathe", 3, 100 + c.off, 1);
        s.ticks(2);
        p->needsRehome = !c.needsRehome;
        p->rehome(c.unseen, c.force);
        EXPECT_EQ(p->needsRehome, c.needsRehome);
        if (!c.rehomed) {
            EXPECT_TRUE(s.events.empty());
            EXPECT_EQ(p->cat->currentClip(), "sitBreathe");
            continue;
        }
        ASSERT_EQ(s.events.size(), 1u);
        EXPECT_EQ(s.events[0], (Event{{"t", "rehomed"}, {"cat", "vido"}, {"x", 100.0}, {"unseen", c.unseen}}));
        local.advance(0.4);
        local.runUntilIdle();
        EXPECT_EQ(p->cat->currentClip(), "sitDown");
        EXPECT_DOUBLE_EQ(p->cat->x(), 100);
        // Started at the quiet frame (a virtual frame before it counts as the last one shown).
        EXPECT_EQ(p->cat->currentOrStartV(), p->quietStartFrame(p->cat->sheet().clips.at("sitDown")) - 1);
    }
}

TEST_F(Rehome, aSeenPlacementHidesBehindAFade) {
    const auto p = bird();
    p->cat->play("sitBreathe", 0, 130, 1);
    stage.ticks(2);
    const double t0 = fake.mediaTime();
    p->rehome(false, true);
    auto& layer = *renderer(*p).layer();
    EXPECT_TRUE(p->cat->gateOff);
    ASSERT_TRUE(layer.fade());
    EXPECT_EQ(layer.fade()->to, 0.f);
    EXPECT_DOUBLE_EQ(layer.fade()->begin, t0);
    EXPECT_DOUBLE_EQ(layer.fade()->duration, 0.3);
    fake.advance(0.319);
    EXPECT_EQ(p->cat->currentClip(), "sitBreathe");  // not yet
    fake.advance(0.001);
    EXPECT_EQ(p->cat->currentClip(), "sitDown");
    EXPECT_FALSE(p->cat->gateOff);
    EXPECT_EQ(layer.fade()->to, 0.f);
    fake.advance(0.349);
    EXPECT_EQ(layer.fade()->to, 0.f);
    fake.advance(0.001);
    ASSERT_TRUE(layer.fade());
    EXPECT_EQ(layer.fade()->to, 1.f);
    EXPECT_NEAR(layer.fade()->begin, t0 + 0.67, 1e-9);
    EXPECT_DOUBLE_EQ(layer.fade()->duration, 0.45);
    // The bird the stage is to fade in on show is placed at once and hidden meanwhile.
    p->fadeInOnShow = true;
    p->cat->play("sitBreathe", 0, 150, 1);
    p->rehome(false, true);
    EXPECT_EQ(p->cat->currentClip(), "sitDown");
    EXPECT_EQ(layer.opacity(), 0.f);
}

TEST_F(Rehome, anAwayBirdComesBackAtOnceWhileUnseen) {
    const auto p = bird();
    p->away = true;
    p->pose = "away";
    p->cat->play("sitDown", 9, -1500, 1);
    stage.ticks(2);
    p->setOpacity(0);
    p->scheduleReturn(5);
    p->deferredIntent = "sleep";
    // Seen, it stays away.
    p->needsRehome = true;
    p->rehome(false, false);
    EXPECT_TRUE(p->away);
    EXPECT_FALSE(p->needsRehome);
    EXPECT_TRUE(stage.events.empty());

    p->rehome(true, false);
    EXPECT_FALSE(p->away);
    EXPECT_FALSE(p->awayTimer);
    EXPECT_EQ(p->pose, "sit");
    EXPECT_EQ(renderer(*p).layer()->opacity(), 1.f);
    EXPECT_FALSE(p->deferredIntent);
    EXPECT_EQ(fake.pending(fake.mainQueue()), 1);  // the intent, replayed on the next turn
    // Seated at home, it chooses its next action at once.
    EXPECT_EQ(types(), (std::vector<std::string>{"back", "queued", "rehomed"}));
    EXPECT_EQ(stage.events[0]["why"], "put home while unseen");
    EXPECT_EQ(p->cat->currentClip(), "sitDown");
    EXPECT_DOUBLE_EQ(p->cat->x(), 100);
    fake.advance(10);
    EXPECT_EQ(p->entriesDone, 0);  // the return timer is gone
    EXPECT_EQ(p->want, Choreographer::Want::sleep);  // the deferred intent was replayed
}

TEST_F(Rehome, lyingBirdsMoveWithTheirLoopOrSitWhenItHasNoRoom) {
    {
        // Lying at the old home 150: the loop fits at 100, so it moves there on the same frame.
        const auto p = bird();
        p->want = Choreographer::Want::sleep;
        p->pose = "lie";
        show(*p, "lieLoop", 150, 1, 7);
        const long long shown = *p->cat->currentOrStartV();
        p->rehome(true, false);
        EXPECT_EQ(stage.events.back(), (Event{{"t", "rehomed"}, {"cat", "vido"}, {"x", 100.0}, {"unseen", true},
                                              {"pose", "lie"}, {"clip", "lieLoop"}}));
        EXPECT_EQ(p->cat->currentClip(), "lieLoop");
        EXPECT_EQ(p->cat->currentOrStartV(), shown - 1);  // starts again on the picture shown
        EXPECT_DOUBLE_EQ(p->cat->x(), 100);
        EXPECT_FALSE(p->sittingSleep);
    }
    stage.events.clear();
    {
        // A lying body 64 pt wide on what is now a 60 pt perch: it sits and sleeps seated.
        BirdShape wide = restingBird();
        wide.name = "duvedo";
        wide.bodies["lieLoop"] = [](int) { return kWide; };
        auto p = stage.add(makeBird(wide), 0.25, 1);
        stage.layout(0, 400);
        p->entered = true;
        p->want = Choreographer::Want::sleep;
        p->pose = "lie";
        show(*p, "lieLoop", 150, 1);
        stage.events.clear();
        stage.layout(0, 60);
        p->rehome(true, false);
        EXPECT_EQ(types(), (std::vector<std::string>{"pose", "pose", "queued", "rehomed"}));
        EXPECT_EQ(stage.events[0], (Event{{"t", "pose"}, {"cat", "duvedo"}, {"pose", "sit-asleep"},
                                          {"why", "no room to lie here after the panel changed"}}));
        EXPECT_EQ(stage.events[1]["pose"], "sit");
        EXPECT_TRUE(p->sittingSleep);
        EXPECT_DOUBLE_EQ(p->cat->rate, 0.55);  // no seated doze clips
        EXPECT_EQ(p->cat->currentClip(), "sitDown");
        EXPECT_DOUBLE_EQ(p->cat->x(), 15);
    }
}

TEST_F(Rehome, aSeatedSleeperPutHomeLiesDownWhenItNowHasRoom) {
    const auto p = bird();
    p->want = Choreographer::Want::sleep;
    p->sittingSleep = true;
    p->cat->rate = 0.55;
    show(*p, "sitBreathe", 130, 1);
    stage.events.clear();
    p->rehome(true, false);
    EXPECT_FALSE(p->sittingSleep);
    EXPECT_DOUBLE_EQ(p->cat->rate, 1);
    const auto planned = std::find_if(stage.events.begin(), stage.events.end(), [](const Event& e) {
        return e["t"] == "planned" && e.value("why", "") == "fits after rehome: lying down instead of dozing";
    });
    ASSERT_NE(planned, stage.events.end());
    EXPECT_EQ((*planned)["intent"], "sleep");
    EXPECT_EQ(stage.events.back()["t"], "rehomed");
    EXPECT_FALSE(p->plan.empty());  // on its way to curl up
}

TEST_F(Rehome, theOlderRulesLeaveALyingSleeperAlone) {
    useEnvironment({{"ZEPHID_D1_OLD", "1"}});
    const auto p = bird();
    p->want = Choreographer::Want::sleep;
    p->pose = "lie";
    p->cat->play("lieLoop", 7, 150, 1);
    p->needsRehome = true;
    p->rehome(true, false);
    EXPECT_TRUE(stage.events.empty());
    EXPECT_TRUE(p->needsRehome);
    EXPECT_DOUBLE_EQ(p->cat->x(), 150);
}

TEST_F(Rehome, aHeldBirdBreaksThePairClipFirst) {
    const auto p = bird();
    p->cat->play("sitBreathe", 0, 100, 1);
    std::vector<std::string> breaks;
    p->pairHold = true;
    p->onPairBreak = [&](const std::string& why) { breaks.push_back(why); };
    p->rehome(false, false);
    p->entered = false;
    p->rehome(false, false);
    EXPECT_EQ(breaks, (std::vector<std::string>{"rehome", "rehome"}));
}

TEST_F(Rehome, restingLoopsAndShiftsAtHome) {
    struct Loop {
        const char* clip;
        double facing;
        std::optional<double> x;  // none: not a resting loop
    };
    // The curl starts where sitting and curling up (10 frames of 1 pt) bring the bird.
    for (const auto& c : {Loop{"lieLoop", 1, 100}, Loop{"curlSleep", 1, 110}, Loop{"curlSleep", -1, 90},
                          Loop{"sitBreathe", 1, std::nullopt}, Loop{"sitDown", 1, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << c.clip << " " << c.facing);
        const auto p = std::make_shared<Choreographer>(makeBird(restingBird()), 0.25, c.facing);
        p->panelWidth = 400;
        p->layoutHomeX = 100;
        p->cat->play(c.clip, 3, 50, c.facing);
        const auto r = p->restingLoopFit();
        ASSERT_EQ(r.has_value(), c.x.has_value());
        if (!r) continue;
        EXPECT_EQ(r->clip.name, c.clip);
        EXPECT_DOUBLE_EQ(r->x, *c.x);
        EXPECT_EQ(r->facing, c.facing);
        EXPECT_EQ(r->frame, 2);  // the frame before the start counts as the one shown
        EXPECT_TRUE(r->fits);
    }

    // Feet only (body no wider): held inside the perch by a point.
    struct Shift {
        double home;
        std::optional<double> x;
    };
    BirdShape narrow = restingBird();
    narrow.body = {.feetL = 24, .feetR = 39, .bodyL = 24, .bodyR = 39};
    for (const auto& c : {Shift{100, 100}, Shift{-30, -23}, Shift{380, 359}}) {
        SCOPED_TRACE(c.home);
        const auto p = std::make_shared<Choreographer>(makeBird(narrow), 0.25, 1);
        p->panelWidth = 400;
        p->layoutHomeX = c.home;
        EXPECT_EQ(p->fitShiftAtHome(p->cat->sheet().clips.at("lieLoop")), c.x);
    }
    BirdShape wide = restingBird();
    wide.bodies["lieLoop"] = [](int) { return kWide; };
    wide.unmeasured = {"curlSleep"};
    const auto p = std::make_shared<Choreographer>(makeBird(wide), 0.25, 1);
    p->panelWidth = 60;  // feet 64 pt wide
    p->layoutHomeX = 10;
    EXPECT_FALSE(p->fitShiftAtHome(p->cat->sheet().clips.at("lieLoop")));
    EXPECT_FALSE(p->fitShiftAtHome(p->cat->sheet().clips.at("curlSleep")));
    p->layoutHomeX.reset();
    EXPECT_FALSE(p->fitShiftAtHome(p->cat->sheet().clips.at("sitDown")));
}

}  // namespace
}  // namespace zephrane::choreo::testing
