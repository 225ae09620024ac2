// Pair seating: whether a bird can join a two-bird clip, how soon it reaches the rest picture
// the clip names, and taking it out of its own planning to freeze it there.
#include "engine/choreo/choreographer.hpp"

#include <cmath>

namespace zephrane::choreo {
namespace {

// Covers the bird's side of a pair clip in three steps, which the pair player calls in order:
// pairReadiness names what stands in the way, restApproach predicts when and where the rest
// picture is reached, and seatForPair commits the bird to it. The prediction and the commitment
// both take their switch point from handOverFrame, so a change to one must be matched in the
// other. Up to seatForPair the bird keeps its own planning; the only thing altered is a walk
// request that has gone stale.
constexpr double kStaleWalkAskS = 20;

bool sitToSit(const ClipInfo& c) { return c.startsIn == "sit" && c.endsIn == "sit"; }

std::string joined(const NameSet& moods) {
    std::string out;
    for (const auto& m : moods) out += (out.empty() ? "" : "/") + m;  // a std::set is sorted
    return out;
}

}  // namespace

// Gives the first obstacle found as text, or nullopt when the bird is ready.
std::optional<std::string> Choreographer::pairReadiness(const std::string& rest, const std::optional<NameSet>& moods) {
    if (!entered) return "not in the room yet";
    if (away) return "away (out of the room)";
    if (walking) return "walking";
    // A walk asked for more than 20 s ago and not begun is forgotten here, otherwise it would keep
    // blocking pair clips.
    if (walkAsked && platform::mediaTime() - walkAskedAt > kStaleWalkAskS) {
        walkAsked = false;
        walkWantLook = false;
    }
    if (walkAsked || exitAsked) return "walking";
    if (peek) return "peeking (Free)";
    // When the clips name moods, that list alone decides, so a quiet mood on it is accepted. The
    // quiet moods are refused only when no list is given.
    if (moods && !moods->contains(mood)) return "mood " + mood + " (this scene plays in " + joined(*moods) + ")";
    if (!moods && kQuietMoods.contains(mood)) return "mood " + mood;
    if (want == Want::sleep || sittingSleep || pose == "lie" || pose == "curl" || pose == "doze") {
        return "asleep or falling asleep";
    }
    if (pose != "sit") return "not sitting (" + pose + ")";
    if (spot) return "not at home (sits where a walk ended)";
    if (needsRehome || cat->gateOff) return "being re-placed";
    // Home means within 1 of the layout position and facing the same way.
    if (!layoutHomeX || std::abs(cat->x() - *layoutHomeX) > 1 || (cat->facing() > 0) != (layoutFacing > 0)) {
        return "not at home (x " + wholeText(cat->x()) + " vs home " + (layoutHomeX ? wholeText(*layoutHomeX) : "-1") +
               ")";
    }
    if (!plan.empty()) return "acting (" + (actingClip.empty() ? plan.front() : actingClip) + ": a stand action)";
    if (gagWanted || clickWanted > 0) return "an asked action is due";
    const auto playing = cat->currentClipInfo();
    if (!playing || !sitToSit(*playing) || settings().dozeNames.contains(playing->name) || !cat->currentV()) {
        return "not in a sit clip (" + (playing ? playing->name : std::string("nothing")) + ")";
    }
    const ClipInfo* r = sheetClip(rest);
    if (!r || !r->loop || !sitToSit(*r) || !cat->extents.contains(rest)) {
        return "no rest clip " + rest + " (a measured sit loop)";
    }
    return std::nullopt;
}

// Predicts the approach without changing the bird; nullopt means that the frame, a rate or the
// hand-over cannot be used.
std::optional<Choreographer::RestApproach> Choreographer::restApproach(const std::string& rest, int frame) const {
    const ClipInfo* R = sheetClip(rest);
    const auto C = cat->currentClipInfo();
    const auto V = cat->currentV();
    if (!R || !C || !V || R->frames <= 0 || frame < 0 || frame >= R->frames || R->fps <= 0 || C->fps <= 0) {
        return std::nullopt;
    }
    const long long n = R->frames;
    RestApproach a;
    // One extra pass is a full loop of the rest clip: 24 frames at 12 fps take 2 s.
    a.pass = static_cast<double>(n) / R->fps;
    bool sitLoop = false;
    for (const auto& c : sitLoopClips()) sitLoop = sitLoop || c.name == C->name;
    a.canHold = C->loop && sitLoop;
    if (C->name == R->name) {
        // The repeated modulo keeps the difference between 0 and n - 1 even when it starts out
        // negative. With 24 frames, target 3 and current 20, the result is 7 frames to go. A bird
        // already on the target gets a full loop of 24, so the lead is never zero.
        long long k = ((frame - (*V % n + n) % n) % n + n) % n;
        if (k == 0) k = n;
        a.lead = static_cast<double>(k) / R->fps;
        a.x = cat->x();
        a.facing = cat->facing();
        return a;
    }
    const auto h = handOverFrame(*R);
    if (!h) return std::nullopt;
    const auto at = cat->handOver(*R, *h);
    if (!at) return std::nullopt;
    a.x = at->x;
    a.facing = at->facing;
    // The wait runs in the current clip, so its rate applies, and it lasts at least one frame even
    // if the hand-over frame has been reached.
    a.lead = static_cast<double>(std::max<long long>(*h - *V, 1)) / C->fps;
    return a;
}

bool Choreographer::seatForPair(const std::string& rest, int frame, int skips, int holds, int arrivalTicks) {
    const ClipInfo* R = sheetClip(rest);
    const auto C = cat->currentClipInfo();
    if (!R || !C) return false;
    pairHold = true;
    if (holdTimer) holdTimer->cancel();
    holdTimer.reset();
    // A clip already queued would take the bird elsewhere, so it is cancelled. If it was an
    // action, its bookkeeping goes too, and a front place held for it is given up.
    if (cat->hasPending()) {
        cat->cancelQueued();
        if (pendingIsAction) {
            pendingIsAction = false;
            actingClip.clear();
            actingUntil = 0;
            if (frontHeld) {
                frontHeld = false;
                setFront(false);
                emitEvent({{"t", "front"}, {"cat", name}, {"front", false}});
            }
        }
    }
    // A bird already in the rest clip needs no hand-over, only the freeze point. Otherwise a
    // failed queue releases the hold and reports false.
    if (C->name != R->name) {
        const auto h = handOverFrame(*R);
        if (!h || !cat->queue(R->name, *h, frame, 0)) {
            pairHold = false;
            return false;
        }
        emitEvent({{"t", "queued"}, {"cat", name}, {"clip", R->name}, {"after", C->name}, {"kind", "pairRest"},
                   {"atFrame", *h}});
    }
    // The skips let the bird pass the frame that many times before it freezes, matching the
    // arrival the plan counted on.
    cat->freezeOn = FreezePoint{R->name, frame, skips};
    cat->spreadHolds(holds, arrivalTicks);
    return true;
}

}  // namespace zephrane::choreo
