// Planner construction and the small helpers every operation shares.
#include "engine/choreo/choreographer.hpp"

#include <cmath>
#include <cstdio>

namespace zephrane::choreo {

// Converts between rest wishes and their text form, and supplies small geometry, event and text
// helpers to the planner. Only two strings name a wish; any other gives no value. The resting
// place comes from an explicit spot first and from the layout otherwise.
std::optional<Choreographer::Want> Choreographer::wantFrom(std::string_view raw) {
    if (raw == "sit-idle") return Want::sit;
    if (raw == "sleep") return Want::sleep;
    return std::nullopt;
}

std::string_view Choreographer::rawValue(Want w) { return w == Want::sit ? "sit-idle" : "sleep"; }

Choreographer::Choreographer(std::shared_ptr<Cat> c, double homeShare, double facing)
    : cat(std::move(c)), name(cat->name()), home(homeShare), layoutFacing(facing) {}

double Choreographer::ptPerPx(const ClipInfo& c) const {
    // The cat's own factor, which gives a clip without a usable density no size at all.
    return cat->k(c);
}

double Choreographer::restingFacing() const { return spot ? spot->facing : layoutFacing; }

std::optional<Choreographer::Spot> Choreographer::restingPlace() const {
    if (spot) return spot;
    if (layoutHomeX) return Spot{*layoutHomeX, layoutFacing};
    return std::nullopt;
}

// Only the first leg starts at firstFrom; the others run from frame 0 to their full length.
std::vector<Choreographer::Leg> Choreographer::wholeLegs(const Clips& cs, long long firstFrom) {
    std::vector<Leg> legs;
    legs.reserve(cs.size());
    for (std::size_t i = 0; i < cs.size(); ++i) legs.push_back({cs[i], i == 0 ? firstFrom : 0, cs[i].frames});
    return legs;
}

// With mirror axes at 100 px and 80 px and a scale of 0.5 for both, the shift is 50 - 40 = 10 pt.
double Choreographer::mirrorShift(const ClipInfo& from, const ClipInfo& to) const {
    if (from.name == to.name) return 0;
    return ptPerPx(from) * from.mirrorPx - ptPerPx(to) * to.mirrorPx;
}

void Choreographer::emitEvent(Event e) const {
    if (emit) emit(e);
}

std::string wholeText(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    char buf[400];
    // Adding 0.0 turns a negative zero into plain zero, so -0.4 prints as 0 and not -0. The buffer
    // holds even the largest double, which has 309 digits.
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(v) + 0.0);
    return buf;
}

std::string firstCharacters(const std::string& s, std::size_t n) {
    std::size_t i = 0;
    for (std::size_t count = 0; i < s.size() && count < n; ++count) {
        // Steps over the lead byte; the loop below then takes its continuation bytes, so a
        // two-byte letter counts as one character.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    }
    return s.substr(0, i);
}

}  // namespace zephrane::choreo
