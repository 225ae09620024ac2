// The walk planner: every route of stand-up, walk, turn, look and sit-down the bird's clips
// allow, each played in thought and checked for the sit picture it ends in.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>

namespace zephrane::choreo {
namespace {

const std::vector<long long> kWalkPhases{0};
constexpr double kWalkHeadPad = 3.0;

// A clip that does not say how it ends counts as not turning.
bool turns(const ClipInfo& c) { return c.endsFacingRight && *c.endsFacingRight != c.facingRight; }

bool standsThrough(const ClipInfo& c) {
    // Comparing whole optionals makes a missing posture count as "not standing" with no separate
    // test.
    return c.startsIn == std::optional<std::string>("stand") && c.endsIn == std::optional<std::string>("stand");
}

// Frame a walk starts at after a clip: 1, or the turn's own walk frame after a turn.
long long walkStart(const ClipInfo& after) {
    if (!turns(after)) return 1;
    const int f = after.walkFrameAfter.value_or(0);
    // A turn without its own walk frame, or with a negative one, lets the walk begin at 0.
    return f < 0 ? 0 : f;
}

}  // namespace

// The walk has to loop and be measured; without it planWalk has no plans at all, whereas a missing
// turn or look just leaves out the routes that use it.
std::optional<ClipInfo> Choreographer::walkClip() const {
    const auto& all = cat->sheet().clips;
    const auto it = all.find("walk");
    if (it == all.end() || !it->second.loop || !measured(it->second)) return std::nullopt;
    return it->second;
}

std::optional<ClipInfo> Choreographer::turnClip() const {
    const auto& all = cat->sheet().clips;
    // The order is the preference: "turn" is looked at when "turnAround" is absent or fails one of
    // the tests.
    for (const char* n : {"turnAround", "turn"}) {
        const auto it = all.find(n);
        if (it == all.end()) continue;
        const ClipInfo& c = it->second;
        if (standsThrough(c) && !c.loop && turns(c) && measured(c)) return c;
    }
    return std::nullopt;
}

std::optional<ClipInfo> Choreographer::standLookClip() const {
    const auto& all = cat->sheet().clips;
    const auto it = all.find("standLook");
    if (it == all.end() || !standsThrough(it->second) || it->second.loop || !measured(it->second)) return std::nullopt;
    return it->second;
}

// Lists the frames at which a walk leg may stop: each phase in the first pass and again one loop
// later, kept if it lies 10 to 200 frames after the start. For phase 0, a 48-frame walk and start
// 1, frame 0 is too early and 48 remains.
std::vector<long long> Choreographer::walkStops(long long from, const std::vector<long long>& phases,
                                                const ClipInfo& walk) const {
    std::vector<long long> out;
    const auto keep = [&](long long f) {
        if (f >= from + 10 && f <= from + 200) out.push_back(f);
    };
    for (long long p : phases) keep(p);
    for (long long p : phases) keep(walk.frames + p);
    std::sort(out.begin(), out.end());
    return out;
}

// Entry frame of a clip inside a planned route. A join named by the clip before wins; after a loop
// it is 0, and otherwise frame 1, or 0 for a clip of a single frame.
int Choreographer::entryFrame(const ClipInfo& of, const std::optional<ClipInfo>& after) const {
    if (!after) return 0;
    if (const auto j = after->joins.find(of.name); j != after->joins.end()) {
        return std::clamp(j->second.in, 0, std::max(0, of.frames - 1));
    }
    if (after->loop) return 0;
    return std::max(0, std::min(1, of.frames - 1));
}

// Builds the routes and simulates each one without touching the cat. Failed plans are returned
// too, with their reason in why, so callers must filter on ok; startWalk counts the reasons for
// its refusal event.
std::vector<Choreographer::WalkPlan> Choreographer::planWalk(long long fromFrame, double x, double facing) const {
    const auto up = sitUpClip();
    const auto down = standToSitClip();
    const auto walk = walkClip();
    if (!up || !down || !walk || !measured(*up) || !measured(*down)) return {};
    const auto turn = turnClip();
    const auto look = standLookClip();

    const Leg S{*up, std::clamp<long long>(fromFrame, 0, std::max(0, up->frames - 1)), up->frames};
    const auto walkLeg = [&](const ClipInfo& after, long long stop) { return Leg{*walk, walkStart(after), stop}; };
    const auto tail = [&](std::vector<Leg> legs, bool withLook) {
        if (withLook) legs.push_back({*look, entryFrame(*look, legs.back().clip), look->frames});
        // Reads legs.back() after the look may have been added, so the sit-down enters to suit the
        // clip that really comes before it.
        legs.push_back({*down, entryFrame(*down, legs.back().clip), down->frames});
        return legs;
    };

    std::vector<std::pair<std::string, std::vector<Leg>>> routes;
    // Each route is entered plain and, if there is a look, once more with it. With a turn, a look
    // and one possible stop per walk, the five basic routes become ten.
    const auto both = [&](const std::string& kind, const std::vector<Leg>& legs) {
        routes.emplace_back(kind, tail(legs, false));
        if (look) routes.emplace_back(kind + "+look", tail(legs, true));
    };
    for (long long s : walkStops(walkStart(*up), kWalkPhases, *walk)) {
        const Leg W = walkLeg(*up, s);
        both("walk", {S, W});
        if (turn) {
            const Leg T{*turn, 0, turn->frames};
            both("walk+turn", {S, W, T});
            for (long long s2 : walkStops(walkStart(*turn), kWalkPhases, *walk)) {
                both("walk+turn+walk", {S, W, T, walkLeg(*turn, s2)});
            }
        }
    }
    if (turn) {
        const Leg T1{*turn, entryFrame(*turn, *up), turn->frames};
        both("turn", {S, T1});
        for (long long s3 : walkStops(walkStart(*turn), kWalkPhases, *walk)) {
            both("turn+walk", {S, T1, walkLeg(*turn, s3)});
        }
    }

    const auto centre = [&](const ClipInfo& c, long long frame, double at, double f) -> std::optional<double> {
        // Centre of the body at one frame of a clip placed at the given x and facing, or empty if
        // the cat has no body range for it.
        const auto r = cat->ranges(c, static_cast<int>(frame), at, f);
        if (!r || !r->body) return std::nullopt;
        return (r->body->lower + r->body->upper) / 2;
    };
    const double startCentre = centre(*up, S.from, x, facing).value_or(x);

    std::vector<WalkPlan> plans;
    for (auto& [kind, legs] : routes) {
        WalkPlan p;
        p.kind = kind;
        p.legs = legs;
        p.look = kind.ends_with("+look");
        for (const auto& l : legs) p.seconds += l.clip.fps > 0 ? static_cast<double>(l.to - l.from) / l.clip.fps : 0;
        Sim route = simulate(legs, x, facing, false, false, true, std::nullopt, {}, kWalkHeadPad, 0, {});
        bool fits = route.ok;
        if (!route.ok) {
            // The choice rests on the wording of why: if simulate changed that phrase, the second
            // try in front would no longer happen. A bird already in front has nothing to gain
            // from it.
            if (inFront || !route.why.starts_with("its face would go behind")) {
                p.why = route.why;
            } else {
                // The same legs again with the front place forced on. If that works, p.front tells
                // beginWalk to bring the bird forward for the walk.
                const Sim ahead = simulate(legs, x, facing, false, false, true, true, {}, kWalkHeadPad, 0, {});
                if (ahead.ok) {
                    route = ahead;
                    fits = true;
                    p.front = true;
                } else {
                    p.why = route.why + " / in front: " + ahead.why;
                }
            }
        }
        p.feet = {route.feetMin, route.feetMax};
        p.body = {route.bodyMin, route.bodyMax};
        if (fits) {
            const double k = ptPerPx(*down);
            // endX includes the root's movement after the last picture, so that part is taken back
            // to find where the picture stands. With root 40 at the end, 38 at the last frame,
            // facing 1 and k 0.5, lastX is endX - 1.
            const double lastX =
                route.endX - (down->root.at(down->frames) - down->root.at(down->frames - 1)) * route.endFacing * k;
            // The last sit picture is checked by itself, as the bird stays in it. It uses the
            // present inFront, not p.front, because the borrowed front place lasts just until the
            // walk's end.
            const Sim sit = simulate({{*down, down->frames - 1, down->frames}}, lastX, route.endFacing, true, false,
                                     true, inFront, {}, kWalkHeadPad, 0, {});
            p.ok = sit.ok;
            if (!sit.ok) p.why = "the sit it ends in: " + sit.why;
            p.endX = lastX;
            p.endFacing = route.endFacing;
            // Compares body centres rather than x, since the stand-up and the sit-down can hold
            // the body at different places in their pictures. With no range for the sit, it comes
            // out as 0.
            p.moved = centre(*down, down->frames - 1, lastX, route.endFacing).value_or(startCentre) - startCentre;
        } else {
            p.endX = 0;
            p.endFacing = facing;
        }
        plans.push_back(std::move(p));
    }
    return plans;
}

}  // namespace zephrane::choreo
