// The stage's geometry of the cats: their size, which way they rest, where their homes lie
// on their perches, which one is drawn in front, perch switches out of sight, and the
// questions every planner asks about the other cat.
#include "engine/stage/home_place.hpp"
#include "engine/stage/stage.hpp"

#include "engine/choreo/settings.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace zephrane {

using choreo::Choreographer;
using nlohmann::json;

namespace stagework {

// Gap kept free at either end of a perch: 4.5 % of its width but at least 4, so a width of 400
// gives 18 and a width of 60 gives 4, not 2.7.
double margin(double width) { return std::max(0.045 * width, 4.0); }

// Reads one finite number that fills the whole text apart from white space around it. Empty text,
// trailing characters, overflow, infinity and not-a-number give nullopt, so callers can fall back
// to a default.
std::optional<double> decimal(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    // from_chars accepts a minus sign but no plus sign, so a leading plus has to go first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Looks a cat up in a list such as "a:3,b:x,b:5". The name must match exactly, spaces included. An
// entry whose number does not parse is passed over and the search goes on, so b gets 5 here.
std::optional<double> insetFor(std::string_view list, std::string_view cat) {
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view entry = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const auto colon = entry.find(':');
        if (colon == std::string_view::npos || entry.substr(0, colon) != cat) continue;
        if (auto v = decimal(entry.substr(colon + 1))) return v;
    }
    return std::nullopt;
}

// Computes the home in three stages: the seated body is set near its edge of the panel, small
// overhangs of other poses then push it inward, and the manual inset comes last. Each query
// receives the x already corrected by the stage before, so changing the order changes the result.
// The pushes add up in shift; the first placement is not part of it.
HomePlace placeHome(const HomeInput& in, const HomeQueries& ask) {
    const double L = in.left, W = in.width, R = L + W, f = in.facing, k = in.k, m = margin(W);
    // A home of exactly 0.5 belongs to the right half, where inward means towards smaller x.
    const bool leftSide = in.home < 0.5;
    const double inward = leftSide ? 1.0 : -1.0;
    const auto side = [&](double left, double right) { return leftSide ? left : right; };

    const double d = in.outerDivisor.value_or(3.0);
    // Width left once the margins and the seated cats are taken off. With W 400, margin 18 and a
    // seatedSum of 304 it is 60, and the divisor 3 puts the body's outer side 20 inside the
    // margin. Crowded perches give 0, never a negative offset. A divisor below 1 uses the whole
    // spare width.
    const double spare = std::max(W - 2 * m - in.seatedSum, 0.0);
    const double offset = d >= 1 ? spare / d : spare;
    const double outer = leftSide ? L + m + offset : R - m - offset;
    // The body column that faces the panel's edge.
    const double e = (leftSide == (f > 0)) ? in.first : in.last + 1;
    HomePlace p;
    // Solves for the x that brings column e onto outer, with facing turning the sheet about
    // mirrorPx. For k 0.5, mirrorPx 100, offsetPx 0, e 20, f 1 and outer 38 this gives 38 - 50 +
    // 40 = 28.
    p.x = outer - k * in.mirrorPx - (e + in.offsetPx - in.mirrorPx) * f * k;
    // With a feet centre the home is a plain fraction of the panel's width, and the feet's middle
    // is put there. This replaces the edge placement, so margin and divisor no longer count.
    if (in.feetCentre)
        p.x = L + in.home * W - k * in.mirrorPx - (in.offsetPx + *in.feetCentre - in.mirrorPx) * f * k;

    // Rest poses: a small overhang pushes the home in; a large one is left to the planner.
    if (ask.rest) {
        const auto o = ask.rest(p.x, f);
        const double over = side(o.left, o.right);
        // The extra 1 keeps the pose clear of the edge instead of touching it. With W 400 an
        // overhang of 5 moves the home by 6, while one of 25 is over the limit of 24 and moves
        // nothing.
        if (over > 0 && over <= 0.06 * W) {
            p.shift = over + 1;
            p.x += inward * (over + 1);
        }
    }

    if (ask.clips) {
        std::optional<double> largest;
        // clips takes the facing first, whereas rest and idle take x first. Both are doubles, so
        // swapped arguments would still compile.
        for (const auto& c : ask.clips(f, p.x)) {
            const double v = side(c.left, c.right);
            // An overhang above its limit is ignored, not cut down to it: one far-reaching clip
            // must not drag the home inward. Clips listed for the low mood may push up to 8 % of
            // the width, others up to 2 %.
            const double limit = (in.lowClips.contains(c.name) ? 0.08 : 0.02) * W;
            if (v > 0 && v <= limit) largest = std::max(largest.value_or(v), v);
        }
        // Stays empty unless some clip hung over within its limit, so a home that already fits
        // does not get the extra 1.
        if (largest) {
            p.x += inward * (*largest + 1);
            p.shift += *largest + 1;
        }
    }

    if (ask.idle) {
        double p1l = 0, p1r = 0, p2l = 0, p2r = 0;
        for (const auto& step : ask.idle(p.x, f)) {
            const double overL = (L + 2) - step.bodyMin;
            const double overR = step.bodyMax - (R - 2);
            // Rest steps feed both pairs of maxima. Other steps reach the second pair alone, and
            // drop out if they are stand or lie steps or reach more than 2 % of the width past
            // either line.
            if (step.rest) {
                p1l = std::max(p1l, overL);
                p1r = std::max(p1r, overR);
            } else {
                if (step.name.starts_with("stand:") || step.name.starts_with("lie:")) continue;
                if (std::max(overL, overR) > 0.02 * W) continue;
            }
            p2l = std::max(p2l, overL);
            p2r = std::max(p2r, overR);
        }
        // Rest steps are honoured in full, the rest up to 2 % of the width. With W 400, a rest
        // reach of 3 and a moving reach of 7 the shift is max(3, min(7, 8)) = 7. Above 6 % the
        // home stays where it is.
        const double shift = std::max(side(p1l, p1r), std::min(side(p2l, p2r), 0.02 * W));
        if (shift > 0 && shift <= 0.06 * W && !in.d1Old) {
            p.x += inward * shift;
            p.shift += shift;
        }
    }

    // Applied after the overhang checks and without a limit, so the given number is exact. A
    // negative inset moves the home outward.
    if (in.inset) {
        p.x += inward * *in.inset;
        p.shift += *in.inset;
    }
    return p;
}

}  // namespace stagework

namespace {

// Points into the cat's own extents, so the result must not be kept across a change to them. Null
// means an unknown clip or one without rows.
const ExtentsRow* lastRow(const Cat& cat, const std::string& clip) {
    auto it = cat.extents.find(clip);
    if (it == cat.extents.end() || it->second.empty()) return nullptr;
    return &it->second.back();
}

}  // namespace

// Takes the seated body's columns from the final row of a stand-to-sit clip. The two named clips
// are preferred, then the first other clip with the same start and end, and worlds that are not
// built in may supply their own as a last resort. Placement, widths and obstacles rest on this
// choice, so they agree on one clip.
std::optional<Stage::SitExtent> Stage::sitExtent(const Choreographer& brain) const {
    const auto& clips = brain.cat->sheet().clips;
    const auto standToSit = [](const ClipInfo& c) { return c.startsIn == "stand" && c.endsIn == "sit"; };
    std::optional<ClipInfo> down;
    for (const auto& [name, c] : clips) {
        if (standToSit(c) && (name == "sitDown" || name == "istub")) {
            down = c;
            break;
        }
    }
    if (!down) {
        for (const auto& [name, c] : clips) {
            if (standToSit(c)) {
                down = c;
                break;
            }
        }
    }
    if (!down && !choreo::currentWorld().isBuiltIn()) down = brain.sitDownClip();
    if (!down) return std::nullopt;
    const ExtentsRow* row = lastRow(*brain.cat, down->name);
    // Entries 2 and 3 are the first and last body column; a negative first column means the row
    // holds no body.
    if (!row || row->size() < 4 || (*row)[2] < 0) return std::nullopt;
    return SitExtent{*down, (*row)[2], (*row)[3]};
}

// Width at scale 1, so callers multiply by the cat's scale. Both end columns belong to the body,
// hence the + 1: columns 20 to 219 at 2 pixels per point give 100.
std::optional<double> Stage::sitWidth(const Choreographer& brain) const {
    const auto s = sitExtent(brain);
    if (!s) return std::nullopt;
    return (s->last - s->first + 1) / s->clip.pxPerPt;
}

// Height at scale 1, from the foot line up to the row in entry 4. The top padding is added because
// that row counts from the padded top: footRow 300, padTopPx 20 and row 120 at 2 pixels per point
// give 100.
std::optional<double> Stage::sitHeight(const Choreographer& brain) const {
    const auto s = sitExtent(brain);
    if (!s) return std::nullopt;
    const ExtentsRow* row = lastRow(*brain.cat, s->clip.name);
    if (!row || row->size() < 5 || (*row)[4] < 0) return std::nullopt;
    return (s->clip.footRow + s->clip.padTopPx - (*row)[4]) / s->clip.pxPerPt;
}

// Sets every cat's scale, first from the wanted seated height, then shrunk where a perch is too
// narrow. It has to run before layoutHomes, which uses the scales and the overlap share stored
// here.
void Stage::applyScale(double width) {
    const double W = width;
    // Used before measuring, and later for a cat without a usable seated height. A width of 380
    // gives 1, and 760 is held at 1.2.
    const double fallback = std::min(std::max(W / 380.0, 0.3), 1.2);
    if (!measured) {
        for (const auto& brain : brains) brain->cat->scale = fallback;
        return;
    }
    double share = 0.55;
    // A size that was asked for wins over the world's own share, and that wins over 0.55.
    if (askedScale > 0) {
        share = askedScale;
    } else if (const auto& world = choreo::currentWorld(); !world.isBuiltIn() && world.sizeShare) {
        share = *world.sizeShare;
    }
    const double target = share * W;
    for (const auto& brain : brains) {
        const auto h = sitHeight(*brain);
        brain->cat->scale = h && *h > 0 ? target / *h : fallback;
    }

    // Cats that share a perch share its usable width, the narrower one partly overlapped.
    std::map<std::string, std::vector<Choreographer*>> groups;
    std::vector<std::string> order;
    for (const auto& brain : brains) {
        if (!groups.contains(brain->perchId)) order.push_back(brain->perchId);
        groups[brain->perchId].push_back(brain.get());
    }
    for (const auto& id : order) {
        const auto& members = groups[id];
        const auto perch = perches.find(id);
        const double u = perch != perches.end() ? perch->second.width : W;
        double B = 0;
        double w = std::numeric_limits<double>::infinity();
        for (const auto* b : members) {
            const double m = sitWidth(*b).value_or(0) * b->cat->scale;
            B += m;
            w = std::min(w, m);
        }
        if (members.empty()) w = 0;
        const double A = u - 2 * stagework::margin(u);
        double C = 0.25;
        if (members.size() >= 2) {
            // The share grows from 0.25 as far as needed, up to 0.45. On a perch of 400 with 364
            // usable, bodies of 240 and 200 need 440 - 364 = 76, which is 0.38 of the narrower
            // one. The test on w avoids dividing by nearly nothing.
            if (B - 0.25 * w > A) C = std::min((B - A) / (w > 1 ? w : 1.0), 0.45);
            B -= w * C;
        }
        // Still too wide at the largest overlap: one common factor shrinks the group, so the cats
        // keep their sizes relative to each other. Bodies of 300 and 200 leave 410 against 364 and
        // are scaled by about 0.89.
        if (B > A && B > 0) {
            for (auto* b : members) b->cat->scale *= A / B;
        }
        for (auto* b : members) b->overlapShareNow = C;
    }
}

// Works out facings and homes, then gives the cats the callbacks through which they ask about each
// other. It relies on the scales from applyScale and on the panel edges relayout has just written.
void Stage::layoutHomes() {
    if (!measured) return;
    const choreo::World& world = choreo::currentWorld();
    const auto seated = [this](const Choreographer& b) { return sitWidth(b).value_or(0) * b.cat->scale; };

    if (brains.size() == 2) {
        const double W = brains[0]->panelWidth;
        // The cats face each other if both seated bodies and a gap of 8 % fit between the margins.
        // With W 400 that allows bodies of up to 332 together, since 32 + 332 = 364. Otherwise the
        // two facings are swapped.
        const double needed = 0.08 * W + seated(*brains[0]) + seated(*brains[1]);
        layoutFaceToFace = W - 2 * stagework::margin(W) >= needed;
        for (std::size_t i = 0; i < 2; ++i) {
            auto& b = *brains[i];
            double facing = layoutFaceToFace ? (i == 0 ? 1.0 : -1.0) : (i == 0 ? -1.0 : 1.0);
            if (!world.isBuiltIn()) {
                if (auto f = world.facing.find(b.name); f != world.facing.end()) facing = f->second;
            }
            // A changed facing makes the old spot useless, so it is dropped here; the rehoming
            // itself waits until the new homes are known.
            if (facing != b.layoutFacing) {
                b.layoutFacing = facing;
                b.needsRehome = true;
                b.spot.reset();
            }
        }
    }

    const auto lookup = choreo::environmentLookup();
    const auto outerDivisor = lookup ? stagework::decimal(lookup("ZEPHID_OUTER_DIV").value_or("")) : std::nullopt;
    const std::string insets = lookup ? lookup("ZEPHID_HOME_IN").value_or("") : "";
    const bool d1Old = choreo::environmentSettings().d1Old;
    // The callbacks are stored in the cats, which the stage holds. A strong pointer to the stage
    // in them would form a cycle, and neither side would be freed.
    std::weak_ptr<Stage> weakStage = weak_from_this();

    for (const auto& brain : brains) {
        const auto sit = sitExtent(*brain);
        // Without a seated extent there is nothing to place, so this cat keeps its previous home
        // and the callbacks of this loop as they were.
        if (!sit) continue;
        Choreographer& P = *brain;
        std::vector<Choreographer*> group{&P};
        for (const auto& other : brains) {
            if (other != brain && other->perchId == P.perchId) group.push_back(other.get());
        }
        stagework::HomeInput in;
        in.left = P.panelLeft;
        in.width = P.panelWidth;
        in.home = P.home;
        in.facing = P.layoutFacing;
        // Panel points per sheet pixel: scale 1.1 at 2 pixels per point gives 0.55.
        in.k = P.cat->scale / sit->clip.pxPerPt;
        in.mirrorPx = sit->clip.mirrorPx;
        in.offsetPx = sit->clip.offsetPx;
        in.first = sit->first;
        in.last = sit->last;
        for (const auto* b : group) in.seatedSum += seated(*b);
        if (!world.isBuiltIn() && world.homes.contains(P.name)) {
            const ExtentsRow* row = lastRow(*P.cat, sit->clip.name);
            if (row && row->size() >= 2 && 0 <= (*row)[0] && (*row)[0] <= (*row)[1])
                in.feetCentre = ((*row)[0] + (*row)[1] + 1) / 2.0;
        }
        in.outerDivisor = outerDivisor;
        in.inset = stagework::insetFor(insets, P.name);
        in.d1Old = d1Old;
        if (P.mood == "low") {
            const auto& prefs = choreo::settings().moodPrefs;
            if (auto c = prefs.find(P.name); c != prefs.end()) {
                if (auto low = c->second.find("low"); low != c->second.end())
                    in.lowClips.insert(low->second.begin(), low->second.end());
            }
        }
        // These capture P by reference, which is fine because placeHome calls them before it
        // returns.
        const stagework::HomeQueries ask{
            [&P](double x, double f) { return P.lieOverhang(x, f); },
            [&P](double f, double x) { return P.sitClipOverhangs(f, x); },
            [&P](double x, double f) { return P.idleReach(x, f); },
        };
        const auto place = stagework::placeHome(in, ask);
        P.layoutHomeX = place.x;
        P.homeShift = place.shift;
        if (P.peek) {
            if (auto peekX = P.sitHomeX()) {
                // This x comes from sitHomeX and holds none of placeHome's pushes, so the recorded
                // shift goes back to 0.
                P.layoutHomeX = *peekX;
                P.homeShift = 0;
            }
        }

        std::weak_ptr<Choreographer> self = brain;
        P.otherActing = [weakStage, self] {
            Choreographer::OtherActing acting;
            auto s = weakStage.lock();
            auto me = self.lock();
            if (!s || !me) return acting;
            const double now = platform::mediaTime();
            for (const auto& b : s->brains) {
                if (b == me) continue;
                // Clips count while they still run; lastStart below also covers actions that have
                // ended.
                if (!b->actingClip.empty() && b->actingUntil > now) acting.clips.insert(b->actingClip);
                acting.lastStart = std::max(acting.lastStart, b->actionStartAt);
            }
            return acting;
        };
        double narrowest = std::numeric_limits<double>::infinity();
        for (const auto* b : group) narrowest = std::min(narrowest, seated(*b));
        // The narrowest body includes this cat's own. A share of 0.38 and a width of 200 allow an
        // overlap of 78.
        P.overlapAllowance = std::max(P.overlapShareNow, 0.25) * narrowest + 2;
        // Ranges taken by the other cats on the same perch, worked out anew at each call. A cat
        // that is not showing a body yet still blocks the seat it is due to take: its spot if it
        // has one, otherwise its layout home.
        P.obstacles = [weakStage, self] {
            std::vector<HostRange> out;
            auto s = weakStage.lock();
            auto me = self.lock();
            if (!s || !me) return out;
            for (const auto& b : s->brains) {
                if (b == me || b->perchId != me->perchId) continue;
                if (b->entered && b->cat->shownBody()) {
                    out.push_back(*b->cat->shownBody());
                    continue;
                }
                const auto sitOf = s->sitExtent(*b);
                if (!sitOf) continue;
                std::optional<HostRange> r;
                if (b->spot) {
                    r = b->cat->hostRange(static_cast<float>(sitOf->first), static_cast<float>(sitOf->last),
                                          sitOf->clip, b->spot->x, b->spot->facing);
                } else if (b->layoutHomeX) {
                    r = b->cat->hostRange(static_cast<float>(sitOf->first), static_cast<float>(sitOf->last),
                                          sitOf->clip, *b->layoutHomeX, b->layoutFacing);
                }
                if (r) out.push_back(*r);
            }
            return out;
        };
    }

    for (std::size_t i = 0; i < brains.size(); ++i) {
        auto& P = *brains[i];
        P.inFront = frontCat ? frontCat == brains[i] : i == 0;
        std::weak_ptr<Choreographer> self = brains[i];
        // The other brains of a live stage, in order; empty once either is gone.
        const auto others = [weakStage, self] {
            std::vector<std::shared_ptr<Choreographer>> out;
            auto s = weakStage.lock();
            auto me = self.lock();
            if (!s || !me) return out;
            for (const auto& b : s->brains) {
                if (b != me) out.push_back(b);
            }
            return out;
        };
        // Turning this off clears the choice, which puts the first cat in front again; it does not
        // send this cat behind.
        P.setFront = [weakStage, self](bool on) {
            auto s = weakStage.lock();
            if (!s) return;
            s->setFrontCat(on ? self.lock() : nullptr);
        };
        P.setBehind = [weakStage, others](bool on) {
            auto s = weakStage.lock();
            if (!s) return;
            const auto rest = others();
            s->setFrontCat(on && !rest.empty() ? rest.front() : nullptr);
        };
        P.otherCat = [others] {
            const auto rest = others();
            return rest.empty() ? std::shared_ptr<Cat>{} : rest.front()->cat;
        };
        P.otherAway = [others] {
            const auto rest = others();
            return std::any_of(rest.begin(), rest.end(), [](const auto& b) { return b->away; });
        };
        // An away cat counts from 15 before its return: with awayUntil at 100, from 85 on. A
        // seated one counts once a walk or exit is asked for, or its room-mode exit is due; an
        // exitDueAt of 0 means none is planned.
        P.otherWantsMove = [others] {
            const double now = platform::mediaTime();
            for (const auto& b : others()) {
                if (b->away && now >= b->awayUntil - 15) return true;
                if (!b->walking && b->entered && b->want == Choreographer::Want::sit &&
                    (b->walkAsked || b->exitAsked || (b->roomMode && 0 < b->exitDueAt && b->exitDueAt <= now)))
                    return true;
            }
            return false;
        };
        P.setClip = [weakStage, self](bool on) {
            auto s = weakStage.lock();
            auto me = self.lock();
            if (!s || !me) return;
            const auto it = std::find(s->brains.begin(), s->brains.end(), me);
            const auto at = static_cast<std::size_t>(it - s->brains.begin());
            // The flags share the cats' order, so the index must exist in both lists. An unchanged
            // flag returns early and spares the layer update.
            if (it == s->brains.end() || at >= s->clipOn.size() || s->clipOn[at] == on) return;
            s->clipOn[at] = on;
            s->updateClipLayers();
        };
        P.otherWalkingUntil = [others] {
            double until = 0;
            for (const auto& b : others()) until = std::max(until, b->walkUntil);
            return until;
        };
        // Cats that have not entered do not hold anyone up, and a lone cat gets true.
        P.otherSettled = [others] {
            for (const auto& b : others()) {
                if (b->entered && !b->canStartAction()) return false;
            }
            return true;
        };
        P.otherNow = [others]() -> std::optional<Choreographer::OtherNow> {
            const auto rest = others();
            if (rest.empty() || !rest.front()->cat->shownBody()) return std::nullopt;
            return Choreographer::OtherNow{*rest.front()->cat->shownBody(), rest.front()->cat->shownHead()};
        };
    }

    for (const auto& brain : brains) {
        // Comes last, so a cat is moved with the new homes and callbacks already in place. Cats
        // that have not entered keep their flag.
        if (brain->needsRehome && brain->entered) brain->rehome(!running, false);
    }
}

// Null brings back the default, the first cat in front. With two cats the front one gets height 3
// and the other 2 or 1 by its order, so no two are equal. The clip layer gets the same height as
// the cat's own layer.
void Stage::setFrontCat(const std::shared_ptr<Choreographer>& brain) {
    frontCat = brain;
    const std::size_t n = brains.size();
    platform::TransactionScope quiet(true);
    for (std::size_t i = 0; i < n; ++i) {
        auto& b = *brains[i];
        b.inFront = frontCat ? frontCat == brains[i] : i == 0;
        const double z = b.inFront ? static_cast<double>(n + 1) : static_cast<double>(n - i);
        if (auto renderer = std::dynamic_pointer_cast<LayerRenderer>(b.cat->renderer())) renderer->layer()->setZPosition(z);
        if (i < clips.size()) clips[i]->setZPosition(z);
    }
}

// Moves cats to the perch they asked for while the stage is out of sight; hide calls it after
// stopping the engine. An unknown perch name leads to "top".
void Stage::applyWantedPerches() {
    bool switched = false;
    for (const auto& brain : brains) {
        if (brain->wantPerch == brain->perchId) continue;
        const std::string target = perches.contains(brain->wantPerch) ? brain->wantPerch : "top";
        if (target == brain->perchId) continue;
        // A cat already on stage switches only from a settled sit; otherwise its wish stays and is
        // looked at again next time.
        const bool settled = brain->pose == "sit" && (brain->cat->holdingLastPicture() || brain->cat->hasPending());
        if (brain->entered && !settled) continue;
        brain->perchId = target;
        brain->needsRehome = true;
        // The spot was an x on the old perch and means nothing on the new one.
        brain->spot.reset();
        brain->fadeInOnShow = true;
        onEvent(json{{"t", "perch"}, {"cat", brain->name}, {"perch", target}});
        switched = true;
    }
    // The hide step calls this; a layout with nothing moved would only show the stage again.
    if (!switched) return;
    relayout();
    // layoutHomes passes over cats that have not entered; this loop also reaches those still
    // flagged.
    for (const auto& brain : brains) {
        if (brain->needsRehome) brain->rehome(false, false);
    }
}

}  // namespace zephrane
