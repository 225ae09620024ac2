// The planner of one bird: its state, its hooks into the stage and the other bird, and every
// operation that decides what the bird plays. Main thread only.
#pragma once

#include "engine/choreo/random_source.hpp"
#include "engine/choreo/settings.hpp"
#include "engine/core/cat.hpp"
#include "engine/platform/timer.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace zephrane::choreo {

using Event = nlohmann::json;
using Clips = std::vector<ClipInfo>;

class Choreographer : public std::enable_shared_from_this<Choreographer> {
public:
    enum class Want { sit, sleep };
    static std::optional<Want> wantFrom(std::string_view raw);
    static std::string_view rawValue(Want w);

    struct Leg {
        ClipInfo clip;
        long long from = 0;
        long long to = 0;
    };

    struct Sim {
        bool ok = true;
        std::string why;
        double feetMin = std::numeric_limits<double>::max();
        double feetMax = -std::numeric_limits<double>::max();
        double overlapMax = 0;
        double endX = 0;
        double endFacing = 1;
        int passFrames = 0;
        double bodyMin = std::numeric_limits<double>::max();
        double bodyMax = -std::numeric_limits<double>::max();
    };

    struct WalkPlan {
        std::string kind;
        std::vector<Leg> legs;
        bool ok = false;
        std::string why;
        bool front = false;
        double endX = 0;
        double endFacing = 1;
        double moved = 0;
        double seconds = 0;
        bool look = false;
        std::vector<double> feet;
        std::vector<double> body;
        double startX = 0;
        double startFacing = 1;
        int passFrames = 0;
    };

    struct IdleReach {
        std::string name;
        bool rest = false;
        double bodyMin = 0;
        double bodyMax = 0;
        bool fits = false;
    };

    struct Overhang {
        double left = 0;
        double right = 0;
    };
    struct ClipOverhang {
        std::string name;
        double left = 0;
        double right = 0;
    };
    struct Spot {
        double x = 0;
        double facing = 1;
    };
    struct CurlRoute {
        ClipInfo sitCurl, curlSleep, curlSit;
    };
    struct DozeRoute {
        ClipInfo sitSleepIn, sitSleep, sitWake;
    };
    struct OtherNow {
        HostRange body;
        std::optional<HostRange> head;
    };
    struct OtherActing {
        std::set<std::string> clips;
        double lastStart = 0;
    };
    struct Stepping {
        std::string clip;
        double x = 0;
        double facing = 1;
    };
    struct MoveDue {
        bool due = false;
        double now = 0;
    };

    Choreographer(std::shared_ptr<Cat> cat, double home, double facing);
    Choreographer(const Choreographer&) = delete;
    Choreographer& operator=(const Choreographer&) = delete;

    // ---- State, in the order the stage and the other operations know it.
    const std::shared_ptr<Cat> cat;
    const std::string name;
    double home;
    double layoutFacing;
    std::optional<double> layoutHomeX;
    std::optional<Spot> spot;
    double panelLeft = 0;
    double panelWidth = 380;
    std::function<std::vector<HostRange>()> obstacles = [] { return std::vector<HostRange>{}; };
    std::function<std::optional<OtherNow>()> otherNow = [] { return std::optional<OtherNow>{}; };
    std::function<std::shared_ptr<Cat>()> otherCat = [] { return std::shared_ptr<Cat>{}; };
    bool inFront = false;
    std::function<void(bool)> setFront = [](bool) {};
    std::function<void(bool)> setBehind = [](bool) {};
    bool frontHeld = false;
    double frontUntil = 0;
    double overlapAllowance = 30;
    double overlapShareNow = 0.25;
    std::function<void(const Event&)> emit = [](const Event&) {};
    bool needsRehome = false;
    double homeShift = 0;
    std::string perchId = "top";
    std::string wantPerch = "top";
    bool fadeInOnShow = false;
    std::string pose = "none";
    Want want = Want::sit;
    std::vector<std::string> plan;
    std::vector<std::string> lastIdle;  // newest first
    std::unique_ptr<platform::Timer> holdTimer;
    bool lookWanted = false;
    std::optional<std::string> endedReported;
    bool entered = false;
    std::shared_ptr<RandomSource> random = systemRandom();
    bool wakeWithLook = false;
    std::function<double()> otherWalkingUntil = [] { return 0.0; };
    std::function<bool()> otherSettled = [] { return true; };
    std::function<bool()> otherWantsMove = [] { return false; };
    bool walking = false;
    double walkUntil = 0;
    std::optional<Leg> walkCurrent;
    std::vector<Leg> walkQueue;
    double walkDueAt = 0;
    bool walkAsked = false;
    double walkAskedAt = 0;
    bool walkWantLook = false;
    std::optional<std::string> deferredIntent;
    std::string lastWalkKind;
    std::optional<Spot> walkEnd;
    int walksDone = 0;
    int walkRefusals = 0;
    std::vector<Event> walkLog;
    bool replanRetry = false;
    bool roomMode = false;
    bool peek = false;
    double peekLookDue = 0;
    bool away = false;
    double awaySide = 0;
    double awayUntil = 0;
    std::unique_ptr<platform::Timer> awayTimer;
    double exitDueAt = 0;
    std::string walkMode = "room";
    std::function<bool()> otherAway = [] { return false; };
    std::function<void(bool)> setClip = [](bool) {};
    int exitsDone = 0;
    int entriesDone = 0;
    bool exitAsked = false;
    std::optional<std::string> oneClipExit;
    bool inReached = false;
    bool sittingSleep = false;
    double actionDue = 0;
    double actionStartAt = 0;
    std::string actingClip;
    double actingUntil = 0;
    std::string mood = "ready";
    std::function<void()> onMoodChanged = [] {};
    std::optional<std::string> gagWanted;
    int clickWanted = 0;
    int clickStep = 0;
    double lastClickAt = 0;
    double lastHoverAt = -1000;
    bool resetPending = false;
    double lookDueAt = 0;
    std::map<std::string, double> lastRareAt;
    bool pendingIsAction = false;
    std::vector<std::string> clickSeries;
    bool clickAsked = false;
    std::function<OtherActing()> otherActing = [] { return OtherActing{}; };
    std::vector<std::string> lastLoops;
    std::optional<Stepping> stepping;
    std::optional<std::string> stepWanted;
    double stepDueAt = 0;
    int stepsDone = 0;
    int stepRefusals = 0;
    bool pairHold = false;
    std::function<void(const std::string&)> onPairBreak = [](const std::string&) {};

    // ---- Clip catalogue and pose lookups.
    Clips clips(std::string_view from, std::string_view to) const;
    std::optional<ClipInfo> clip(const std::vector<std::string>& named, std::string_view from, std::string_view to) const;
    std::optional<ClipInfo> sitDownClip() const;
    std::optional<ClipInfo> lieLoopClip() const;
    std::optional<CurlRoute> curlRoute() const;
    std::optional<Sim> curlRouteFit() const;
    std::optional<DozeRoute> sitDozeRoute() const;
    std::optional<Clips> lieRoute(std::string_view from) const;
    Clips sitLookClips() const;
    Clips sitIdleClips() const;
    Clips sitLoopClips() const;
    NameSet breathNames() const;
    NameSet breathAndSidestepNames() const;
    std::vector<Clips> standActionRoutes() const;
    bool isStandActionStep(const std::string& from, const std::string& to) const;
    bool canJoin(const std::optional<ClipInfo>& from, const std::string& to) const;
    NameSet reachableSitNames() const;
    std::optional<ClipInfo> nextStepHome(const ClipInfo& after) const;
    Sim simulateClips(const Clips& route, long long from, double x, double facing, bool useObstacles,
                      bool ignoreEdges, bool checkFaces, std::optional<bool> front) const;
    static std::string routeName(const Clips& route);
    static std::vector<Clips> routes(const std::vector<Clips>& all, const std::optional<std::vector<std::string>>& named);
    bool measured(const ClipInfo& c) const;
    bool allMeasured(const Clips& cs) const;
    // The clip a sitting bird stands up with, sits down with from standing, lies down with.
    std::optional<ClipInfo> sitUpClip() const;
    std::optional<ClipInfo> standToSitClip() const;
    std::optional<ClipInfo> lieDownClip() const;

    // ---- Fit simulation.
    Sim simulate(const std::vector<Leg>& legs, double x, double facing, bool useObstacles, bool ignoreEdges,
                 bool checkFaces, std::optional<bool> front, const std::set<int>& edgeFreeLegs, double headPad,
                 int passLimit, const std::set<int>& passLegs) const;
    Clips sidestepClips() const;
    double ptPerPx(const ClipInfo& c) const;

    // ---- Idle routes at home.
    std::vector<IdleReach> idleReach(double x, std::optional<double> facing) const;
    bool lieFits() const;

    // ---- Walk planner.
    std::vector<WalkPlan> planWalk(long long fromFrame, double x, double facing) const;
    std::optional<ClipInfo> walkClip() const;
    std::optional<ClipInfo> turnClip() const;
    std::optional<ClipInfo> standLookClip() const;
    std::vector<long long> walkStops(long long from, const std::vector<long long>& phases, const ClipInfo& walk) const;
    int entryFrame(const ClipInfo& of, const std::optional<ClipInfo>& after) const;

    // ---- Walk execution.
    bool startWalk(double now, double lead);
    std::optional<WalkPlan> chooseWalkPlan(const std::vector<WalkPlan>& plans);
    void beginWalk(const WalkPlan& plan, const std::string& mode, double at);
    bool walkLegStarted(const SwitchRecord& record);
    void abortWalk(const std::string& why);
    void finishWalk();
    std::optional<long long> handOverFrame(const std::optional<ClipInfo>& toward) const;
    int startFrame(const std::optional<ClipInfo>& in) const;
    bool canStartAction() const;
    MoveDue roomMoveDue() const;
    std::optional<ClipInfo> randomClip(const Clips& from);

    // ---- Placement and rest-pose checks.
    Sim handOverFit(const Clips& clips, bool useObstacles) const;
    std::optional<Sim> faceFit(const Clips& clips) const;
    Overhang lieOverhang(double x, std::optional<double> facing) const;
    std::vector<ClipOverhang> sitClipOverhangs(std::optional<double> facing, double x) const;
    bool frameRateAllowed(const Clips& clips) const;
    double xAtFrame(long long frame, const ClipInfo& clip, double lastX) const;

    // ---- Predicates, sort rule, follow-up timers.
    static std::string actionName(const Clips& candidate);
    bool actionAllowed(const Clips& candidate, const std::optional<std::vector<std::string>>& preferred, double now,
                       double lead) const;
    bool lastIdleOrder(const Clips& a, const Clips& b) const;
    bool canFollow(const ClipInfo& c, const std::string& name) const;
    bool canFollowAndReturn(const ClipInfo& c, const std::string& name) const;
    static bool namedIn(const Clips& candidate, const std::optional<std::vector<std::string>>& list);
    bool candidateFrameRatesAllowed(const Clips& candidate) const;
    static std::optional<SecondsRange> environmentRange(std::string_view variable);
    std::vector<Leg> entryLegs(long long from, long long passes, const ClipInfo& first, const Clips& then) const;
    bool isLookName(std::string_view name) const;
    // Arms holdTimer with one of the chooser's two follow-ups.
    void scheduleRetry();
    void scheduleOtherSitLoop(double after, Clips loops, ClipInfo playing);
    // The bodies of those timers.
    void retryBody();
    void otherSitLoopBody(const Clips& loops, const ClipInfo& playing);

    // ---- Intent handling (only the switch-out frame so far).
    int outFrame(const ClipInfo& of, const std::optional<ClipInfo>& toward) const;

    // ---- Operations built later; inert for now (false, empty or nothing).
    bool handle(const std::string& intent);
    std::optional<double> sitHomeX() const;
    void setOpacity(double opacity);
    void enterRoom();
    void appearAtHome();
    void chooseAction();
    void settle();
    void sleepSitting();
    void wakeFromSeatedSleep();
    void standIdle();
    Clips sitDownSequence(const Clips& after);
    void queueNextPlanStep();
    void actNow();
    std::optional<Clips> actionRoute(const std::string& forClip) const;
    bool inSitDoze() const;
    int quietStartFrame(const ClipInfo& of) const;
    void clipSwitched(const SwitchRecord& record);
    void clipEnded(const std::string& clip);
    void reached(const std::string& pose);
    void reachedSoon(const std::string& pose);
    void stepped(const std::string& from, const std::string& to, const SwitchRecord& record);
    bool startSidestep(double now, double lead);
    std::optional<std::string> pairReadiness(const std::string& rest, const std::optional<NameSet>& moods) const;
    bool seatForPair(const std::string& rest, int frame, int skips, int holds, int arrivalTicks);
    Event report() const;
    Event curlReport() const;

    // ---- Leaving the room and coming back.
    bool startExit(double now, double lead);
    // 0 failed, 1 started (the exit or the move to its rest clip), 2 no single-clip exit.
    int queueExitClip(double now, double lead);
    std::vector<WalkPlan> planExit(long long fromFrame, double x, double facing) const;
    void finishExit();
    void reenter();
    std::vector<WalkPlan> planEntry() const;
    void scheduleReturn(double after);

    // ---- Rehoming after layout and visibility changes.
    struct RestingLoop {
        ClipInfo clip;
        double x = 0;
        double facing = 1;
        long long frame = 0;
        bool fits = false;
    };
    void rehome(bool unseen, bool force);
    std::optional<RestingLoop> restingLoopFit() const;
    std::optional<double> fitShiftAtHome(const ClipInfo& clip) const;
    void resumeAfterPairBreak(bool wasHeld, bool rehomed);
    // Plays a clip, then the plan's next step when there is one.
    void playThenContinue(const std::string& clip, int startFrame, double x, double facing);
    // Re-places the bird seated at its home with that sit-down clip and lets it choose again.
    void placeSittingAtHome(const ClipInfo& sitDown);

    // ---- Action chooser.
    // How the chooser looks up the clips that lead back to rest: once per call (what
    // chooseAction() does), or afresh for every candidate (kept for the benchmark beside it).
    enum class ReachLookup { oncePerCall, perCandidate };
    void chooseActionWith(ReachLookup reach);

    // ---- Intent handling: the steps of handle().
    bool wakeIntent();
    bool sleepIntent();
    void moodIntent(std::string level);
    bool gagIntent(const std::string& intent);
    bool clickIntent(const std::string& intent, double now);
    bool hoverIntent(double now);
    // Plays an asked look at once when the bird only waits for a queued breath.
    void lookNow();
    // Emits "unavailable" with the reason; answers false.
    bool refuseIntent(const std::string& intent, const std::string& why);

private:
    // The delayed retry of a rest change put off while the other bird walks.
    std::unique_ptr<platform::Timer> replanTimer;
    // The clip of that name in the bird's sheet; nullptr when it has none.
    const ClipInfo* sheetClip(const std::string& clipName) const;
    // The facing of the resting place: the spot's, else the layout's.
    double restingFacing() const;
    std::optional<Spot> restingPlace() const;
    static std::vector<Leg> wholeLegs(const Clips& cs, long long firstFrom);
    double mirrorShift(const ClipInfo& from, const ClipInfo& to) const;
    void replayDeferredIntent();
    void emitEvent(Event e) const;
    // The body range lies wholly past the perch's end on that side (by sign).
    bool beyondPerch(const HostRange& body, double side) const;
    // An exit or entry fitted in front and then behind: the first fitting result (else the
    // last), and whether it asks a bird that is behind to come in front.
    std::pair<Sim, bool> fitWithFrontTrials(const std::vector<Leg>& legs, double x, double facing,
                                            const std::set<int>& edgeFree, int passLimit,
                                            const std::set<int>& passLegs) const;
    // Moves the bird while it is invisible: fade out, place, fade back in.
    void placeUnderFade(std::function<void()> place);


    // The action chooser's steps.
    void restUntilDue(double now, long long handOver);
    // Simulates the clip alone where it would take over (faces checked) and, when it fits,
    // queues it at its hand-over frame from its start frame.
    bool queueIfFits(const ClipInfo& c, long long simulatedFrom);
    std::vector<Clips> askedRoutes();
    void chooseAndQueue(double now, double lead, const OtherActing& other, ReachLookup reach);
};

// The first n characters of a UTF-8 text, never cutting one in two.
std::string firstCharacters(const std::string& s, std::size_t n);

// Whole numbers cut toward zero for refusal texts; not-finite values are written as 0.
std::string wholeText(double v);

}  // namespace zephrane::choreo
