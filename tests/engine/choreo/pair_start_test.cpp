// The pair player's measuring, the start of a pair clip with every refusal in order, the
// arrival plan, and the two deadlines of arming, at 60 and at 75 ticks a second.
#include "engine/platform/real_platform.hpp"
#include "tests/engine/choreo/support/pair_fixture.hpp"
#include "tests/support/eventually.hpp"

#include <thread>

namespace zephrane::choreo::testing {
namespace {

using PairStart = PairTest;

TEST_F(PairStart, measuringRunsOnItsOwnQueueAndLandsOnTheMainQueue) {
    seatBirds();
    writePairSheet(root.path(), {{"duet", {{"pair", pairOf(0, 0)}}}}, false);
    // false leaves the new player unmeasured, so the test can drive the measuring itself.
    makePlayer(false);
    int done = 0;
    player->measure([&] { ++done; });
    EXPECT_EQ(fake.drainMainQueue(), 0);  // the work waits on the player's own queue
    EXPECT_FALSE(player->measured);
    const auto& labels = fake.queueLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "zephrane.pair.measure"), labels.end());
    // Measuring takes two steps: a job on the player's queue does the work, then a block on the
    // main queue stores the tables, sets measured and calls the completion. After the first step
    // the player is still unchanged, so code on the main queue does not see half a result.
    ASSERT_TRUE(fake.runNext());  // the measuring job
    EXPECT_FALSE(player->measured);
    EXPECT_TRUE(player->cat->extents.empty());
    EXPECT_GT(fake.drainMainQueue(), 0);
    EXPECT_TRUE(player->measured);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(player->isMeasured("duet"));

    // Results that arrive after the player is gone are dropped.
    player->measure([&] { ++done; });
    // The job has run and its result is waiting on the main queue when the player goes. The
    // completion must not be called any more, so done stays at 1.
    fake.runNext();
    player.reset();
    fake.runUntilIdle();
    EXPECT_EQ(done, 1);
}

TEST(PairMeasure, onTheRealPlatformTheCompletionComesOnTheMainThread) {
    testclips::TempDir root, logs;
    const json seat{{"rest", {{"clip", "r"}}}, {"bodyPx", {1, 5}}, {"footRow", 4}};
    writePairSheet(root.path(), {{"duet", {{"frames", 6}, {"pair", {{"cats", {{"a", seat}, {"b", seat}}}}}}}}, true);
    EngineLog log(logs.path() / "engine.jsonl");
    Engine engine(platform::Layer::make(), log);
    const auto player = PairPlayer::create(engine, engine.host(), {root.path()});
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->cat->listed);
    EXPECT_EQ(player->container->zPosition(), 100);
    EXPECT_EQ(player->container->opacity(), 0);
    EXPECT_EQ(player->renderer->layer()->superlayer(), player->container.get());
    EXPECT_EQ(player->container->superlayer(), engine.host().get());
    player->measureClip = [](const ClipInfo& c) -> std::optional<ExtentsTable> {
        auto t = Extents::table("paar", c, std::nullopt);
        return t ? std::optional<ExtentsTable>(*t) : std::nullopt;
    };
    std::thread::id on;
    bool done = false;
    player->measure([&] {
        on = std::this_thread::get_id();
        done = true;
    });
    // The test thread acts as the main thread and has to drain the queue itself until the result
    // is there. The completion runs inside that drain, so done needs no lock.
    EXPECT_TRUE(bv::testing::eventually([&] {
        platform::drainMainQueue();
        return done;
    }));
    EXPECT_EQ(on, std::this_thread::get_id());
    EXPECT_EQ(player->cat->extents.at("duet").size(), 6u);
    EXPECT_TRUE(player->isMeasured("duet"));
}

TEST(PairCreate, noPlayerWithoutASheetOrWithoutPairClips) {
    testclips::TempDir none, plain, logs;
    // The pair object is empty, so the sheet has a clip but no pair clip.
    writePairSheet(plain.path(), {{"solo", {{"pair", json::object()}}}}, false);
    EngineLog log(logs.path() / "engine.jsonl");
    Engine engine(platform::Layer::make(), log);
    EXPECT_FALSE(PairPlayer::create(engine, engine.host(), {none.path()}));
    EXPECT_FALSE(PairPlayer::create(engine, engine.host(), {plain.path()}));
    // A refused creation must not leave a pair bird among the engine's cats.
    EXPECT_TRUE(engine.cats().empty());
}

TEST(PairArrivals, thePlanOfTheWorkedExampleAndAnEmptyOne) {
    // The values are lead, pass and whether the bird can hold. Two more passes bring the leads to
    // 1.0 + 2 * 2 = 5.0 s and 1.5 + 2 * 2 = 5.5 s, ticks 300 and 330 at 60 a second. The first
    // bird is held for 30 ticks on the way, so both arrive at 5.5 s and neither waits.
    // arrivalTicks leaves that delay out.
    const auto p = PairPlayer::planArrivals({{1.0, 2, true}, {1.5, 2, true}});
    EXPECT_EQ(p.skips, (std::vector<int>{2, 2}));
    EXPECT_EQ(p.delayTicks, (std::vector<int>{30, 0}));
    EXPECT_EQ(p.arrivalTicks, (std::vector<int>{300, 330}));
    EXPECT_DOUBLE_EQ(p.expectS, 5.5);
    EXPECT_DOUBLE_EQ(p.expectWaitS, 0);

    // Without holding, the earlier bird waits out the whole difference.
    const auto still = PairPlayer::planArrivals({{1.0, 30, false}, {1.5, 30, false}});
    EXPECT_EQ(still.skips, (std::vector<int>{0, 0}));
    EXPECT_EQ(still.delayTicks, (std::vector<int>{0, 0}));
    EXPECT_DOUBLE_EQ(still.expectWaitS, 0.5);

    // A lead of 21 s is over the limit of 20 s. The empty lists stand for a refusal, while the two
    // times are still filled in: 21, and 21 - 0.5 = 20.5.
    const auto late = PairPlayer::planArrivals({{21, 1, true}, {0.5, 1, true}});
    EXPECT_TRUE(late.skips.empty());
    EXPECT_TRUE(late.delayTicks.empty());
    EXPECT_TRUE(late.arrivalTicks.empty());
    EXPECT_DOUBLE_EQ(late.expectS, 21);
    EXPECT_DOUBLE_EQ(late.expectWaitS, 20.5);

    // The limit and the ticks follow the rate: at 75 a second the same plan takes 75ths.
    const auto at75 = PairPlayer::planArrivals({{1.0, 30, false}, {1.6, 30, false}}, 75);
    EXPECT_EQ(at75.arrivalTicks, (std::vector<int>{75, 120}));
    EXPECT_DOUBLE_EQ(at75.expectS, 1.6);
    // The limit stays 20 s at 75 ticks a second, with 19.9 just inside and 20.1 just outside.
    EXPECT_TRUE(PairPlayer::planArrivals({{19.9, 30, false}, {1, 30, false}}, 75).skips.size() == 2);
    EXPECT_TRUE(PairPlayer::planArrivals({{20.1, 30, false}, {1, 30, false}}, 75).skips.empty());
}

TEST_F(PairStart, refusalsInOrder) {
    seatBirds();
    const json duet = pairOf(0, 0);
    // A seat without facing counts as facing right, but vido sits facing left.
    json vidoRight = duet;
    vidoRight["cats"]["vido"].erase("facing");
    json stranger = duet;
    stranger["cats"]["kea"] = stranger["cats"]["vido"];
    stranger["cats"].erase("vido");
    json farRest = duet;
    farRest["cats"]["duvedo"]["rest"]["frame"] = 99;
    // Moving vido's seat by px splits the error over both birds: 0.82 gives 0.41 each, above the
    // limit of 0.40, and 0.78 gives 0.39, below it.
    const auto gapOf = [&](double px, double tol) {
        return json{{"cats", {{"duvedo", seatOf(*duvedo, 0)}, {"vido", seatOf(*vido, 0, 40, px)}}}, {"tolPt", tol}};
    };
    // Widens duvedo's seat. The allowed size difference grows with tolPt: at 0.25, 1.5 passes and
    // 1.6 fails; at 0.5, 2.0 passes and 2.1 fails.
    const auto wider = [&](double px, double tol) {
        return json{{"cats", {{"duvedo", seatOf(*duvedo, 0, 40, 0, px)}, {"vido", seatOf(*vido, 0)}}}, {"tolPt", tol}};
    };
    json scaled = duet;
    scaled["scaleOf"] = "kea";
    // A chain needs a mood that suits both clips. moody allows ready and normal, quiet allows
    // normal and low, which leaves normal, and the birds are in ready.
    json moody = duet;
    moody["moods"] = {"ready", "normal"};
    writePairSheet(root.path(),
                   {{"duet", {{"pair", duet}}},
                    {"coda", {{"pair", {{"chainOnly", true}}}}},
                    {"quiet", {{"pair", {{"chainOnly", true}, {"moods", {"normal", "low"}}}}}},
                    {"one", {{"frames", 1}, {"pair", duet}}},
                    {"raw", {{"pair", duet}}},
                    {"stranger", {{"pair", stranger}}},
                    {"scaled", {{"pair", scaled}}},
                    {"moody", {{"pair", moody}}},
                    {"facingRight", {{"pair", vidoRight}}},
                    {"farRest", {{"pair", farRest}}},
                    {"gap41", {{"pair", gapOf(0.82, 0.4)}}},
                    {"gap39", {{"pair", gapOf(0.78, 0.4)}}},
                    {"wide15", {{"pair", wider(1.5, 0.25)}}},
                    {"wide16", {{"pair", wider(1.6, 0.25)}}},
                    {"wide20", {{"pair", wider(2.0, 0.5)}}},
                    {"wide21", {{"pair", wider(2.1, 0.5)}}}},
                   false);
    makePlayer();
    // Makes raw look unmeasured while the other clips keep their tables.
    player->cat->extents.erase("raw");

    struct Case {
        std::string request;
        std::optional<std::string> why;  // none: the clip arms
        std::function<void()> before = [] {};
        std::function<void()> after = [] {};
    };
    // The rows follow the order of the checks. duet+nope+coda also takes the birds off screen, and
    // the unknown name must still be reported first. A fault in a later clip of the chain names
    // that clip, while the same fault in the first clip does not. Empty names around plus signs
    // are dropped, so ++ asks for nothing and duet++coda arms as duet and coda.
    const std::vector<Case> cases{
        {"duet", "a pair clip is already starting", [&] { player->phase = PairPlayer::Phase::arming; },
         [&] { player->phase = PairPlayer::Phase::idle; }},
        {"duet", "a pair clip is already playing", [&] { player->phase = PairPlayer::Phase::ending; },
         [&] { player->phase = PairPlayer::Phase::idle; }},
        {"", "no such pair clip on this computer"},
        {"++", "no such pair clip on this computer"},
        {"nope+duet", "no such pair clip on this computer"},
        {"coda", "coda plays only after another pair clip (it has no rest pictures)"},
        {"duet+nope+coda", "no pair clip nope on this computer", [&] { onScreen = false; }, [&] { onScreen = true; }},
        {"duet+one", "one: a pair clip needs two frames or more"},
        {"duet+raw", "pair clip raw not measured yet"},
        {"one", "a pair clip needs two frames or more"},
        {"duet", "the cats are not on screen", [&] { onScreen = false; }, [&] { onScreen = true; }},
        {"raw", "pair clip not measured yet"},
        {"stranger", "no cat kea"},
        {"duet", "the cats sit on different perches", [&] { vido->perchId = "low"; }, [&] { vido->perchId = "top"; }},
        {"scaled", "no cat kea for the scale"},
        {"duet", "vido: peeking (Free)", [&] { vido->peek = true; }, [&] { vido->peek = false; }},
        {"moody+quiet", "duvedo: mood ready (this scene plays in normal)"},
        {"facingRight", "vido faces left here, the clip has it facing right"},
        {"farRest", "duvedo: its rest picture is not measured"},
        {"gap41", "the gap between the cats differs from the clip's: a cat would shift 0.41 pt at the swap (limit 0.40)"},
        {"gap39", std::nullopt},
        {"wide16", "the cats' size differs from the clip's by 1.60 pt"},
        {"wide15", std::nullopt},
        {"wide21", "the cats' size differs from the clip's by 2.10 pt"},
        {"wide20", std::nullopt},
        {"duet++coda", std::nullopt},
    };
    for (const auto& c : cases) {
        stage.events.clear();
        c.before();
        const bool armed = player->playPairClip(c.request, "vido");
        // Undone before the checks, so the phase forced by the first two rows is idle again when
        // it is compared.
        c.after();
        EXPECT_EQ(armed, !c.why) << c.request;
        if (c.why) {
            ASSERT_EQ(stage.events.size(), 1u) << c.request;
            EXPECT_EQ(stage.events[0], (Event{{"t", "unavailable"}, {"cat", "vido"}, {"intent", "pair:" + c.request},
                                               {"why", *c.why}}))
                << c.request;
            EXPECT_EQ(player->phase, PairPlayer::Phase::idle) << c.request;
            EXPECT_FALSE(duvedo->pairHold || vido->pairHold) << c.request;
        } else {
            EXPECT_EQ(player->phase, PairPlayer::Phase::arming) << c.request;
            EXPECT_TRUE(duvedo->pairHold && vido->pairHold) << c.request;
            EXPECT_EQ(eventsNamed("pairArming").size(), 1u) << c.request;
            // Ends the armed clip, or the next row would be refused as already starting.
            player->finish("next case");
            EXPECT_FALSE(duvedo->pairHold || vido->pairHold) << c.request;
            EXPECT_FALSE(duvedo->cat->freezeOn || vido->cat->freezeOn) << c.request;
        }
    }
    EXPECT_EQ(player->last["chain"], (json{"duet", "coda"}));
}

TEST_F(PairStart, overshootPastTheRoomsEnd) {
    seatBirds();
    writePairSheet(root.path(), {{"duet", {{"pair", pairOf(0, 0)}}}}, false);
    makePlayer();
    // reach is worked out at duvedo's scale, so the room's width below can be set from it.
    player->cat->scale = duvedo->cat->scale;
    const auto& info = player->clips.at("duet").info;
    const auto reach = player->cat->hostRange(pairBody.bodyL, pairBody.bodyR, info, 40, 1);
    ASSERT_TRUE(reach);
    ASSERT_EQ(reach->upper, std::round(reach->upper));  // whole points, so the limits below are exact
    for (const auto& [past, why] : std::vector<std::pair<double, std::string>>{
             {0.6, "the pair picture reaches 0.6 pt past the room's end"}, {0.5, ""}}) {
        stage.events.clear();
        // Narrowing the room puts its end 0.6 or 0.5 pt inside the picture's right edge. An
        // overshoot of exactly 0.5 is still accepted.
        duvedo->panelWidth = reach->upper - past;
        EXPECT_EQ(player->playPairClip("duet", "duvedo"), why.empty()) << past;
        if (!why.empty()) EXPECT_EQ(lastWhy(), why);
        player->finish("next case");
    }
}

TEST_F(PairStart, anEmptyArrivalPlanRefusesBeforeAnythingMoves) {
    seatBirds(30, 1);  // one pass is 30 s
    // The rest picture is 25 frames ahead, 25 s at one frame a second, which is over the 20 s
    // limit.
    const int far = static_cast<int>((*duvedo->cat->currentV() + 25) % 30);
    writePairSheet(root.path(), {{"duet", {{"pair", pairOf(far, 0)}}}}, false);
    makePlayer();
    EXPECT_FALSE(player->playPairClip("duet", "vido"));
    EXPECT_EQ(lastWhy(), "the cats cannot both arrive within 20 s");
    EXPECT_EQ(player->phase, PairPlayer::Phase::idle);
    // The refusal must come before any change: no bird is held or told to freeze, no pair picture
    // plays, and no pairFinished is sent for a clip that never armed.
    EXPECT_FALSE(player->cat->currentClip());
    EXPECT_FALSE(player->current);
    EXPECT_TRUE(player->seated.empty());
    for (const auto& b : {duvedo, vido}) {
        EXPECT_FALSE(b->pairHold);
        EXPECT_FALSE(b->cat->freezeOn);
    }
    EXPECT_TRUE(eventsNamed("pairArming").empty());
    EXPECT_TRUE(eventsNamed("pairFinished").empty());
}

// Rest clips of 25 s passes at 10 fps, so no bird can take an extra pass within 20 s; the
// leads are whole frames away from the rest pictures.
class PairDeadlines : public PairTest {
protected:
    void armAt(double perSecond, int atTick, double lead0, double lead1) {
        seatBirds(250, 10);
        // These ticks bring the engine to atTick and also give it the rate that ticksPerSecond
        // reports.
        ticksAt(perSecond, atTick - stage.engine().ticks());
        ASSERT_EQ(stage.engine().ticks(), atTick);
        const auto frameIn = [](const Choreographer& b, double lead) {
            // The frame that comes lead seconds after the one on screen, at 10 frames a second,
            // wrapped at the 250 of one pass. It is worked out after the ticks above, because they
            // can move currentV on.
            return static_cast<int>((*b.cat->currentV() + static_cast<long long>(std::lround(lead * 10))) % 250);
        };
        writePairSheet(root.path(), {{"duet", {{"pair", pairOf(frameIn(*duvedo, lead0), frameIn(*vido, lead1))}}}},
                       false);
        makePlayer();
        ASSERT_TRUE(player->playPairClip("duet", "duvedo")) << lastWhy();
    }
};

TEST_F(PairDeadlines, theTickDeadlineAt60) {
    armAt(60, 1000, 1.0, 1.5);
    EXPECT_EQ(player->last["arrivalTicks"], (json{60, 90}));
    EXPECT_EQ(player->last["skips"], (json{0, 0}));
    EXPECT_EQ(player->last["expectS"], 1.5);
    // The later arrival plus two seconds: 1000 + 90 + 120 = 1210.
    EXPECT_EQ(player->armDeadlineTick, 1210);
    vido->cat->freezeOn.reset();  // vido never gets there
    // The deadline tick itself still belongs to arming; the next one, 1211, ends it.
    ticksAt(60, 211);  // the ticks numbered 1000 to 1210
    EXPECT_EQ(player->phase, PairPlayer::Phase::arming);
    ticksAt(60, 1);
    EXPECT_EQ(player->phase, PairPlayer::Phase::idle);
    const auto end = eventsNamed("pairFinished");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["aborted"], "the cats did not reach their rest pictures in time");
    EXPECT_EQ(end[0]["wasShowing"], false);
    EXPECT_FALSE(duvedo->cat->frozen());
}

TEST_F(PairDeadlines, theWallClockDeadline) {
    armAt(60, 1000, 1.0, 1.5);
    // The test asks for no ticks here and lets time alone pass. A second deadline, in seconds,
    // ends the arming between 34.49 and 34.51 s and is told apart by its text.
    fake.advance(34.49);
    EXPECT_EQ(player->phase, PairPlayer::Phase::arming);
    fake.advance(0.02);
    EXPECT_EQ(player->phase, PairPlayer::Phase::idle);
    ASSERT_EQ(eventsNamed("pairFinished").size(), 1u);
    EXPECT_EQ(eventsNamed("pairFinished")[0]["aborted"],
              "the cats did not reach their rest pictures in time (wall clock)");
}

TEST_F(PairDeadlines, secondsKeepTheirLengthAt75) {
    armAt(75, 400, 1.0, 1.6);
    EXPECT_NEAR(player->ticksPerSecond(), 75, 1e-6);
    EXPECT_EQ(player->last["arrivalTicks"], (json{75, 120}));
    EXPECT_NEAR(player->last["expectS"].get<double>(), 1.6, 1e-9);
    // The two seconds after the last arrival are 150 ticks at this rate, where they were 120 at
    // 60, so the deadline is tick 670.
    EXPECT_EQ(player->armDeadlineTick, 400 + 120 + 150);
}

}  // namespace
}  // namespace zephrane::choreo::testing
