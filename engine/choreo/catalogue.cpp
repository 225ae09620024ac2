// Clip lookups by pose words, preferred names, loops, measurements and the world's lists;
// computed afresh from the sheet and the world on every call.
#include "engine/choreo/choreographer.hpp"

#include <algorithm>
#include <deque>

#include "engine/core/pose_words.hpp"

namespace zephrane::choreo {
namespace {

const std::vector<std::string> kSitUpNames{"sitUp", "tõuseb", "touseb"};
const std::vector<std::string> kSitDownNames{"sitDown", "istub"};

bool poses(const ClipInfo& c, std::string_view from, std::string_view to) {
    return c.startsIn && c.endsIn && *c.startsIn == from && *c.endsIn == to;
}

const std::vector<std::string>& worldList(const std::map<std::string, std::vector<std::string>>& table,
                                          const std::string& bird) {
    static const std::vector<std::string> none;
    const auto it = table.find(bird);
    return it == table.end() ? none : it->second;
}

template <class Pred>
Clips without(Clips cs, Pred drop) {
    std::erase_if(cs, drop);
    return cs;
}

}  // namespace

bool Choreographer::measured(const ClipInfo& c) const { return cat->extents.contains(c.name); }

bool Choreographer::allMeasured(const Clips& cs) const {
    return std::all_of(cs.begin(), cs.end(), [this](const ClipInfo& c) { return measured(c); });
}

Clips Choreographer::clips(std::string_view from, std::string_view to) const {
    Clips out;
    for (const auto& [n, c] : cat->sheet().clips) {  // the map keeps names in code-point order
        if (poses(c, from, to) && !n.ends_with("-60")) out.push_back(c);
    }
    return out;
}

std::optional<ClipInfo> Choreographer::clip(const std::vector<std::string>& named, std::string_view from,
                                            std::string_view to) const {
    const auto& all = cat->sheet().clips;
    for (const auto& n : named) {
        if (const auto it = all.find(n); it != all.end() && poses(it->second, from, to)) return it->second;
    }
    auto any = clips(from, to);
    if (any.empty()) return std::nullopt;
    return any.front();
}

std::optional<ClipInfo> Choreographer::sitUpClip() const { return clip(kSitUpNames, "sit", "stand"); }
std::optional<ClipInfo> Choreographer::standToSitClip() const { return clip(kSitDownNames, "stand", "sit"); }
std::optional<ClipInfo> Choreographer::lieDownClip() const { return clip({"sleepIn"}, "stand", "lie"); }

std::optional<ClipInfo> Choreographer::sitDownClip() const {
    if (auto s = standToSitClip()) return s;
    const World& w = currentWorld();
    if (w.isBuiltIn()) return std::nullopt;
    const auto& all = cat->sheet().clips;
    for (const auto& n : worldList(w.restClips, name)) {
        if (const auto it = all.find(n); it != all.end() && it->second.endsIn == std::optional<std::string>("sit")) {
            return it->second;
        }
    }
    const auto& side = worldList(w.sidestep, name);
    for (const auto& c : clips("sit", "sit")) {
        if (std::find(side.begin(), side.end(), c.name) == side.end()) return c;
    }
    return std::nullopt;
}

std::optional<ClipInfo> Choreographer::lieLoopClip() const {
    for (const auto& c : clips("lie", "lie")) {
        if (c.loop) return c;
    }
    return std::nullopt;
}

std::optional<Choreographer::CurlRoute> Choreographer::curlRoute() const {
    const auto& all = cat->sheet().clips;
    const auto find = [&](const std::string& n, std::string_view from, std::string_view to) -> const ClipInfo* {
        const auto it = all.find(n);
        if (it == all.end() || !poses(it->second, from, to) || !measured(it->second)) return nullptr;
        return &it->second;
    };
    const ClipInfo* a = find("sitCurl", "sit", "curl");
    const ClipInfo* b = find("curlSleep", "curl", "curl");
    const ClipInfo* c = find("curlSit", "curl", "sit");
    if (!a || !b || !b->loop || !c) return std::nullopt;
    return CurlRoute{*a, *b, *c};
}

std::optional<Choreographer::Sim> Choreographer::curlRouteFit() const {
    const auto route = curlRoute();
    if (!route) return std::nullopt;
    const auto place = restingPlace();
    if (!place) return std::nullopt;
    double x = place->x;
    if (const auto down = standToSitClip()) x += mirrorShift(*down, route->sitCurl);
    const std::vector<Leg> legs{{route->sitCurl, 0, route->sitCurl.frames},
                                {route->curlSleep, 0, route->curlSleep.frames},
                                {route->curlSit, 0, route->curlSit.frames}};
    return simulate(legs, x, place->facing, false, false, true, std::nullopt, {}, 0, 0, {});
}

std::optional<Choreographer::DozeRoute> Choreographer::sitDozeRoute() const {
    const auto& all = cat->sheet().clips;
    const auto a = all.find("sitSleepIn"), b = all.find("sitSleep"), c = all.find("sitWake");
    if (a == all.end() || b == all.end() || c == all.end()) return std::nullopt;
    if (!measured(a->second) || !measured(b->second) || !measured(c->second) || !b->second.loop) return std::nullopt;
    return DozeRoute{a->second, b->second, c->second};
}

std::optional<Clips> Choreographer::lieRoute(std::string_view from) const {
    const auto loop = lieLoopClip();
    if (from == "sit") {
        if (const auto curl = curlRoute()) return Clips{curl->sitCurl, curl->curlSleep};
        const auto up = sitUpClip();
        const auto down = lieDownClip();
        if (!up || !down) return std::nullopt;
        Clips r{*up, *down};
        if (loop) r.push_back(*loop);
        return r;
    }
    if (from == "stand") {
        const auto down = lieDownClip();
        if (!down) return std::nullopt;
        Clips r{*down};
        if (loop) r.push_back(*loop);
        return r;
    }
    return std::nullopt;
}

bool Choreographer::isLookName(std::string_view clipName) const {
    const std::string folded = foldedName(clipName);
    for (const auto& p : settings().lookPrefixes) {
        if (folded.starts_with(p)) return true;
    }
    return false;
}

Clips Choreographer::sitLookClips() const {
    return without(clips("sit", "sit"), [this](const ClipInfo& c) { return !isLookName(c.name); });
}

NameSet Choreographer::breathNames() const {
    const World& w = currentWorld();
    if (w.isBuiltIn()) return {};
    const auto& l = worldList(w.breaths, name);
    return NameSet(l.begin(), l.end());
}

NameSet Choreographer::breathAndSidestepNames() const {
    const World& w = currentWorld();
    if (w.isBuiltIn()) return {};
    NameSet out = breathNames();
    const auto& l = worldList(w.sidestep, name);
    out.insert(l.begin(), l.end());
    return out;
}

Clips Choreographer::sitIdleClips() const {
    const Settings& s = settings();
    const auto ex = s.excluded.find(name);
    const NameSet skip = breathAndSidestepNames();
    return without(clips("sit", "sit"), [&](const ClipInfo& c) {
        return isLookName(c.name) || c.loop || (ex != s.excluded.end() && ex->second.contains(c.name)) ||
               s.dozeNames.contains(c.name) || skip.contains(c.name);
    });
}

Clips Choreographer::sitLoopClips() const {
    const NameSet breaths = breathNames();  // empty in the built-in world
    const NameSet& doze = settings().dozeNames;
    return without(clips("sit", "sit"), [&](const ClipInfo& c) {
        return !(c.loop || breaths.contains(c.name)) || doze.contains(c.name);
    });
}

std::vector<Clips> Choreographer::standActionRoutes() const {
    const auto up = sitUpClip();
    const auto down = standToSitClip();
    if (!up || !down) return {};
    const Settings& s = settings();
    const auto acts = s.standActions.find(name);
    if (acts == s.standActions.end()) return {};
    const auto ex = s.excluded.find(name);
    const auto& all = cat->sheet().clips;
    std::vector<Clips> out;
    for (const auto& n : acts->second) {
        const auto it = all.find(n);
        if (it == all.end() || !poses(it->second, "stand", "stand") || it->second.loop) continue;
        if (ex != s.excluded.end() && ex->second.contains(n)) continue;
        out.push_back({*up, it->second, *down});
    }
    return out;
}

bool Choreographer::isStandActionStep(const std::string& a, const std::string& b) const {
    const Settings& s = settings();
    NameSet acts;
    if (const auto it = s.standActions.find(name); it != s.standActions.end()) acts.insert(it->second.begin(), it->second.end());
    if (const auto up = sitUpClip(); up && a == up->name && acts.contains(b)) return true;
    if (!acts.contains(a)) return false;
    const auto down = standToSitClip();
    return down && b == down->name;
}

bool Choreographer::canJoin(const std::optional<ClipInfo>& from, const std::string& to) const {
    const World& w = currentWorld();
    if (w.isBuiltIn() || !from) return true;
    if (from->name == to) {
        if (const auto bird = w.selfJoins.find(name); bird != w.selfJoins.end() && bird->second.contains(to)) return true;
    }
    return from->joins.contains(to) && !from->joinFail.contains(to);
}

namespace {
NameSet homeSet(const Choreographer& p) {
    NameSet h;
    const auto& all = p.cat->sheet().clips;
    for (const auto& n : p.breathNames()) {
        if (all.contains(n)) h.insert(n);
    }
    if (const auto d = p.sitDownClip()) h.insert(d->name);
    return h;
}
}  // namespace

NameSet Choreographer::reachableSitNames() const {
    NameSet set = homeSet(*this);
    const auto& all = cat->sheet().clips;
    const Clips sits = clips("sit", "sit");
    for (bool added = true; added;) {
        added = false;
        for (const auto& c : sits) {
            if (set.contains(c.name)) continue;
            for (const auto& n : set) {
                const auto it = all.find(n);
                if (it != all.end() && canJoin(it->second, c.name)) {
                    set.insert(c.name);
                    added = true;
                    break;
                }
            }
        }
    }
    return set;
}

std::optional<ClipInfo> Choreographer::nextStepHome(const ClipInfo& t) const {
    const NameSet homes = homeSet(*this);
    if (homes.contains(t.name)) return std::nullopt;
    const Clips sits = clips("sit", "sit");
    struct Node {
        const ClipInfo* clip;
        const ClipInfo* first;
    };
    std::vector<Node> layer;
    NameSet visited{t.name};
    for (const auto& c : sits) {
        if (c.name != t.name && canJoin(t, c.name)) layer.push_back({&c, &c});
    }
    for (const auto& n : layer) visited.insert(n.clip->name);
    while (!layer.empty()) {
        for (const auto& n : layer) {
            if (homes.contains(n.clip->name)) return *n.first;
        }
        std::vector<Node> next;
        for (const auto& n : layer) {
            for (const auto& d : sits) {
                if (visited.contains(d.name) || !canJoin(*n.clip, d.name)) continue;
                visited.insert(d.name);
                next.push_back({&d, n.first});
            }
        }
        layer = std::move(next);
    }
    return std::nullopt;
}

Choreographer::Sim Choreographer::simulateClips(const Clips& route, long long from, double x, double facing,
                                                bool useObstacles, bool ignoreEdges, bool checkFaces,
                                                std::optional<bool> front) const {
    return simulate(wholeLegs(route, from), x, facing, useObstacles, ignoreEdges, checkFaces, front, {}, 0, 0, {});
}

std::string Choreographer::routeName(const Clips& route) {
    if (route.empty()) return "";
    return route.size() == 3 ? route[1].name : route.front().name;
}

std::vector<Clips> Choreographer::routes(const std::vector<Clips>& all,
                                         const std::optional<std::vector<std::string>>& named) {
    if (!named) return all;
    std::vector<Clips> out;
    for (const auto& r : all) {
        if (std::find(named->begin(), named->end(), routeName(r)) != named->end()) out.push_back(r);
    }
    return out;
}

}  // namespace zephrane::choreo
