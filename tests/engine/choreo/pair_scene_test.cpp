// A whole pair scene on the test stage: the request, arming, both birds seated and held, the
// swap to the pair bird's real pictures, the chain, the end and the birds handed back; and
// the early end, the intents held back meanwhile, and the player's statistics.
#include "tests/engine/choreo/support/pair_fixture.hpp"

namespace zephrane::choreo::testing {
namespace {

class PairScene : public PairTest {
protected:
    // The sheet is written before the player is made, because the player finds its pair clips in
    // root when it is created. The 5 and 8 are the rest frames on which duvedo and vido later
    // freeze.
    void SetUp() override {
        seatBirds();
        writePairSheet(root.path(),
                       {{"duet", {{"pair", pairOf(5, 8)}}}, {"coda", {{"frames", 6}, {"pair", {{"chainOnly", true}}}}}},
                       true);
        makePlayer();
    }
    // Leaves out events such as "queued" and "front", so the order of the pair events can be
    // compared exactly.
    std::vector<std::string> order() const {
        std::vector<std::string> ts;
        for (const auto& e : stage.events) {
            const std::string t = e.value("t", "");
            if (t.starts_with("pair")) ts.push_back(t);
        }
        return ts;
    }
    float opacityOf(const Choreographer& b) const { return player->containerOf(b)->opacity(); }
};

TEST_F(PairScene, aChainPlaysAndTheBirdsComeBack) {
    // The request arms at once, without a tick: both birds are held as soon as the call returns.
    ASSERT_TRUE(player->playPairClip("duet+coda", "vido")) << lastWhy();
    EXPECT_EQ(player->phase, PairPlayer::Phase::arming);
    for (const auto& b : {duvedo, vido}) EXPECT_TRUE(b->pairHold);
    const auto arming = eventsNamed("pairArming");
    ASSERT_EQ(arming.size(), 1u);
    EXPECT_EQ(arming[0]["cat"], "vido");
    EXPECT_EQ(arming[0]["clip"], "duet+coda");
    EXPECT_EQ(arming[0]["residualPt"].size(), 2u);

    ASSERT_TRUE(tickUntil(PairPlayer::Phase::playing));
    // The swap: both birds hold their rest pictures, hidden under the pair picture.
    EXPECT_TRUE(duvedo->cat->frozen() && vido->cat->frozen());
    EXPECT_EQ(duvedo->cat->shownFrame(), 5);
    EXPECT_EQ(vido->cat->shownFrame(), 8);
    EXPECT_EQ(opacityOf(*duvedo), 0);
    EXPECT_EQ(opacityOf(*vido), 0);
    EXPECT_EQ(player->container->opacity(), 1);
    EXPECT_GT(player->renderer->presented(), 0);
    EXPECT_EQ(player->last["frozenAtTicks"].size(), 2u);
    EXPECT_NEAR(player->last["x"].get<double>(), 40, 1e-9);
    stage.tick();
    const auto started = eventsNamed("pairStarted");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]["clip"], "duet");
    EXPECT_EQ(started[0]["tick"], player->startTick);
    EXPECT_EQ(started[0]["waitTicks"], player->last["waitTicks"]);

    // The cap makes a scene that never ends fail at the checks below instead of hanging.
    for (int i = 0; i < 100 && eventsNamed("pairFinished").empty(); ++i) stage.tick();
    EXPECT_EQ(order(), (std::vector<std::string>{"pairArming", "pairStarted", "pairChain", "pairFinished"}));
    EXPECT_EQ(eventsNamed("pairChain")[0]["clip"], "coda");
    const auto end = eventsNamed("pairFinished")[0];
    EXPECT_EQ(end["clip"], "duet");
    EXPECT_EQ(end["chain"], (json{"duet", "coda"}));
    EXPECT_EQ(end["startTick"], player->startTick);
    EXPECT_EQ(end["ticks"], player->endTick - player->startTick + 1);
    EXPECT_GE(end["ticks"].get<int>(), 10 + 6);  // both clips were shown whole
    // The birds come back on a later tick than the last pair frame, so that frame is not cut
    // short.
    EXPECT_GT(end["catsBackTick"].get<int>(), player->endTick);
    EXPECT_FALSE(end.contains("aborted"));
    EXPECT_EQ(player->last["phase"], "finished");

    const double now = fake.mediaTime();
    for (const auto& b : {duvedo, vido}) {
        EXPECT_FALSE(b->pairHold);
        EXPECT_FALSE(b->cat->frozen());
        EXPECT_EQ(b->cat->currentClip(), "rest");
        // The next action falls 1.5 to 4 s after the hand-back. The hand-back may lie up to 0.1 s
        // before now, so the lower bound is moved back by that much.
        EXPECT_GE(b->actionDue, now - 0.1 + 1.5) << b->name;
        EXPECT_LE(b->actionDue, now + 4.0) << b->name;
        EXPECT_TRUE(b->holdTimer) << b->name;  // it chose to breathe on until its action is due
        EXPECT_EQ(opacityOf(*b), 1);
    }
    EXPECT_EQ(player->container->opacity(), 0);
    EXPECT_FALSE(player->cat->currentClip());
    EXPECT_EQ(player->phase, PairPlayer::Phase::idle);
    // The birds play on from their rest pictures.
    const auto v = *duvedo->cat->currentV();
    stage.ticks(3);
    EXPECT_GT(*duvedo->cat->currentV(), v);
}

TEST_F(PairScene, aBirdBreaksThePairEarly) {
    ASSERT_TRUE(player->playPairClip("duet", "duvedo"));
    ASSERT_TRUE(tickUntil(PairPlayer::Phase::playing));
    stage.tick();
    fake.advance(60);  // the arming time-out has nothing left to end once the pair shows
    EXPECT_EQ(player->phase, PairPlayer::Phase::playing);
    EXPECT_TRUE(eventsNamed("pairFinished").empty());
    vido->onPairBreak("rehome");
    const auto end = eventsNamed("pairFinished");
    ASSERT_EQ(end.size(), 1u);
    // The whole event is compared, so an early end must not carry the ticks or the chain of a
    // normal end.
    EXPECT_EQ(end[0], (Event{{"t", "pairFinished"}, {"clip", "duet"}, {"aborted", "rehome"}, {"wasShowing", true}}));
    EXPECT_EQ(player->last["phase"], "aborted");
    EXPECT_EQ(player->last["why"], "rehome");
    for (const auto& b : {duvedo, vido}) {
        EXPECT_FALSE(b->pairHold);
        EXPECT_FALSE(b->cat->frozen());
        EXPECT_EQ(opacityOf(*b), 1);
    }
    EXPECT_EQ(player->container->opacity(), 0);
    // The bird that broke away is left to its own planner; the other chooses again.
    EXPECT_FALSE(vido->holdTimer);
    EXPECT_TRUE(duvedo->holdTimer);
    // Later ends of the same pair clip do nothing.
    player->finish("stage destroyed");
    vido->onPairBreak("rehome");
    stage.ticks(5);
    EXPECT_EQ(eventsNamed("pairFinished").size(), 1u);
    EXPECT_EQ(player->phase, PairPlayer::Phase::idle);
}

TEST_F(PairScene, intentsWhileAPairClipIsActive) {
    // handle has three answers: no value leaves the intent to the planner, true means it was taken
    // in to be dealt with later, and false means it was refused with an event.
    EXPECT_EQ(player->handle("mood:low", "vido"), std::nullopt);  // idle: the planner decides
    ASSERT_TRUE(player->playPairClip("duet", "duvedo"));
    // A later intent replaces an earlier one of its kind for the same bird: mood:ready drops
    // vido's mood:low, and wake drops duvedo's sleep. duvedo's mood:low leaves vido's mood alone.
    // The newer intent takes its place at the end, which is why wake is replayed after room:on.
    for (const auto& [intent, cat] : std::vector<std::pair<std::string, std::string>>{
             {"mood:low", "vido"}, {"mood:ready", "vido"}, {"perch:low", "vido"}, {"sleep", "duvedo"},
             {"room:on", "duvedo"}, {"wake", "duvedo"}, {"mood:low", "duvedo"}}) {
        EXPECT_EQ(player->handle(intent, cat), true) << intent;
    }
    stage.events.clear();
    EXPECT_EQ(player->handle("walk", "vido"), false);
    EXPECT_EQ(stage.events.back(),
              (Event{{"t", "unavailable"}, {"cat", "vido"}, {"intent", "walk"}, {"why", "pair clip playing"}}));
    // Ending the pair clip hands the kept intents back in the order they were asked and empties
    // the list.
    player->finish("stage destroyed");
    using R = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(replayed, (R{{"vido", "mood:ready"}, {"vido", "perch:low"}, {"duvedo", "room:on"}, {"duvedo", "wake"},
                           {"duvedo", "mood:low"}}));
    EXPECT_TRUE(player->deferred.empty());
}

TEST_F(PairScene, aClipStartedBeforeThePostedEndIsNotClearedByIt) {
    ASSERT_TRUE(player->playPairClip("duet", "duvedo"));
    ASSERT_TRUE(tickUntil(PairPlayer::Phase::ending));
    // The tick that hands the birds back, with its posted end still waiting.
    fake.runUntilIdle();
    // The engine is ticked directly and the main queue is not drained afterwards. The phase is
    // then idle although the posted end has not run, and a new request can fall into that gap.
    stage.engine().offlineTick(fake.mediaTime() + 0.02);
    ASSERT_EQ(player->phase, PairPlayer::Phase::idle);
    ASSERT_TRUE(player->playPairClip("duet", "vido")) << lastWhy();
    // Now the old clip's end runs. It must leave the new clip's current, seated birds, picture and
    // holds as they are, or the birds would be released while arming.
    fake.advance(0.02);
    fake.runUntilIdle();
    EXPECT_EQ(player->phase, PairPlayer::Phase::arming);
    ASSERT_TRUE(player->current);
    EXPECT_EQ(player->seated.size(), 2u);
    EXPECT_TRUE(player->cat->currentClip());
    EXPECT_TRUE(duvedo->pairHold && vido->pairHold);
}

TEST_F(PairScene, theEndCountsBothItsTicksAndTheGroundFollowsTheScaleBird) {
    ASSERT_TRUE(player->playPairClip("duet", "duvedo"));
    duvedo->cat->groundY = 7;
    player->relayout();
    EXPECT_EQ(player->cat->groundY, 7);
    const auto s = player->stats();
    EXPECT_EQ(s["phase"], "arming");
    // The list is sorted by name and includes coda, although coda cannot be asked for alone.
    EXPECT_EQ(s["clips"], (json{"coda", "duet"}));
    EXPECT_EQ(s["measured"], true);
    for (const char* key : {"errors", "last", "newFrames", "lateFrames", "sequenceErrors", "rendererPresented",
                            "rendererFaults"}) {
        EXPECT_TRUE(s.contains(key)) << key;
    }
    // The state is set by hand to make the numbers exact: ticks 100 to 160 with both ends counted
    // are 160 - 100 + 1 = 61. The tick passed to wrapUp is the one on which the birds are back,
    // one after the last pair frame.
    player->phase = PairPlayer::Phase::playing;
    player->startTick = 100;
    player->endTick = 160;
    player->wrapUp(161);
    const auto end = eventsNamed("pairFinished");
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0]["ticks"], 61);
    EXPECT_EQ(end[0]["catsBackTick"], 161);
    EXPECT_EQ(player->stats()["last"]["lastFrameTick"], 160);
    player->phase = PairPlayer::Phase::idle;
    player->relayout();  // idle: nothing to follow
}

TEST_F(PairScene, aChainClipThatCannotBeQueuedIsCut) {
    ASSERT_TRUE(player->playPairClip("duet+coda", "duvedo"));
    player->cat->stop();  // nothing plays, so nothing can be queued behind it
    // With nextAt at 0 both entries are still to come. When the first cannot be queued the rest of
    // the chain goes with it, so both names are reported and kept in last.
    player->chain = {player->clips.at("coda"), player->clips.at("coda")};
    player->nextAt = 0;
    player->chainQueued = false;
    player->queueNextInChain();
    const auto cut = eventsNamed("pairChainCut");
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0]["clips"], (json{"coda", "coda"}));
    EXPECT_EQ(cut[0]["why"], "could not be queued");
    EXPECT_TRUE(player->chain.empty());
    EXPECT_EQ(player->last["chainCut"], (json{"coda", "coda"}));
    player->finish("stage destroyed");
}

}  // namespace
}  // namespace zephrane::choreo::testing
