// The frame of the clip playing after which the next clip may take over.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>

namespace zephrane::choreo {

// Picks the hand-over frame from the most specific source to the least: the bird's stop, a self
// join when the clip repeats outside the built-in world, the join to the next clip, joinOut, then
// the last frame. With 24 frames, a stop of 30 is capped to 23, while a join of 30 is passed over.
int Choreographer::outFrame(const ClipInfo& c, const std::optional<ClipInfo>& n) const {
    const int last = c.frames - 1;
    const auto within = [&](int f) { return f >= 0 && f < c.frames; };
    const Settings& s = settings();
    if (const auto bird = s.stops.find(name); bird != s.stops.end()) {
        if (const auto stop = bird->second.find(c.name); stop != bird->second.end()) return std::min(stop->second, last);
    }
    const World& w = currentWorld();
    if (!w.isBuiltIn() && n && n->name == c.name) {
        if (const auto bird = w.selfJoins.find(name); bird != w.selfJoins.end()) {
            if (const auto j = bird->second.find(c.name); j != bird->second.end() && within(j->second.out)) {
                return j->second.out;
            }
        }
    }
    if (n) {
        if (const auto j = c.joins.find(n->name); j != c.joins.end() && within(j->second.out)) return j->second.out;
    }
    if (c.joinOut && within(*c.joinOut)) return *c.joinOut;
    return last;
}

}  // namespace zephrane::choreo
