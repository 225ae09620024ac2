// The host's intents to a bird: one table of intent × state → answer, events and the fields
// that change, on a real cat seated on the test stage; then an intent kept during a walk.
#include "tests/engine/choreo/support/choreo_test.hpp"

#include <algorithm>

namespace zephrane::choreo::testing {
namespace {

using Want = Choreographer::Want;

// Builds a sitting action that starts and ends in "sit", so playing it leaves the pose as it was.
// The loop flag is not set here; the table's one gag on a looping clip uses sitBreathe instead.
ClipSpec sitAction(std::string name, int frames = 20) {
    return {.name = std::move(name), .frames = frames, .startsIn = "sit", .endsIn = "sit"};
}

// The events the intents themselves send; what the chooser and rest logic send after is theirs.
const NameSet kIntentEvents{"unavailable", "deferred", "planned", "mood", "clicked", "clickAnswer", "hoverLook"};

// Builds the sheet anew on each call and returns it by value, so a row can add or erase clips
// without changing what the next row gets. Rows that need a gap take a clip out by name, so
// renaming one here would leave their erase_if calls matching nothing.
std::vector<ClipSpec> fullSheet() {
    auto clips = walkingClips();
    // Each of these carries an expected outcome below: lookAtYouSit answers clicks and "look",
    // groomFace is the gag that can be played, and happyPaw is what a mood reset plays.
    for (const char* n : {"lookAtYouSit", "groomFace", "happyPaw"}) clips.push_back(sitAction(n));
    // With the next two clips this closes a ring of poses: stand to lie, lie to lie, lie to stand.
    // Going to sleep needs sleepIn and sleep, getting up needs wake, and the rows that drop
    // sleepIn or wake expect a refusal.
    clips.push_back({.name = "sleepIn", .frames = 10, .startsIn = "stand", .endsIn = "lie"});
    clips.push_back({.name = "sleep", .frames = 20, .loop = true, .startsIn = "lie", .endsIn = "lie"});
    clips.push_back({.name = "wake", .frames = 10, .startsIn = "lie", .endsIn = "stand"});
    return clips;
}

// Seats a real choreographer on the test stage and reads back what it sent. The stage keeps birds
// and events between calls, so a test that builds several birds has to clear both itself.
class Intents : public ChoreoTest {
protected:
    // Hands out a bird that already sits on a panel from 0 to 380, with no entry walk to wait for.
    // The flags entered and pose are written directly, then sitBreathe is shown at x so that the
    // clip playing agrees with the pose. Any state a test wants to differ must be set after this
    // call, or it is overwritten.
    std::shared_ptr<Choreographer> bird(std::vector<ClipSpec> clips, const std::string& name = "duvedo", double x = 110) {
        auto p = stage.add(makeBird({.name = name, .clips = std::move(clips)}), 0.29, 1);
        stage.layout(0, 380);
        p->entered = true;
        p->pose = "sit";
        // A fixed seed makes whatever the bird picks at random come out the same on each run.
        p->random = std::make_shared<SeededRandom>(3);
        show(*p, "sitBreathe", x, 1);
        return p;
    }
    // Filters the stage's record by the event's "t" and keeps the order of sending, which the
    // table compares index by index. An event without "t" reads as an empty string and is left
    // out, as is one such as "walked" that is not in the set.
    std::vector<Event> intentEvents() const {
        std::vector<Event> out;
        for (const auto& e : stage.events) {
            if (kIntentEvents.contains(e.value("t", ""))) out.push_back(e);
        }
        return out;
    }
};

// Every key of the expected event has that value in the one sent.
bool matches(const Event& sent, const Event& want) {
    // The comparison runs one way only: {"t": "mood", "mood": "normal"} also accepts an event that
    // names the cat. An expected event with no keys would accept anything. Presence is tested
    // before the value is read, because the sent event is const and a missing key cannot be added
    // to it.
    for (const auto& [k, v] : want.items()) {
        if (!sent.contains(k) || sent[k] != v) return false;
    }
    return true;
}

// One case of the table, filled by position. The members from fields on have defaults, so most
// rows stop early, and a row that needs a late one writes {} for those it skips. A new member
// belongs at the end, or the existing rows shift.
struct Row {
    // Shown by SCOPED_TRACE with a failure, so it is what tells one row from another.
    const char* what;
    std::string intent;
    // Called without a check for emptiness, so a row with nothing to prepare passes none; an empty
    // std::function would throw when called.
    std::function<void(Choreographer&)> state;
    bool answer;
    // The full list of intent events expected, in order. The count must match exactly, while the
    // keys inside each event may be given in part.
    std::vector<Event> events;
    // Receives the clock as read just before the intent was handled. Rows compare stored times
    // with it for equality, which works because the fake clock stands still during the call.
    std::function<void(const Choreographer&, double now)> fields = {};
    // Edits the clip list before the bird is made from it; the two later hooks, state and fields,
    // get the finished bird.
    std::function<void(std::vector<ClipSpec>&)> sheet = {};
    // Left out, it stands for a default World, which the sidestep rows treat as the built-in one.
    std::optional<World> world = std::nullopt;
    std::string bird = "duvedo";
    double x = 110;
};

// Names duvedo as the cat whatever bird the row uses, so a row for another bird cannot expect its
// events through this helper.
Event unavailable(const std::string& intent, const std::string& why) {
    return {{"t", "unavailable"}, {"cat", "duvedo"}, {"intent", intent}, {"why", why}};
}

// A sidestep needs two things at once: the world's list for that bird and the named clip on its
// sheet. This gives the first and withStep the second. The rows with only one of them both expect
// the "no sidestep clips" answer.
World garden(bool steps) {
    World w;
    w.name = "garden";
    if (steps) w.sidestep["duvedo"] = {"stepLeft"};
    return w;
}

// Rows are independent: each gets its own clips, world and bird, so they can be reordered or added
// freely. The lambdas before the table are states and sheet edits that several rows share.
TEST_F(Intents, oneTableOfIntentAndState) {
    const auto none = [](Choreographer&) {};
    // Sets the flag alone; the bird is still drawn where it was seated. That is enough to see how
    // an intent is answered, while the real way out and back has its own test at the end.
    const auto away = [](Choreographer& p) { p.away = true; };
    const auto walking = [](Choreographer& p) { p.walking = true; };
    // With entered left true, a request may be carried out before handle returns. The two
    // groomFace gag rows show the difference: off stage gagWanted still holds the name, on stage
    // it is empty and the clip is playing.
    const auto offstage = [](Choreographer& p) { p.entered = false; };  // the chooser leaves requests standing
    // Clip, pose and want are set together so that they agree: the bird lies, shows its sleeping
    // loop and wishes to go on sleeping. Waking intents then have a real state to undo.
    const auto lyingAsleep = [](Choreographer& p) {
        p.cat->play("sleep", 0, 110, 1);
        p.pose = "lie";
        p.want = Want::sleep;
    };
    const auto withStep = [](std::vector<ClipSpec>& cs) { cs.push_back(sitAction("stepLeft")); };
    // Takes away the only clip on this sheet known to lead up from lying, so getting up has no
    // route.
    const auto withoutWake = [](std::vector<ClipSpec>& cs) { std::erase_if(cs, [](auto& c) { return c.name == "wake"; }); };

    const std::vector<Row> rows{
        // Exact, case-sensitive words.
        {"a capitalised word", "Sleep", none, false, {unavailable("Sleep", "unknown intent")}},
        {"an unknown word", "dance", none, false, {unavailable("dance", "unknown intent")}},
        // Room mode and peeking are taken in every state.
        {"room:on while away", "room:on", away, true, {}, [](auto& p, double) { EXPECT_TRUE(p.roomMode); }},
        {"room:off while walking", "room:off", [](Choreographer& p) { p.walking = true; p.roomMode = true; }, true, {},
         [](auto& p, double) { EXPECT_FALSE(p.roomMode); }},
        {"peek:on", "peek:on", [](Choreographer& p) { p.spot = Choreographer::Spot{90, 1}; }, true, {},
         [this](auto& p, double) {
             EXPECT_TRUE(p.peek);
             EXPECT_FALSE(p.needsRehome);  // set, and cleared by the rehoming that follows at once
             // The state put a resting place at 90; switching peek on drops it, while the next
             // row, with peek already on, expects it kept.
             EXPECT_FALSE(p.spot);
             EXPECT_TRUE(stage.clipped[0]);
         }},
        {"peek:on a second time changes nothing but the clipping",
         "peek:on", [](Choreographer& p) { p.peek = true; p.spot = Choreographer::Spot{90, 1}; }, true, {},
         [this](auto& p, double) {
             // The intent still answers true and the clipping is still sent to the stage, but
             // without a change of peek the resting place stays valid.
             EXPECT_FALSE(p.needsRehome);
             EXPECT_TRUE(p.spot);
             EXPECT_TRUE(stage.clipped[0]);
         }},
        // Exit and enter.
        {"exit in room mode", "exit", [](Choreographer& p) { p.roomMode = true; }, true, {},
         [](auto& p, double now) {
             // Made due at once, the exit is tried on the spot, and the next one scheduled.
             EXPECT_FALSE(p.exitAsked);
             EXPECT_GT(p.exitDueAt, now);
         }},
        {"exit in room mode while peeking", "exit", [](Choreographer& p) { p.roomMode = true; p.peek = true; }, false,
         {}, [](auto& p, double) { EXPECT_FALSE(p.exitAsked); }},
        {"exit wanting sleep", "exit", [](Choreographer& p) { p.roomMode = true; p.want = Want::sleep; }, false, {}},
        {"exit while away", "exit", [](Choreographer& p) { p.roomMode = true; p.away = true; }, false, {}},
        {"enter in the room", "enter", none, false, {}},
        {"enter while away", "enter", [](Choreographer& p) { p.away = true; p.awayUntil = 1e9; }, true, {},
         [](auto& p, double now) { EXPECT_EQ(p.awayUntil, now); }},
        // Away.
        {"sleep while away", "sleep", [](Choreographer& p) { p.away = true; p.awayUntil = 1e9; }, true, {},
         [](auto& p, double now) {
             // The wish is kept and the return brought forward from 1e9 to now, while want stays
             // at sit until the bird is back. No "deferred" event is expected here, unlike for the
             // same intent during a walk.
             EXPECT_EQ(p.deferredIntent, std::optional<std::string>("sleep"));
             EXPECT_EQ(p.awayUntil, now);
             EXPECT_EQ(p.want, Want::sit);
         }},
        {"wake while away", "wake", [](Choreographer& p) { p.away = true; p.want = Want::sleep; }, true, {},
         [](auto& p, double) { EXPECT_EQ(p.want, Want::sit); }},
        {"look while away", "look", away, false, {}},
        {"walk while away", "walk", away, false, {}, [](auto& p, double) { EXPECT_FALSE(p.walkAsked); }},
        {"a mood while away", "mood:low", away, true, {{{"t", "mood"}, {"cat", "duvedo"}, {"mood", "low"}}}},
        {"a perch while away", "perch:left", away, true, {}, [](auto& p, double) { EXPECT_EQ(p.wantPerch, "left"); }},
        // Walking.
        {"sleep while walking", "sleep", walking, true,
         {{{"t", "deferred"}, {"cat", "duvedo"}, {"intent", "sleep"}, {"why", "walking"}}},
         [](auto& p, double) {
             // The answer is true although nothing has changed yet: accepted means kept. There is
             // room for one intent, so the next row's "wake" takes the place of a kept "sleep".
             EXPECT_EQ(p.deferredIntent, std::optional<std::string>("sleep"));
             EXPECT_EQ(p.want, Want::sit);
         }},
        {"wake while walking replaces a kept sleep", "wake",
         [](Choreographer& p) { p.walking = true; p.deferredIntent = "sleep"; }, true,
         {{{"t", "deferred"}, {"intent", "wake"}}},
         [](auto& p, double) { EXPECT_EQ(p.deferredIntent, std::optional<std::string>("wake")); }},
        {"look while walking", "look", walking, false, {}},
        {"gag while walking", "gag:groomFace", walking, false, {}, [](auto& p, double) { EXPECT_FALSE(p.gagWanted); }},
        {"a mood while walking is taken at once", "mood:normal", walking, true, {{{"t", "mood"}, {"mood", "normal"}}},
         [](auto& p, double) { EXPECT_EQ(p.mood, "normal"); }},
        // Asked walks.
        {"walk:look", "walk:look", offstage, true, {},
         [](auto& p, double now) {
             // The four fields together form the request. They can be read here because the bird
             // has not entered, so the chooser has not used them up.
             EXPECT_TRUE(p.walkAsked);
             EXPECT_TRUE(p.walkWantLook);
             EXPECT_EQ(p.walkAskedAt, now);
             EXPECT_EQ(p.actionDue, 0.0001);
         }},
        {"walk asked again keeps its first time", "walk",
         [](Choreographer& p) { p.entered = false; p.walkAsked = true; p.walkAskedAt = 50; p.walkWantLook = true; },
         true, {},
         [](auto& p, double) {
             // Asking twice keeps the older time, 50, but the look follows the latest request:
             // plain "walk" clears the flag that an earlier "walk:look" would have set.
             EXPECT_EQ(p.walkAskedAt, 50);
             EXPECT_FALSE(p.walkWantLook);
         }},
        {"walk in the mood free", "walk", [](Choreographer& p) { p.mood = "free"; }, false, {}},
        {"walk wanting sleep", "walk", [](Choreographer& p) { p.want = Want::sleep; }, false, {}},
        // Perches and sidesteps.
        {"perch: with nothing after it", "perch:", none, true, {}, [](auto& p, double) { EXPECT_EQ(p.wantPerch, ""); }},
        {"step: in the built-in world", "step:left", none, false,
         {unavailable("step:left", "no sidestep clips on this computer")}, {}, withStep},
        {"step: elsewhere, without sidestep clips", "step:left", none, false,
         {unavailable("step:left", "no sidestep clips on this computer")}, {}, {}, garden(true)},
        {"step: elsewhere", "step:anywhere", offstage, true, {},
         [](auto& p, double) { EXPECT_EQ(p.stepWanted, std::optional<std::string>("anywhere")); }, withStep,
         garden(true)},
        {"step: while peeking", "step:left", [](Choreographer& p) { p.peek = true; }, false,
         {unavailable("step:left", "not now")}, {}, withStep, garden(true)},
        // Moods.
        {"mood: with nothing after it", "mood:", [](Choreographer& p) { p.mood = "normal"; }, true,
         {{{"t", "mood"}, {"cat", "duvedo"}, {"mood", "ready"}}}, [](auto& p, double) { EXPECT_EQ(p.mood, "ready"); }},
        {"mood: an unknown word", "mood:sunny", none, true, {}, [](auto& p, double) { EXPECT_EQ(p.mood, "ready"); }},
        {"mood:reset from ready", "mood:reset", offstage, true, {},
         [](auto& p, double) {
             // The reset is only noted at this point, and no mood event is expected, since this
             // bird has not entered.
             EXPECT_TRUE(p.resetPending);
             EXPECT_EQ(p.actionDue, 0.0001);
         }},
        {"mood:reset is carried out by the chooser", "mood:reset", [](Choreographer& p) { p.mood = "critical"; }, true,
         {{{"t", "mood"}, {"mood", "ready"}}},
         [](auto& p, double) {
             // The same intent on an entered bird runs to its end inside handle: the mood goes
             // from critical to ready, its event is sent and the pending flag falls.
             EXPECT_FALSE(p.resetPending);
             EXPECT_EQ(p.actingClip, "happyPaw");  // the bird's reset action
         }},
        // Gags.
        {"gag: a clip the sheet lacks", "gag:juggle", none, false,
         {unavailable("gag:juggle", "no such clip on this computer")}},
        {"gag: a clip the sheet lacks, in the mood free", "gag:juggle", [](Choreographer& p) { p.mood = "free"; },
         false, {unavailable("gag:juggle", "no such clip on this computer")}},
        {"gag: in the mood free", "gag:groomFace", [](Choreographer& p) { p.mood = "free"; }, false,
         {unavailable("gag:groomFace", "not in mood free")}},
        {"gag: in a quiet mood", "gag:groomFace", [](Choreographer& p) { p.mood = "empty"; }, false,
         {unavailable("gag:groomFace", "not in mood empty")}},
        {"gag: a loop", "gag:sitBreathe", none, false,
         {unavailable("gag:sitBreathe", "not an action this cat plays from sitting")}},
        {"gag: a standing clip no route plays", "gag:walk", none, false,
         {unavailable("gag:walk", "not an action this cat plays from sitting")}},
        {"gag: a clip that does not fit where the bird sits", "gag:groomFace", none, false,
         {unavailable("gag:groomFace",
                      "does not fit here: feet past the edge: groomFace frame 0 at -176\u2026-160, panel 0\u2026380")},
         [](auto& p, double) { EXPECT_FALSE(p.gagWanted); }, {}, {}, "duvedo", -200},
        {"gag: kept for the chooser", "gag:groomFace", offstage, true, {},
         [](auto& p, double) {
             // Holds the bare clip name, without the "gag:" in front, ready for the chooser.
             EXPECT_EQ(p.gagWanted, std::optional<std::string>("groomFace"));
             EXPECT_EQ(p.actionDue, 0.0001);
         }},
        {"gag: played", "gag:groomFace", none, true, {},
         [](auto& p, double) {
             EXPECT_FALSE(p.gagWanted);
             EXPECT_EQ(p.actingClip, "groomFace");
         }},
        // Clicks on an awake bird: the 20 s ladder and the 60 s series.
        {"click 20 s after the last goes up the ladder", "click",
         [](Choreographer& p) {
             // Keeps the chooser from taking the click, so that clickWanted can still be read. In
             // the row where the click is played it is back at 0.
             p.entered = false;
             p.clickStep = 2;
             p.lastClickAt = platform::mediaTime() - 20;
             p.clickSeries = {"a", "b"};
         },
         true, {{{"t", "clickAnswer"}, {"cat", "duvedo"}, {"step", 3}}},
         [](auto& p, double now) {
             // A gap of exactly 20 s still counts as going on, so step 2 becomes 3. The time of
             // this click replaces the old one, and the next gap is measured from it.
             EXPECT_EQ(p.clickStep, 3);
             EXPECT_EQ(p.clickWanted, 3);
             EXPECT_EQ(p.lastClickAt, now);
             EXPECT_EQ(p.clickSeries, (std::vector<std::string>{"a", "b"}));
         }},
        {"click 20.001 s after starts again, keeping the series' last", "click",
         [](Choreographer& p) {
             p.entered = false;
             p.clickStep = 2;
             p.lastClickAt = platform::mediaTime() - 20.001;
             p.clickSeries = {"a", "b"};
         },
         true, {{{"t", "clickAnswer"}, {"step", 1}}},
         [](auto& p, double) {
             // A gap of 20.001 s is past the ladder's limit, so the step falls to 1, but it is
             // within the 60 s of the series. The series is therefore cut to its last entry, {"a",
             // "b"} to {"b"}, and not emptied.
             EXPECT_EQ(p.clickStep, 1);
             EXPECT_EQ(p.clickSeries, (std::vector<std::string>{"b"}));
         }},
        {"greet after a minute: step 1, no answer event, the series emptied", "greet",
         [](Choreographer& p) {
             p.entered = false;
             p.clickStep = 3;
             p.lastClickAt = platform::mediaTime() - 61;
             p.clickSeries = {"a", "b"};
         },
         true, {},
         [](auto& p, double) {
             // 61 s is past both limits: the step starts at 1 and the series goes altogether. A
             // greeting sets clickStep and clickWanted as a click does, and differs in sending no
             // clickAnswer.
             EXPECT_EQ(p.clickStep, 1);
             EXPECT_EQ(p.clickWanted, 1);
             EXPECT_TRUE(p.clickSeries.empty());
         }},
        {"click played from the ladder", "click", none, true, {{{"t", "clickAnswer"}, {"step", 1}}},
         [](auto& p, double) {
             // Step 1 plays the look. The clip's name joins the series once it is played, and
             // clickWanted returns to 0 so that the same click is not answered twice.
             EXPECT_EQ(p.actingClip, "lookAtYouSit");
             EXPECT_EQ(p.clickSeries, (std::vector<std::string>{"lookAtYouSit"}));
             EXPECT_EQ(p.clickWanted, 0);
         }},
        {"click in the mood free", "click", [](Choreographer& p) { p.mood = "free"; }, false, {}},
        // Clicks on a sleeping bird run "wake" inside.
        {"click on a lying bird", "click", lyingAsleep, true,
         {{{"t", "clicked"}, {"cat", "duvedo"}, {"asleep", true}, {"wakeLook", false}, {"woke", true},
           {"walkAsked", true}}},
         [](auto& p, double now) {
             // One click does two things to a sleeper: it plans the way up, starting with "wake",
             // and asks for a walk with a look. Where no way up exists, the next row expects no
             // walk to be asked for either.
             EXPECT_EQ(p.want, Want::sit);
             EXPECT_TRUE(p.walkWantLook);
             EXPECT_EQ(p.walkAskedAt, now);
             EXPECT_EQ(p.plan.front(), "wake");
         }},
        {"click on a lying bird that cannot get up", "click", lyingAsleep, true,
         {{{"t", "clicked"}, {"wakeLook", false}, {"woke", false}, {"walkAsked", false}}},
         [](auto& p, double) { EXPECT_FALSE(p.walkAsked); }, withoutWake},
        {"click on a lying bird with a waking look", "click", lyingAsleep, true,
         {{{"t", "clicked"}, {"wakeLook", true}, {"woke", true}}},
         [](auto& p, double) { EXPECT_TRUE(p.wakeWithLook); },
         [](std::vector<ClipSpec>& cs) { cs.push_back(sitAction("sitWakeLook")); }},
        // Hover.
        {"the first hover after start", "hover", none, true, {{{"t", "hoverLook"}, {"cat", "duvedo"}}},
         [](auto& p, double now) {
             // A hover only leaves a request: lookWanted is still set after handle returns, though
             // this bird has entered. The intent "look" differs, as its row expects the clip to be
             // playing by then.
             EXPECT_EQ(p.lastHoverAt, now);
             EXPECT_TRUE(p.lookWanted);
             EXPECT_EQ(p.actionDue, 0.0001);
         }},
        {"a hover 25 s after the last", "hover", [](Choreographer& p) { p.lastHoverAt = platform::mediaTime() - 25; },
         false, {}, [](auto& p, double) { EXPECT_FALSE(p.lookWanted); }},
        {"a hover 8 s after a click", "hover", [](Choreographer& p) { p.lastClickAt = platform::mediaTime() - 8; },
         false, {}},
        {"a hover on a bird that does not answer hovers", "hover", none, false, {}, {}, {}, {}, "vido"},
        {"a hover in a quiet mood", "hover", [](Choreographer& p) { p.mood = "critical"; }, false, {}},
        {"a hover while a look plays", "hover", [](Choreographer& p) { p.cat->play("lookAtYouSit", 0, 110, 1); },
         false, {}},
        // Look.
        {"look while standing", "look", [](Choreographer& p) { p.pose = "stand"; }, false,
         {unavailable("look", "not sitting")}},
        {"look without a look clip", "look", none, false, {unavailable("look", "no look-at-you clip from sit")}, {},
         [](std::vector<ClipSpec>& cs) { std::erase_if(cs, [](auto& c) { return c.name == "lookAtYouSit"; }); }},
        {"look while a breath is queued plays at once", "look",
         [](Choreographer& p) { p.cat->queue("sitBreathe", 20, 0, 0); }, true, {},
         [](auto& p, double) {
             // The request is already used up and the look is the acting clip, so it did not wait
             // for the queued breath to have its turn.
             EXPECT_FALSE(p.lookWanted);
             EXPECT_EQ(p.actingClip, "lookAtYouSit");
         }},
        // Sleep and wake.
        {"sleep with room to lie down", "sleep", none, true, {{{"t", "planned"}, {"intent", "sleep"}}},
         [](auto& p, double) {
             // The plan follows the poses: sitUp takes sit to stand, sleepIn takes stand to lie,
             // and the sleep loop keeps lie. Each clip has to start in the pose where the one
             // before it ends.
             EXPECT_EQ(p.want, Want::sleep);
             EXPECT_FALSE(p.sittingSleep);
             EXPECT_EQ(p.plan, (std::vector<std::string>{"sitUp", "sleepIn", "sleep"}));
         }},
        {"sleep without room to lie down sleeps sitting", "sleep",
         [](Choreographer& p) { p.spot = Choreographer::Spot{-20, 1}; }, true,
         {{{"t", "planned"}, {"cat", "duvedo"}, {"intent", "sleep"}, {"style", "sit"},
           {"why", "lying down and back does not fit at this width"}}},
         [](auto& p, double) {
             // The feet lie at x + 24 to x + 40, as the text of the gag row at -200 shows, so at
             // -20 they are at 4 to 20, still on the panel. Sitting is possible there and only the
             // lying route is turned down. Sleep is accepted all the same, unlike in the next row,
             // where the route itself is missing.
             EXPECT_EQ(p.want, Want::sleep);
             EXPECT_TRUE(p.sittingSleep);
         },
         {}, {}, "duvedo", -20},
        {"sleep with no way to lie or doze", "sleep", none, false,
         {unavailable("sleep", "no clip from sit to standing (sitUp / t\u00f5useb), no sleepIn and no sitting doze")},
         [](auto& p, double) { EXPECT_EQ(p.want, Want::sit); },
         [](std::vector<ClipSpec>& cs) { std::erase_if(cs, [](auto& c) { return c.name == "sleepIn"; }); }},
        {"sit-idle while sitting awake", "sit-idle", none, true, {},
         [](auto& p, double) {
             // The bird is already where the intent wants it, so the answer is true and no clips
             // are planned.
             EXPECT_EQ(p.want, Want::sit);
             EXPECT_TRUE(p.plan.empty());
         }},
        {"wake while lying gets up", "wake", lyingAsleep, true, {},
         [](auto& p, double) { EXPECT_EQ(p.plan, (std::vector<std::string>{"wake", "sitDown"})); }},
        {"wake while lying, with no way up", "wake", lyingAsleep, false, {},
         [](auto& p, double) { EXPECT_EQ(p.want, Want::sit); }, withoutWake},
    };

    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Set for each row, with the default where a row names none, so that a garden from one row
        // cannot reach the next. It comes before the bird is built.
        setCurrentWorld(r.world.value_or(World{}));
        stage.clipped.clear();
        auto clips = fullSheet();
        if (r.sheet) r.sheet(clips);
        const auto p = bird(clips, r.bird, r.x);
        int moodChanges = 0;
        p->onMoodChanged = [&] { ++moodChanges; };
        // Runs after the bird is seated, because seating writes entered and pose; done earlier, a
        // state such as offstage would be undone.
        r.state(*p);
        // Drops whatever seating the bird and preparing its state sent, so only events from handle
        // are compared.
        stage.events.clear();
        const double now = fake.mediaTime();
        EXPECT_EQ(p->handle(r.intent), r.answer);
        const auto sent = intentEvents();
        // Must stop here on a mismatch, since the loop below indexes both lists by the same i. As
        // an ASSERT it ends the whole test, so later rows are not run after it.
        ASSERT_EQ(sent.size(), r.events.size()) << Event(sent).dump();
        for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(matches(sent[i], r.events[i])) << sent[i].dump();
        // Checked on each row, so an intent that lays the scene out without reason shows up
        // anywhere in the table. Among these rows only "mood:low" enters or leaves the mood low.
        EXPECT_EQ(moodChanges, r.intent == "mood:low" ? 1 : 0);
        if (r.fields) r.fields(*p, now);
        // Takes this row's bird off the stage, so the next one does not share the panel with it.
        // It also keeps the stage from holding a bird whose mood callback refers to this row's
        // counter.
        stage.planners.clear();
        stage.events.clear();
    }
}

TEST_F(Intents, onlyAChangeFromOrToLowLaysTheSceneOut) {
    const auto p = bird(fullSheet());
    int changes = 0;
    p->onMoodChanged = [&] { ++changes; };
    // The numbers are running totals. Entering low makes it 1, low again adds nothing, leaving for
    // critical makes it 2, and critical to empty stays at 2, as neither side is low.
    for (const auto& [intent, want] : std::vector<std::pair<std::string, int>>{
             {"mood:normal", 0}, {"mood:low", 1}, {"mood:low", 1}, {"mood:critical", 2}, {"mood:empty", 2}}) {
        EXPECT_TRUE(p->handle(intent));
        EXPECT_EQ(changes, want) << intent;
    }
}

// "sleep" during a walk is kept, and replayed on the main queue's next turn after the walk ends.
TEST_F(Intents, anIntentKeptDuringAWalkIsReplayedAfterIt) {
    const auto p = bird(fullSheet(), "duvedo", 100);
    // Serves twice: it holds what the bird wanted at the moment the walk ended, and being filled
    // it stops the tick loop.
    std::optional<Want> wantWhenWalked;
    // A copy of the stage's own handler, taken before it is replaced. The wrapper passes each
    // event on to it, so the stage still records them; calling p->emit from inside would call the
    // wrapper again without end.
    const auto stageEmit = p->emit;
    p->emit = [&, stageEmit](const Event& e) {
        if (e["t"] == "walked") wantWhenWalked = p->want;
        stageEmit(e);
    };
    ASSERT_TRUE(p->handle("walk"));
    ASSERT_TRUE(p->walking);
    EXPECT_TRUE(p->handle("sleep"));
    EXPECT_EQ(p->deferredIntent, std::optional<std::string>("sleep"));
    EXPECT_EQ(p->want, Want::sit);
    // The cap of 400 ticks turns a walk that does not end into a failed assertion on the next
    // line, not a hang.
    for (int i = 0; i < 400 && !wantWhenWalked; ++i) stage.tick();
    ASSERT_TRUE(wantWhenWalked);
    EXPECT_EQ(*wantWhenWalked, Want::sit);  // not inside the walk's end
    // The field is already empty while want is still sit: the intent has been handed to the main
    // queue, and the single tick below runs it.
    EXPECT_FALSE(p->deferredIntent);
    stage.tick();
    EXPECT_EQ(p->want, Want::sleep);
}

// Away for real: "enter" walks the bird back in at once; "sleep" brings it back in about 0.3 s
// and it lies down once its entry walk ends.
TEST_F(Intents, enterAndSleepWhileAway) {
    auto p = stage.add(makeBird({.name = "duvedo", .clips = fullSheet()}), 0.15, -1);
    stage.layout(0, 400);
    p->entered = true;
    p->pose = "sit";
    p->random = std::make_shared<SeededRandom>(7);
    // layoutHomeX is filled by the layout call above, so reading it before that would dereference
    // an empty optional.
    show(*p, "sitBreathe", *p->layoutHomeX, -1);
    // Walks the bird out for real through startExit, so the state on return is the choreographer's
    // own and not a flag set by hand. Room mode is on only for the exit. An ASSERT in here leaves
    // the lambda, not the test.
    const auto leave = [&] {
        p->roomMode = true;
        p->exitAsked = true;
        ASSERT_TRUE(p->startExit(fake.mediaTime(), 0));
        for (int i = 0; i < 300 && !p->away; ++i) stage.tick();
        ASSERT_TRUE(p->away);
        p->roomMode = false;
        // Cleared after each exit, so the "planned" event looked for at the end must come from the
        // second return.
        stage.events.clear();
    };
    // Ticks until the entry walk is over, then once more, because a kept intent is replayed on the
    // turn after the walk and not inside it.
    const auto walkIn = [&] {
        for (int i = 0; i < 600 && p->walking; ++i) stage.tick();
        ASSERT_FALSE(p->walking);
        stage.tick();
    };

    leave();
    EXPECT_TRUE(p->handle("enter"));
    // No tick lies between the intent and this check: the return starts within handle itself.
    EXPECT_FALSE(p->away);
    EXPECT_EQ(p->walkMode, "entry");
    walkIn();
    EXPECT_EQ(p->pose, "sit");

    leave();
    const double asked = fake.mediaTime();
    EXPECT_TRUE(p->handle("sleep"));
    EXPECT_EQ(p->want, Want::sit);  // kept for after the return
    EXPECT_EQ(p->deferredIntent, std::optional<std::string>("sleep"));
    for (int i = 0; i < 100 && p->away; ++i) stage.tick();
    ASSERT_FALSE(p->away);
    // The clock moves only with the ticks, so the wait is measured in fake time and may lie
    // between 0.25 and 0.35 s.
    EXPECT_NEAR(fake.mediaTime() - asked, 0.3, 0.05);
    EXPECT_EQ(p->walkMode, "entry");
    // Being back is not enough: the entry walk is still running, and the wish has to wait for its
    // end too.
    EXPECT_EQ(p->want, Want::sit);
    walkIn();
    EXPECT_EQ(p->want, Want::sleep);
    EXPECT_FALSE(p->deferredIntent);
    // Shows that the replayed intent went through the usual planning and did not merely set want.
    EXPECT_FALSE(eventsOf("planned").empty());
}

}  // namespace
}  // namespace zephrane::choreo::testing
