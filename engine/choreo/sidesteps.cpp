// Sidesteps: a sitting bird shuffles along the ledge, of its own accord or when asked.
#include "engine/choreo/choreographer.hpp"

#include <charconv>
#include <cmath>

namespace zephrane::choreo {

namespace {

// Which way a clip carries the bird at a facing: -1, +1, or 0 for no clear way.
int direction(const ClipInfo& c, double facing) {
    // The travel over the whole clip and its root total add up in the clip's own sense, and the
    // facing turns the sum into left or right: a sum of 12 at facing -1 gives v = -12 and so -1.
    const double v = (c.travel(c.frames) + c.root.total()) * facing;
    // Written as a negated >= so that NaN also ends here as no clear way; with a plain < 1 it
    // would slip through and come out as -1.
    if (!(std::abs(v) >= 1)) return 0;
    return v > 0 ? 1 : -1;
}

std::optional<double> parseNumber(std::string_view s) {
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number has to fill the whole text: "0.5" passes, "0.5x" and an empty text do not.
    // from_chars also reads "inf" and "nan", hence the isfinite test.
    if (ec != std::errc{} || end != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// Queues a sidestep after the playing clip and returns true just when the cat took it. It is set
// off by a request in stepWanted or by the stepDueAt timer. The candidates are tried in random
// order, and the first that passes the junction, direction, way-back and simulation checks wins.
bool Choreographer::startSidestep(double now, double lead) {
    Clips steps = sidestepClips();
    // A request made in one of these states is dropped, not kept, so it cannot go off by surprise
    // once the bird is free again.
    if (steps.empty() || peek || away || walking || sittingSleep || want == Want::sleep || mood == "free") {
        stepWanted.reset();
        return false;
    }
    const World& world = currentWorld();
    // Zero stands for "no time drawn yet", so the first call starts the gap and an unasked step
    // has to wait it out.
    if (stepDueAt == 0) stepDueAt = now + lead + random->uniform(world.stepGap);
    const double start = now + lead;
    bool asked = stepWanted.has_value();
    if (start < stepDueAt) {
        if (!asked) return false;
    } else if (!world.stepMoods.contains(mood) && !asked && !spot) {
        // The due time is left as it is, so a later call in a fitting mood can step at once. A
        // bird off its home place (spot set) passes in any mood, as it has a way to go back.
        return false;
    }
    if (!asked && !spot) {
        // From the home place an unasked step needs clips for both directions, or the bird could
        // step out with no clip to bring it back. The timer is redrawn on refusal, so the test
        // does not run again until the next due time.
        std::set<int> ways;
        for (const auto& c : steps) {
            if (const int d = direction(c, layoutFacing)) ways.insert(d);
        }
        if (ways.size() < 2) {
            stepDueAt = start + random->uniform(world.stepGap);
            return false;
        }
    }
    const std::string word = asked ? *stepWanted : std::string();
    // The request is used up here, before the checks below, so a "home" or "toward:" that returns
    // early is not tried again.
    stepWanted.reset();

    std::optional<double> x;
    // The middle of the feet on show is the best position; the spot and the home place stand in
    // for it. x can stay empty, and then "partner", "away" and "toward:" leave way at 0, which
    // lets any direction pass.
    if (const auto& feet = cat->shownFeet()) x = (feet->lower + feet->upper) / 2;
    else if (spot) x = spot->x;
    else x = layoutHomeX;

    int way = 0;  // 0: any way
    if (word == "left") {
        way = -1;
    } else if (word == "right") {
        way = 1;
    } else if (word == "home") {
        if (!layoutHomeX) return false;
        const double pos = spot ? spot->x : *layoutHomeX;
        if (std::abs(*layoutHomeX - pos) < 1) return false;
        way = *layoutHomeX > pos ? 1 : -1;
    } else if (word == "partner" || word == "away") {
        const auto other = otherNow();
        if (other && x) {
            const double m = (other->body.lower + other->body.upper) / 2;
            const int toward = m > *x ? 1 : -1;
            way = word == "partner" ? toward : -toward;
        }
    } else if (word.starts_with("toward:")) {
        const auto share = parseNumber(std::string_view(word).substr(7));
        if (share && x) {
            // The share is a part of the panel's width: with panelLeft 100 and panelWidth 400,
            // "toward:0.25" aims at 200, so a bird at 150 goes right and one at 198 is near enough
            // to stay. "toward:1.5" is clamped to the right edge, 500.
            const double target = panelLeft + std::clamp(*share, 0.0, 1.0) * panelWidth;
            if (std::abs(target - *x) < 4) return false;
            way = target > *x ? 1 : -1;
        }
    } else if (spot && layoutHomeX && std::abs(*layoutHomeX - spot->x) >= 1) {
        // With no request, or a word not handled above, a bird off its home place heads home.
        way = *layoutHomeX > spot->x ? 1 : -1;
    }

    // The clips a step may end in: the world's breaths and the sit-down, where the sheet has them.
    Clips rests;
    for (const auto& n : breathNames()) {
        if (const ClipInfo* c = sheetClip(n)) rests.push_back(*c);
    }
    if (const auto down = sitDownClip()) rests.push_back(*down);
    const auto restFollows = [&](const ClipInfo& last) {
        for (const auto& r : rests) {
            if (canJoin(last, r.name)) return true;
        }
        return false;
    };
    const NameSet backToRest = reachableSitNames();
    const auto playing = cat->currentClipInfo();

    random->shuffle(steps);
    std::vector<std::string> tried;
    for (const auto& C : steps) {
        // The hand-over frame and place are worked out per clip, because the frame at which the
        // playing clip lets go can depend on the clip that follows.
        const auto v = handOverFrame(C);
        if (!v) continue;
        const auto at = cat->handOver(C, *v);
        if (!at) continue;
        if (!canJoin(playing, C.name) || (!world.isBuiltIn() && !backToRest.contains(C.name))) {
            tried.push_back(C.name + ": no allowed junction from " + (playing ? playing->name : std::string("?")));
            continue;
        }
        // The facing at the hand-over counts here, not layoutFacing: the playing clip may turn the
        // bird before the step begins.
        const int d = direction(C, at->facing);
        if (way != 0 && d != way) {
            tried.push_back(C.name + ": goes the other way");
            continue;
        }
        Clips route{C};
        // Adds clips until the last one can join a rest clip, up to four in all: if C cannot rest
        // but the clip after it can, the route is those two. A repeated name ends the search,
        // which could otherwise circle. The built-in world adds nothing when it has any rest clip;
        // the test after the loop still applies to it.
        while (route.size() < 4 && !(world.isBuiltIn() ? !rests.empty() : restFollows(route.back()))) {
            const auto next = nextStepHome(route.back());
            if (!next || std::any_of(route.begin(), route.end(), [&](const ClipInfo& c) { return c.name == next->name; })) {
                break;
            }
            route.push_back(*next);
        }
        if (!restFollows(route.back())) {
            tried.push_back(C.name + ": no allowed way back to rest");
            continue;
        }
        const int from = startFrame(C);
        std::vector<Leg> legs{{C, from, C.frames}};
        for (std::size_t i = 1; i < route.size(); ++i) legs.push_back({route[i], 0, route[i].frames});
        // The whole route is simulated from the hand-over place, so a step whose later clips do
        // not fit is refused before anything is queued.
        const Sim sim = simulate(legs, at->x, at->facing, true, false, true, std::nullopt, {}, 0, 0, {});
        if (!sim.ok) {
            std::string joined;
            for (const auto& c : route) joined += (joined.empty() ? "" : "+") + c.name;
            tried.push_back(joined + ": " + sim.why);
            continue;
        }
        // The cat gets the first clip alone; the others wait in plan. Plan, stepping and the
        // action times are changed after the cat accepts, so a failed candidate leaves them
        // untouched for the next.
        if (!cat->queue(C.name, *v, from, 0)) {
            tried.push_back(C.name + ": not queued");
            continue;
        }
        plan.clear();
        for (std::size_t i = 1; i < route.size(); ++i) plan.push_back(route[i].name);
        double sitX = sim.endX;
        if (const auto S = sitDownClip()) {
            const ClipInfo& L = route.back();
            const double s = cat->scale;
            // endX belongs to the last clip's picture. The sit-down may have its mirror axis
            // elsewhere, so x shifts to keep the axes together: at scale 1 and pxPerPt 2 for both,
            // axes at 100 and 80 give 50 - 40 = +10. The next line adds what the sit-down itself
            // moves.
            sitX += L.mirrorPx * s / L.pxPerPt - S->mirrorPx * s / S->pxPerPt;
            sitX += (S->root.at(S->frames - 1) - S->root.at(0)) * sim.endFacing * s / S->pxPerPt;
        }
        stepping = Stepping{C.name, sitX, sim.endFacing};
        pendingIsAction = true;
        actionStartAt = start;
        actingClip = C.name;
        actingUntil = start + (C.fps > 0 ? (C.frames - from) / C.fps : 0);
        for (std::size_t i = 1; i < route.size(); ++i) {
            if (route[i].fps > 0) actingUntil += route[i].frames / route[i].fps;
        }
        const auto& fill = settings().moodFillerS;
        const auto range = fill.find(mood);
        // This and the step timer count from actingUntil, so they must come after the loop that
        // adds the later clips' seconds.
        actionDue = actingUntil + random->uniform(range != fill.end() ? range->second : SecondsRange{1, 3.5});
        stepDueAt = actingUntil + random->uniform(world.stepGap);
        Event names = Event::array();
        for (const auto& c : route) names.push_back(c.name);
        emitEvent({{"t", "queued"},
                   {"cat", name},
                   {"clip", C.name},
                   {"kind", "step"},
                   {"route", names},
                   {"asked", word},
                   {"dir", static_cast<double>(d)},
                   {"feet", Event::array({sim.feetMin, sim.feetMax})},
                   {"to", sitX - panelLeft}});
        return true;
    }
    ++stepRefusals;
    // A refused step waits 20 to 40 before the next unasked try, so the same refusal is not worked
    // out and reported on each call.
    stepDueAt = start + random->uniform({20, 40});
    emitEvent({{"t", "refused"},
               {"cat", name},
               {"intent", "step"},
               {"asked", word},
               {"why", tried.empty() ? "no sidestep this way" : "no sidestep fits here now"},
               {"tried", tried}});
    return false;
}

}  // namespace zephrane::choreo
