// The reader of the pair sheet's "pair" objects and the fit measure of a pair clip.
#include "engine/choreo/pair_clips.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace zephrane::choreo {
namespace {

using nlohmann::json;

// Builds PairClip values from JSON and, at play time, compares a clip's drawn bodies with measured
// ones. parsePairClips goes root by root: readClips yields the clip entries, readSeat checks each
// bird's place, and number and whole fetch the single values. The helpers answer nullopt for
// missing or wrongly typed input; the caller then takes a default, skips the entry or adds an
// error text. PairClip::fit later reads the stored seats by index, so their order has to match the
// bodies handed to it.
std::optional<double> number(const json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// An integer key: the fraction cut off toward zero, held inside int's range.
std::optional<int> whole(const json& o, const char* key) {
    const auto v = number(o, key);
    if (!v || std::isnan(*v)) return std::nullopt;
    const double t = std::trunc(*v);
    // The clamp comes before the cast because converting a double outside int's range is undefined
    // behaviour. 3e9 becomes 2147483647, and -2.7 has already been cut to -2.
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(t, lo, hi));
}

std::optional<json> readClips(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // With exceptions switched off, malformed text comes back as a discarded value, so a broken
    // file is passed over just like a missing one.
    json doc = json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || doc.empty()) return std::nullopt;
    const auto clips = doc.find("clips");
    if (clips == doc.end() || !clips->is_object()) return std::nullopt;
    // One entry that is not an object rejects the whole file, its good entries included, and
    // leaves no error text.
    for (const auto& [_, entry] : clips->items()) {
        if (!entry.is_object()) return std::nullopt;
    }
    return std::move(*clips);
}

// A seat needs rest.clip, two rising bodyPx numbers and footRow; if one is missing the result is
// nullopt. The rest frame is optional and falls back to 0.
std::optional<PairClip::Seat> readSeat(const std::string& bird, const json& s) {
    const auto rest = s.find("rest");
    if (rest == s.end() || !rest->is_object()) return std::nullopt;
    const auto clip = rest->find("clip");
    if (clip == rest->end() || !clip->is_string()) return std::nullopt;
    const auto body = s.find("bodyPx");
    if (body == s.end() || !body->is_array() || body->size() != 2 || !(*body)[0].is_number() ||
        !(*body)[1].is_number()) {
        return std::nullopt;
    }
    const double x0 = (*body)[0].get<double>(), x1 = (*body)[1].get<double>();
    if (!(x1 > x0)) return std::nullopt;
    const auto foot = number(s, "footRow");
    if (!foot) return std::nullopt;
    PairClip::Seat seat;
    seat.cat = bird;
    seat.rest = clip->get<std::string>();
    seat.restFrame = whole(*rest, "frame").value_or(0);
    const auto facing = s.find("facing");
    // Only the exact text "left" gives -1; a missing, non-string or unknown value counts as facing
    // right.
    seat.facing = facing != s.end() && facing->is_string() && facing->get<std::string>() == "left" ? -1 : 1;
    seat.bodyPx = {x0, x1};
    seat.footRow = *foot;
    return seat;
}

}  // namespace

PairClipsRead parsePairClips(const SpriteSheet& sheet, const std::vector<std::filesystem::path>& roots) {
    PairClipsRead out;
    for (const auto& root : roots) {
        const auto clips = readClips(root / "paar" / "sprite.json");
        if (!clips) continue;
        for (const auto& [name, entry] : clips->items()) {
            // Only accepted clips block later roots. If an earlier root's entry was faulty, a
            // later root can still supply the clip, and the earlier error text stays in the list.
            if (out.clips.contains(name)) continue;
            const auto info = sheet.clips.find(name);
            if (info == sheet.clips.end()) continue;
            const auto pairIt = entry.find("pair");
            if (pairIt == entry.end() || !pairIt->is_object()) {
                out.errors.push_back(name + ": no \"pair\"");
                continue;
            }
            const json& pair = *pairIt;
            PairClip pc;
            pc.name = name;
            const int rawEntry = whole(pair, "entryFrame").value_or(0);
            const auto scaleOf = pair.find("scaleOf");
            const bool hasScaleOf = scaleOf != pair.end() && scaleOf->is_string();
            pc.tolPt = number(pair, "tolPt").value_or(0.4);
            const auto chainOnly = pair.find("chainOnly");
            // A chain-only clip skips the seat checks, so it is stored with no seats even if its
            // entry has cats.
            if (chainOnly != pair.end() && chainOnly->is_boolean() && chainOnly->get<bool>()) {
                pc.chainOnly = true;
                pc.scaleOf = hasScaleOf ? scaleOf->get<std::string>() : "duvedo";
            } else {
                const auto cats = pair.find("cats");
                bool ok = cats != pair.end() && cats->is_object() && cats->size() == 2;
                if (ok) {
                    for (const auto& [_, seat] : cats->items()) ok = ok && seat.is_object();
                }
                if (!ok) {
                    out.errors.push_back(name + ": no pair.cats (two cats)");
                    continue;
                }
                std::vector<std::pair<std::string, const json*>> members;
                for (const auto& [bird, seat] : cats->items()) members.emplace_back(bird, &seat);
                // Seat order is fixed by bird name, because callers pass bodies and arrival data
                // by seat index.
                std::sort(members.begin(), members.end(),
                          [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& [bird, seat] : members) {
                    if (auto s = readSeat(bird, *seat)) {
                        pc.seats.push_back(std::move(*s));
                    } else {
                        out.errors.push_back(name + "/" + bird + ": rest.clip, bodyPx [x0, x1], footRow");
                    }
                }
                // Both seats are read before giving up, so each faulty one gets its own error
                // text.
                if (pc.seats.size() < 2) continue;
                pc.scaleOf = hasScaleOf ? scaleOf->get<std::string>() : pc.seats.front().cat;
            }
            pc.info = info->second;
            // Taking the minimum first and the maximum last keeps the result at 0 even when the
            // clip has no frames. With 12 frames, 20 becomes 11 and -3 becomes 0.
            pc.entryFrame = std::max(0, std::min(rawEntry, pc.info.frames - 1));
            // An empty array passes this test and stores an empty set, which admits no mood. One
            // non-string element leaves moods unset instead, so the clip names no moods of its
            // own.
            if (const auto moods = pair.find("moods"); moods != pair.end() && moods->is_array() &&
                                                       std::all_of(moods->begin(), moods->end(),
                                                                   [](const json& m) { return m.is_string(); })) {
                NameSet set;
                for (const auto& m : *moods) set.insert(m.get<std::string>());
                pc.moods = std::move(set);
            }
            out.clips.emplace(name, std::move(pc));
        }
    }
    return out;
}

// Each seat proposes an origin that would centre its drawn body on the real one; the mean is used
// and the distances from it are the residuals. With k 0.5, columns 10 to 29 centre at 20 px, or 10
// pt, so a body at 100 to 110 proposes 95. If the other seat proposes 96, the origin is 95.5 and
// both residuals are 0.5.
PairFit PairClip::fit(const std::vector<HostRange>& bodies, double k) const {
    PairFit f;
    std::vector<double> origins;
    for (std::size_t i = 0; i < seats.size() && i < bodies.size(); ++i) {
        const auto [x0, x1] = seats[i].bodyPx;
        // The last column is inclusive, hence the added 1 here and in the width below.
        const double c = (x0 + x1 + 1) / 2;
        origins.push_back((bodies[i].lower + bodies[i].upper) / 2 - c * k);
        f.sizeDiff = std::max(f.sizeDiff, std::abs((bodies[i].upper - bodies[i].lower) - (x1 - x0 + 1) * k));
    }
    double sum = 0;
    for (const double o : origins) sum += o;
    f.originX = origins.empty() ? 0 : sum / static_cast<double>(origins.size());
    for (const double o : origins) {
        f.residuals.push_back(std::abs(o - f.originX));
        f.shift = std::max(f.shift, f.residuals.back());
    }
    // The vertical part compares each seat's foot row with the clip's own and enters the same
    // maximum, so one limit covers both directions.
    for (const auto& s : seats) f.shift = std::max(f.shift, std::abs(s.footRow - info.footRow) * k);
    return f;
}

}  // namespace zephrane::choreo
