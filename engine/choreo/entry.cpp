// The bird's first entry into the room: a walk-in to its home, a sit-down there, or shown at home.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>

namespace zephrane::choreo {

namespace {

// Sorting makes the list in error events independent of the order in which the map iterates.
Event sortedClipNames(const Cat& cat) {
    std::vector<std::string> names;
    for (const auto& [n, c] : cat.sheet().clips) names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Tries a walk-in that ends in the sit-down, then the sit-down alone; a peeking bird is placed
// already seated. A second call reports the error and moves nothing, because entered is already
// set.
void Choreographer::enterRoom() {
    if (!currentWorld().isBuiltIn() && currentWorld().entry == "appear") {
        appearAtHome();
        return;
    }
    const auto error = [this] {
        emitEvent({{"t", "error"},
                   {"cat", name},
                   {"error", "no walk or sit-down clip, or no home"},
                   {"clips", sortedClipNames(*cat)}});
    };
    const auto place = restingPlace();
    const ClipInfo* walkPtr = sheetClip("walk");
    const auto sit = clip({"sitDown", "istub"}, "stand", "sit");
    if (entered || !walkPtr || !sit || !place) {
        error();
        return;
    }
    const ClipInfo W = *walkPtr;
    const ClipInfo S = *sit;
    entered = true;
    const double F = place->facing, H = place->x;
    const long long lastS = std::max(S.frames - 1, 0);

    // Peeking shows the last sit-down frame at home and returns without choosing an action.
    if (peek) {
        setOpacity(1);
        setClip(true);
        cat->play(S.name, static_cast<int>(lastS), xAtFrame(lastS, S, H), F);
        pose = "sit";
        plan.clear();
        emitEvent({{"t", "started"}, {"cat", name}, {"clip", S.name}, {"intent", "peek"}, {"x", H}});
        return;
    }

    setOpacity(1);
    const double kS = ptPerPx(S), kW = ptPerPx(W);
    // Positions are solved backwards from home. With H 300, facing 1, both scales 0.5 and a last
    // sit root of 20 px, the sit starts from 290. Mirror offsets of 40 and 30 px put the walk's
    // end at 295, and a walk root of 120 px at its end puts the walk's origin at 235.
    const double xS = H - S.root.at(lastS) * F * kS;
    const double xE = xS + S.mirrorPx * kS - W.mirrorPx * kW;
    const double xO = xE - W.root.at(W.frames) * F * kW;
    const auto fit = [&](const std::vector<Leg>& legs, double x0) {
        return simulate(legs, x0, F, true, false, false, std::nullopt, {}, 0, 0, {});
    };
    // The longest walk is tried first and the first that fits wins. Counts that would need the
    // whole clip or more are skipped: a 24-frame walk begins with n 20, at frame 4.
    for (const int n : {24, 20, 16, 12, 8}) {
        if (n >= W.frames) continue;
        const long long start = W.frames - n;
        const double x0 = xO + W.root.at(start) * F * kW;
        const Sim sim = fit({{W, start, W.frames}, {S, 0, S.frames}}, x0);
        if (!sim.ok) continue;
        cat->play(W.name, static_cast<int>(start), x0, F);
        // The sit-down takes over when the walk reaches its last frame count, starting from its
        // own frame 0, which is the join the positions above were solved for.
        cat->queue(S.name, W.frames, 0, 0);
        emitEvent({{"t", "started"},
                   {"cat", name},
                   {"clip", W.name},
                   {"intent", "enter"},
                   {"walkFrames", n},
                   {"x", x0},
                   {"facing", F},
                   {"feet", Event::array({sim.feetMin, sim.feetMax})}});
        pose = "stand";
        plan.clear();
        return;
    }

    long long f = 0;
    double x = xS;
    Sim chosen;
    std::optional<std::string> noWalkRoom;
    // Without room for a walk, the sit-down is started at ever later frames, with x recomputed so
    // that it still ends at home. The first fitting frame wins; if none fits, the loop stops on
    // the last frame and that one is played anyway, with "fits" false in the event.
    for (;; ++f) {
        x = xS + S.root.at(f) * F * kS;
        chosen = fit({{S, f, S.frames}}, x);
        // Keeps the first refusal, the one for the full sit-down, because later passes overwrite
        // chosen.
        if (!chosen.ok && !noWalkRoom) noWalkRoom = chosen.why;
        if (chosen.ok || f >= lastS) break;
    }
    cat->play(S.name, static_cast<int>(f), x, F);
    pose = "stand";
    plan.clear();
    chooseAction();
    emitEvent({{"t", "started"},
               {"cat", name},
               {"clip", S.name},
               {"intent", "enter"},
               {"fromFrame", f},
               {"x", x},
               {"facing", F},
               {"feet", Event::array({chosen.feetMin, chosen.feetMax})},
               {"fits", chosen.ok},
               {"why", chosen.why},
               {"noWalkRoom", noWalkRoom.value_or("")}});
}

// Plays the sit-down in place at home if the whole clip fits there, otherwise shows just its last
// frame. Like enterRoom, it refuses a second entry.
void Choreographer::appearAtHome() {
    const auto place = restingPlace();
    const auto sit = sitDownClip();
    if (entered || !sit || !place) {
        emitEvent({{"t", "error"}, {"cat", name}, {"error", "no rest clip, or no home"}, {"clips", sortedClipNames(*cat)}});
        return;
    }
    const ClipInfo S = *sit;
    const double H = place->x, F = place->facing;
    entered = true;
    setOpacity(1);
    if (peek) setClip(true);
    const Sim sim = simulate({{S, 0, S.frames}}, xAtFrame(0, S, H), F, false, false, false, std::nullopt, {}, 0, 0, {});
    const long long start = sim.ok ? 0 : std::max(S.frames - 1, 0);
    cat->play(S.name, static_cast<int>(start), xAtFrame(start, S, H), F);
    // The pose is set to sitting even when the clip starts from frame 0, so chooseAction already
    // picks what follows the sit-down.
    pose = "sit";
    plan.clear();
    chooseAction();
    emitEvent({{"t", "started"},
               {"cat", name},
               {"clip", S.name},
               {"intent", peek ? "peek" : "enter"},
               {"appear", true},
               {"frame", start},
               {"x", H},
               {"facing", F}});
}

}  // namespace zephrane::choreo
