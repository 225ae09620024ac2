// The fit simulation: every picture a sequence of legs would show, placed along the clips'
// root curves and tested against the panel, the room's end, the other bird and peek mode.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::choreo {
namespace {

// Carries a root position and facing through the legs and places each sampled picture from them,
// stopping at the first one that breaks a limit. For each picture the feet are tested first, then
// faces, then the body, so the reason given is the first failure in that order. Feet, body and
// overlap extremes gather in one Sim, which ends with either a final position and facing or a
// refusal.
constexpr double kEdgeTolerance = 0.5;
constexpr double kCovering = 0.5;
constexpr double kPeekShareMax = 0.405;
const std::string kRange = "\u2026";

HostRect widened(HostRect r, double pad) {
    r.x.lower -= pad;
    r.x.upper += pad;
    r.y.lower -= pad;
    r.y.upper += pad;
    return r;
}

}  // namespace

Choreographer::Sim Choreographer::simulate(const std::vector<Leg>& legs, double x, double facing, bool useObstacles,
                                           bool ignoreEdges, bool checkFaces, std::optional<bool> front,
                                           const std::set<int>& edgeFreeLegs, double headPad, int passLimit,
                                           const std::set<int>& passLegs) const {
    const double L = panelLeft;
    const double R = panelLeft + panelWidth;
    const std::vector<HostRange> blocks = useObstacles ? obstacles() : std::vector<HostRange>{};
    std::shared_ptr<Cat> other = checkFaces ? otherCat() : nullptr;
    // Without a shown clip the other cat is left out. Otherwise it is held still for the whole
    // run: its current picture, place and facing are tested against every picture sampled here.
    if (other && !other->shownClip()) other.reset();
    std::optional<HostRect> otherHead;
    if (other) {
        otherHead = other->headRect(*other->shownClip(), other->shownFrame(), other->shownX(), other->shownFacing());
        if (otherHead) otherHead = widened(*otherHead, headPad);
    }
    const bool inFrontNow = front.value_or(inFront);
    const bool d1Old = environmentSettings().d1Old;

    Sim sim;
    // Extremes gathered before the refusal stay in the result, but the end is reset to 0 and
    // facing 1, so endX and endFacing mean something only while ok holds.
    const auto refuse = [&sim](std::string why) {
        sim.ok = false;
        sim.why = std::move(why);
        sim.endX = 0;
        sim.endFacing = 1;
        return sim;
    };
    if (legs.empty()) {
        sim.endX = x;
        sim.endFacing = facing;
        return sim;
    }

    for (std::size_t k = 0; k < legs.size(); ++k) {
        const Leg& leg = legs[k];
        const ClipInfo& c = leg.clip;
        if (!measured(c)) return refuse(c.name + ": not measured yet");
        // The end is exclusive. A loop may run past its own length for several laps; a one-shot
        // clip is cut at its frame count.
        const long long end = c.loop ? leg.to : std::min<long long>(leg.to, c.frames);
        const double k_ = ptPerPx(c);
        // Peek lifts the plain edge tests because the share test further down replaces them. A leg
        // in edgeFreeLegs is still held to that share.
        const bool edgesOff = edgeFreeLegs.contains(static_cast<int>(k)) || peek || ignoreEdges;
        // Anchors the clip so that its root at the first picture lands on x. With x 300, root 40,
        // scale 0.5 and facing 1, x0 is 280, and a later root of 60 gives 310.
        const double x0 = x - c.root.at(leg.from) * facing * k_;
        // A looping clip of no pictures has nothing to sample (and no picture index).
        const bool sampled = !(c.loop && c.frames <= 0);
        for (long long v = leg.from; sampled && v < end; ++v) {
            long long p = v;
            // Only the picture index wraps: with 12 frames, 14 becomes 2 and -1 becomes 11. The
            // root lookup below takes the unwrapped v.
            if (c.loop) {
                p = v % c.frames;
                if (p < 0) p += c.frames;
            }
            const int pic = static_cast<int>(p);
            const double xv = x0 + c.root.at(v) * facing * k_;
            const auto r = cat->ranges(c, pic, xv, facing);
            if (!r) continue;
            // Only a refusal needs the picture's name.
            const auto at = [&c, p] { return c.name + " frame " + std::to_string(p); };
            if (r->feet) {
                sim.feetMin = std::min(sim.feetMin, r->feet->lower);
                sim.feetMax = std::max(sim.feetMax, r->feet->upper);
                if (!edgesOff && (r->feet->lower < L - kEdgeTolerance || r->feet->upper > R + kEdgeTolerance)) {
                    return refuse("feet past the edge: " + at() + " at " + wholeText(r->feet->lower) + kRange +
                                  wholeText(r->feet->upper) + ", panel " + wholeText(L) + kRange + wholeText(R));
                }
            }
            if (other) {
                std::optional<std::string> covering;
                // Whoever is in front does the covering: in front, this bird's picture is tested
                // against the other's head; behind, the other's picture against this bird's head.
                // headPad widens the head in both cases.
                if (inFrontNow) {
                    if (otherHead && cat->covers(c, pic, xv, facing, *otherHead) > kCovering) {
                        covering = "would cover the other cat's face: " + at();
                    }
                } else if (auto mine = cat->headRect(c, pic, xv, facing)) {
                    const HostRect box = widened(*mine, headPad);
                    if (other->covers(*other->shownClip(), other->shownFrame(), other->shownX(), other->shownFacing(),
                                      box) > kCovering) {
                        covering = "its face would go behind the other cat: " + at();
                    }
                }
                if (covering) {
                    // Only loops and legs in passLegs may cover a face, and passLimit counts such
                    // pictures over all legs together. With a limit of 3 the fourth one refuses;
                    // with 0 the first does.
                    if (!(c.loop || passLegs.contains(static_cast<int>(k)))) return refuse(*covering);
                    if (passLimit <= 0) return refuse(*covering);
                    ++sim.passFrames;
                    if (sim.passFrames > passLimit) {
                        return refuse("the pass covers a face too long (" + std::to_string(sim.passFrames) +
                                      " pictures): " + *covering);
                    }
                }
            }
            if (r->body) {
                const HostRange& b = *r->body;
                sim.bodyMin = std::min(sim.bodyMin, b.lower);
                sim.bodyMax = std::max(sim.bodyMax, b.upper);
                const double width = b.upper - b.lower;
                // While peeking, too much body inside the panel is the failure. A body 100 wide
                // with 40 inside passes, with 41 it is refused.
                if (peek && !ignoreEdges && width > 0) {
                    const double inside = std::max(0.0, std::min(R, b.upper) - std::max(L, b.lower));
                    const double share = inside / width;
                    if (share > kPeekShareMax) {
                        return refuse("peek: " + std::to_string(std::lround(share * 100)) + " % of the body inside: " +
                                      at());
                    }
                }
                if (!edgesOff && !d1Old && (b.lower < L - kEdgeTolerance || b.upper > R + kEdgeTolerance)) {
                    return refuse("body past the room's end: " + at() + " at " + wholeText(b.lower) + kRange +
                                  wholeText(b.upper) + ", room " + wholeText(L) + kRange + wholeText(R));
                }
                for (const auto& o : blocks) {
                    // Negative when there is a gap: 120 to 200 against 180 to 260 gives 20,
                    // against 230 to 260 gives -30. The maximum is stored before the test, so a
                    // refusal reports it too.
                    const double overlap = std::min(b.upper, o.upper) - std::max(b.lower, o.lower);
                    sim.overlapMax = std::max(sim.overlapMax, overlap);
                    if (overlap > overlapAllowance) {
                        return refuse("covers the other cat by " + wholeText(overlap) + " pt: " + at());
                    }
                }
            }
        }
        // The next leg starts from the root at the exclusive end, one step past the last sampled
        // picture; max keeps an empty leg from moving backwards.
        x = x0 + c.root.at(std::max(leg.from, end)) * facing * k_;
        // A clip that ends facing the other way flips the facing, and x moves to suit the mirrored
        // picture. With facing 1, scale 0.5, shift 10, width 200 and mirrorPx 90, x moves by 0.5 *
        // (10 + 200 - 180) = 15.
        if (c.endsFacingRight && *c.endsFacingRight != c.facingRight) {
            x += facing * k_ * (c.shiftPx.value_or(0) + c.width - 2 * c.mirrorPx);
            facing = -facing;
        }
        // Lines up the mirror axes of neighbouring clips: 90 px at 0.5 followed by 80 px at 0.5
        // adds 5. Nothing is added after the last leg, so a caller that continues from endX must
        // add that shift itself.
        if (k + 1 < legs.size()) {
            const ClipInfo& n = legs[k + 1].clip;
            x += k_ * c.mirrorPx - ptPerPx(n) * n.mirrorPx;
        }
    }
    sim.endX = x;
    sim.endFacing = facing;
    return sim;
}

// Names that the sheet lacks are skipped, and only one-shot clips from sit to sit are kept. An
// empty result makes the "step:" intent refuse.
Clips Choreographer::sidestepClips() const {
    const World& w = currentWorld();
    if (w.isBuiltIn()) return {};
    const auto it = w.sidestep.find(name);
    if (it == w.sidestep.end()) return {};
    Clips out;
    const auto& all = cat->sheet().clips;
    for (const auto& n : it->second) {
        const auto c = all.find(n);
        if (c == all.end()) continue;
        const ClipInfo& ci = c->second;
        if (ci.startsIn == std::optional<std::string>("sit") && ci.endsIn == std::optional<std::string>("sit") && !ci.loop) {
            out.push_back(ci);
        }
    }
    return out;
}

}  // namespace zephrane::choreo
