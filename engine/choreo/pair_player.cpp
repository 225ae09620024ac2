// The pair player's construction, the measuring of its clips, and the start of a pair clip:
// every check that can refuse it, the arrival plan, and arming the two birds.
#include "engine/choreo/pair_player.hpp"

#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zephrane::choreo {
namespace {

// Creates the pair bird, measures its clips in the background and starts a requested clip in two
// stages. prepareStart runs the checks and returns either a refusal text or a StartPlan;
// playPairClip then loads the pair bird, sends both birds off and sets the deadlines. planArrivals
// sits between them and chooses how many extra loops each bird makes. Measuring has to finish
// before a start, since unmeasured clips are refused. Once armed, the clip goes on through
// callbacks: the pair bird's release calls trySwap, while a bird breaking away or a late arrival
// calls finish.
constexpr double kArriveWithinS = 20;  // both birds must be at their rest pictures by then
// Slack added after the later planned arrival when the tick deadline is set.
constexpr double kDeadlineMarginS = 2;
// planArrivals tries 0 to 8 extra passes for each bird, so raising this grows the search with its
// square.
constexpr int kMaxExtraPasses = 8;

// The pattern must take exactly one double. Text beyond 511 characters is cut off, not written
// past the buffer.
std::string formatted(const char* pattern, double v) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}
std::string formatted(const char* pattern, double a, double b) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// Empty pieces are dropped, so "a++b" and "a+b+" both give a and b, and an empty request gives no
// names. The loop admits from equal to the size because a trailing plus leads there, where substr
// still validly returns an empty text.
std::vector<std::string> splitChain(const std::string& request) {
    std::vector<std::string> names;
    std::size_t from = 0;
    while (from <= request.size()) {
        const auto plus = request.find('+', from);
        const auto piece = request.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
        if (!piece.empty()) names.push_back(piece);
        if (plus == std::string::npos) break;
        from = plus + 1;
    }
    return names;
}

// Null entries are skipped, and the first bird with the name wins.
std::shared_ptr<Choreographer> brainNamed(const std::vector<std::shared_ptr<Choreographer>>& all,
                                         const std::string& n) {
    for (const auto& b : all) {
        if (b && b->name == n) return b;
    }
    return nullptr;
}

const char* side(double facing) { return facing > 0 ? "right" : "left"; }

}  // namespace

std::string_view PairPlayer::rawValue(Phase p) {
    switch (p) {
        case Phase::idle: return "idle";
        case Phase::arming: return "arming";
        case Phase::playing: return "playing";
        case Phase::ending: return "ending";
    }
    return "idle";
}

// Goes through rawValue so that both directions share one set of texts. A new phase has to be
// added to this list as well, or its text will not be recognised.
std::optional<PairPlayer::Phase> PairPlayer::phaseFrom(std::string_view raw) {
    for (const auto p : {Phase::idle, Phase::arming, Phase::playing, Phase::ending}) {
        if (rawValue(p) == raw) return p;
    }
    return std::nullopt;
}

// The constructor is private, so make_shared cannot reach it. The player must be owned by a
// shared_ptr because its callbacks rely on weak_from_this. Without a host the player is still
// created, with its container attached to nothing.
std::shared_ptr<PairPlayer> PairPlayer::create(Engine& engine, const platform::LayerRef& host,
                                               const std::vector<std::filesystem::path>& roots) {
    auto sheet = SpriteSheet::load("paar", roots, false);
    if (!sheet) return nullptr;
    auto read = parsePairClips(*sheet, roots);
    if (read.clips.empty()) return nullptr;
    std::shared_ptr<PairPlayer> p(new PairPlayer(engine, std::move(*sheet), std::move(read)));
    if (host) host->addSublayer(p->container);
    return p;
}

// Members are initialised in the header's declaration order, and cat is built from renderer, so
// renderer has to stay declared ahead of it.
PairPlayer::PairPlayer(Engine& e, SpriteSheet sheet, PairClipsRead read)
    : engine(e),
      renderer(std::make_shared<LayerRenderer>(sheet.pxPerPt)),
      cat(std::make_shared<Cat>("paar", sheet, renderer, 0, 0.5)),
      container(platform::Layer::make()),
      clips(std::move(read.clips)),
      loadErrors(std::move(read.errors)),
      measureClip([](const ClipInfo& c) -> std::optional<ExtentsTable> {
          auto t = Extents::table("paar", c);
          if (!t) return std::nullopt;
          return std::move(*t);
      }) {
    cat->listed = false;
    engine.add(cat);
    // The pair bird's layer is moved into the player's own container, so that opacity and stacking
    // can be set there for the whole picture. The container starts fully transparent.
    renderer->layer()->removeFromSuperlayer();
    container->disableActions({"opacity", "bounds", "position"});
    container->addSublayer(renderer->layer());
    container->setOpacity(0);
    container->setZPosition(100);
}

PairPlayer::~PairPlayer() = default;

// The worker gets copies of the clip infos and of the measurer, so it reads no player member off
// the main thread. The tables are written to the cat in the main queue step, and only if the
// player still exists.
void PairPlayer::measure(std::function<void()> completion) {
    std::vector<ClipInfo> list;
    for (const auto& [_, c] : clips) list.push_back(c.info);
    // The queue is made on the first call and kept, so repeated measurements run one after
    // another.
    if (!measureQueue_) {
        measureQueue_ = platform::makeSerialQueue("zephrane.pair.measure", platform::QualityOfService::utility);
    }
    measureQueue_->async([weak = weak_from_this(), list = std::move(list), measurer = measureClip,
                          completion = std::move(completion)]() mutable {
        std::vector<std::pair<std::string, ExtentsTable>> results;
        for (const auto& c : list) {
            // A clip that cannot be measured is left out of the results. The measured flag still
            // turns true at the end, so isMeasured has to be asked about each clip.
            if (auto t = measurer ? measurer(c) : std::nullopt) results.emplace_back(c.name, std::move(*t));
        }
        platform::mainQueue().async(
            [weak, results = std::move(results), completion = std::move(completion)]() mutable {
                const auto self = weak.lock();
                if (!self) return;
                for (auto& [name, table] : results) self->cat->extents[name] = std::move(table);
                self->measured = true;
                if (completion) completion();
            });
    });
}

// A table counts only when it has one row for each frame; one of another length is treated as not
// measured.
bool PairPlayer::isMeasured(const std::string& clip) const {
    const auto c = clips.find(clip);
    const auto t = cat->extents.find(clip);
    return c != clips.end() && t != cat->extents.end() &&
           t->second.size() == static_cast<std::size_t>(std::max(c->second.info.frames, 0));
}

double PairPlayer::ticksPerSecond() const {
    const double dt = engine.nominalInterval();
    // Measured intervals carry rounding noise; a thousandth of a tick a second is plenty.
    return dt > 0 && std::isfinite(dt) ? std::round(1000 / dt) / 1000 : 60;
}

// Tries each pair of extra pass counts and keeps the cheapest. With leads of 1 s and 2 s, passes
// of 1 s and a rate of 60, no extra pass means 60 against 120 ticks: the first bird, if it can
// hold, stretches by 9 and waits 51, at a cost of 0.935. One extra pass brings both in at tick 120
// for 0.04, so skips becomes 1 and 0.
ArrivalPlan PairPlayer::planArrivals(const std::vector<ArrivalInput>& b, double rate) {
    ArrivalPlan best;
    if (b.size() != 2) return best;
    const double limit = kArriveWithinS * rate;
    std::optional<double> bestCost;
    for (int i = 0; i <= kMaxExtraPasses; ++i) {
        for (int j = 0; j <= kMaxExtraPasses; ++j) {
            const double f = std::round(rate * (b[0].lead + i * b[0].pass));
            const double l = std::round(rate * (b[1].lead + j * b[1].pass));
            const double C = std::max(f, l);
            // At 60 ticks a second the limit is 1200 ticks, and an arrival exactly on it still
            // counts.
            if (C > limit) continue;
            // The earlier bird waits; a bird in a sit loop may stretch its approach a little.
            double t0 = 0, t1 = 0;
            const bool firstEarlier = f < l;
            const double early = firstEarlier ? f : l;
            const double diff = C - early;
            const bool canHold = firstEarlier ? b[0].canHold : b[1].canHold;
            // The stretch is at most 15 percent of the earlier bird's approach and never longer
            // than the gap. An approach of 60 ticks can take 9; the rest of the gap is spent
            // waiting at the rest picture.
            const double t = canHold ? std::min(diff, std::floor(0.15 * early)) : 0;
            (firstEarlier ? t0 : t1) = t;
            const double m = std::max(0.0, diff - t);
            // A lead that rounds to 0 ticks would divide by zero here.
            const double r0 = f == 0 ? 0 : t0 / f;
            const double r1 = l == 0 ? 0 : t1 / l;
            // A second of still waiting costs 1, a second of later meeting only 0.02, and the
            // stretch 0.3 times its share of the approach. Extra loops are therefore preferred to
            // a frozen bird.
            const double cost = C * 0.02 / rate + 0.3 * std::max(r0, r1) + m / rate;
            // Only a strictly lower cost replaces the best, so on a tie the combination found
            // first stays, with the fewest extra passes for the first bird.
            if (bestCost && !(cost < *bestCost)) continue;
            bestCost = cost;
            best.skips = {i, j};
            best.delayTicks = {static_cast<int>(t0), static_cast<int>(t1)};
            best.arrivalTicks = {static_cast<int>(f), static_cast<int>(l)};
            best.expectS = C / rate;
            best.expectWaitS = m / rate;
        }
    }
    // When nothing fits the limit, only the two estimates are filled in. The empty vectors are the
    // signal that prepareStart tests.
    if (!bestCost) {
        best.expectS = std::max(b[0].lead, b[1].lead);
        best.expectWaitS = std::abs(b[0].lead - b[1].lead);
    }
    return best;
}

// Always returns false, so a caller can send the refusal and return in one statement.
bool PairPlayer::refuse(const std::string& cat, const std::string& request, const std::string& why) {
    emit({{"t", "unavailable"}, {"cat", cat}, {"intent", "pair:" + request}, {"why", why}});
    return false;
}

// Returns the first failing check as text, with cheap checks of the request ahead of those on the
// birds. It sends neither bird anywhere, but it does set the pair bird's ground line and scale,
// and pairReadiness may drop a stale walk request.
std::expected<PairPlayer::StartPlan, std::string> PairPlayer::prepareStart(const std::string& request) {
    const auto no = [](std::string why) { return std::unexpected(std::move(why)); };
    const std::string here(kOnThisComputer);
    if (phase != Phase::idle) {
        return no(std::string("a pair clip is already ") + (phase == Phase::arming ? "starting" : "playing"));
    }
    const auto names = splitChain(request);
    if (names.empty() || clips.empty() || !clips.contains(names.front())) return no("no such pair clip " + here);
    const PairClip& first = clips.at(names.front());
    if (first.chainOnly) return no(first.name + " plays only after another pair clip (it has no rest pictures)");
    std::vector<PairClip> later;
    // The whole chain is checked up front, so an unknown or unmeasured later clip refuses the
    // request before the first one plays.
    for (std::size_t i = 1; i < names.size(); ++i) {
        const auto it = clips.find(names[i]);
        if (it == clips.end()) return no("no pair clip " + names[i] + " " + here);
        if (it->second.info.frames < 2) return no(names[i] + ": a pair clip needs two frames or more");
        if (!isMeasured(names[i])) return no("pair clip " + names[i] + " not measured yet");
        later.push_back(it->second);
    }
    if (first.info.frames < 2) return no("a pair clip needs two frames or more");
    if (!running()) return no("the cats are not on screen");
    if (!isMeasured(first.name)) return no("pair clip not measured yet");

    const auto all = brains();
    std::vector<Seated> birds;
    for (const auto& seat : first.seats) {
        const auto b = brainNamed(all, seat.cat);
        if (!b) return no("no cat " + seat.cat);
        birds.push_back({seat, b});
    }
    if (birds.size() != 2) return no("no such pair clip " + here);  // the reader gives every seated clip two seats
    if (birds[0].brain->perchId != birds[1].brain->perchId) return no("the cats sit on different perches");
    const auto scaleBird = brainNamed(all, first.scaleOf);
    if (!scaleBird) return no("no cat " + first.scaleOf + " for the scale");

    std::optional<NameSet> moods;
    // Narrows the allowed moods to those shared by all clips that name some; a clip without moods
    // restricts nothing. Sets a, b and b, c leave b. Disjoint sets leave an empty set, not
    // nullopt, so every mood is then refused.
    const auto meet = [&](const PairClip& c) {
        if (!c.moods) return;
        if (!moods) {
            moods = *c.moods;
            return;
        }
        NameSet both;
        std::set_intersection(moods->begin(), moods->end(), c.moods->begin(), c.moods->end(),
                              std::inserter(both, both.end()));
        moods = std::move(both);
    };
    meet(first);
    for (const auto& c : later) meet(c);

    for (auto& [seat, brain] : birds) {
        if (const auto why = brain->pairReadiness(seat.rest, moods)) return no(brain->name + ": " + *why);
        const double facing = brain->spot ? brain->spot->facing : brain->layoutFacing;
        // Only the sign of the facing is compared. The pair picture is played unmirrored, so a
        // bird facing the other way would flip at the swap.
        if ((facing > 0) != (seat.facing > 0)) {
            return no(brain->name + " faces " + side(facing) + " here, the clip has it facing " + side(seat.facing));
        }
    }
    std::vector<HostRange> bodies;
    std::vector<ArrivalInput> approaches;
    // Bodies are taken where each bird will be at its rest picture, not where it is drawn now.
    // Both lists are filled in seat order, which fit and planArrivals depend on.
    for (const auto& [seat, brain] : birds) {
        const auto a = brain->restApproach(seat.rest, seat.restFrame);
        const auto restClip = brain->cat->sheet().clips.find(seat.rest);
        std::optional<Cat::Ranges> r;
        if (a && restClip != brain->cat->sheet().clips.end()) {
            r = brain->cat->ranges(restClip->second, seat.restFrame, a->x, a->facing);
        }
        if (!r || !r->body) return no(brain->name + ": its rest picture is not measured");
        bodies.push_back(*r->body);
        approaches.push_back({a->lead, a->pass, a->canHold});
    }
    // Points per picture pixel: a scale of 1.5 with 3 pixels per point gives 0.5. The test keeps a
    // zero density out of the division.
    const double k = first.info.pxPerPt > 0 ? scaleBird->cat->scale / first.info.pxPerPt : 0;
    const PairFit fit = first.fit(bodies, k);
    if (fit.shift > first.tolPt) {
        return no(formatted("the gap between the cats differs from the clip's: a cat would shift %.2f pt at the swap "
                            "(limit %.2f)",
                            fit.shift, first.tolPt));
    }
    // The size limit is four times the shift tolerance but at least 1.5 pt: a tolerance of 0.4
    // gives 1.6, and 0.3 gives 1.5.
    if (fit.sizeDiff > std::max(4 * first.tolPt, 1.5)) {
        return no(formatted("the cats' size differs from the clip's by %.2f pt", fit.sizeDiff));
    }
    cat->groundY = scaleBird->cat->groundY;
    cat->scale = scaleBird->cat->scale;
    const double roomLeft = scaleBird->panelLeft, roomEnd = scaleBird->panelLeft + scaleBird->panelWidth;
    std::optional<double> least, greatest;
    // Widens the span by each measured frame of a clip, placed at the fitted origin where
    // playPairClip will put it. Short rows and rows with a negative third value add nothing.
    const auto reach = [&](const PairClip& c) {
        const auto t = cat->extents.find(c.name);
        if (t == cat->extents.end()) return;
        for (const auto& row : t->second) {
            if (row.size() <= 3 || row[2] < 0) continue;
            const auto r = cat->hostRange(row[2], row[3], c.info, fit.originX, 1);
            if (!r) continue;
            least = least ? std::min(*least, r->lower) : r->lower;
            greatest = greatest ? std::max(*greatest, r->upper) : r->upper;
        }
    };
    reach(first);
    for (const auto& c : later) reach(c);
    if (least && greatest) {
        // A positive value is how far the picture sticks out on its worse side. In a room from 0
        // to 400, a span of -3 to 390 gives 3 and is refused; up to 0.5 pt is let through.
        const double overshoot = std::max(roomLeft - *least, *greatest - roomEnd);
        if (overshoot > 0.5) return no(formatted("the pair picture reaches %.1f pt past the room's end", overshoot));
    }
    const double rate = ticksPerSecond();
    const ArrivalPlan plan = planArrivals(approaches, rate);
    // No combination of extra passes brings both birds in time: refuse before anything moves.
    if (plan.arrivalTicks.size() != 2) return no("the cats cannot both arrive within 20 s");
    return StartPlan{names, first, std::move(later), std::move(birds), fit, k, rate, plan};
}

// Loads the pair bird first, then marks the player as arming, then sends the birds. A refusal from
// prepareStart comes before any of this and leaves the phase as it was.
bool PairPlayer::playPairClip(const std::string& request, const std::string& addressed) {
    auto decided = prepareStart(request);
    if (!decided) return refuse(addressed, request, decided.error());
    const auto no = [&](const std::string& why) { return refuse(addressed, request, why); };
    auto& [names, first, later, birds, fit, k, rate, plan] = *decided;

    cat->play(first.name, 0, fit.originX, 1);
    cat->freeze();
    // The pair bird belongs to the player, so a strong pointer in its callback would keep both
    // alive forever.
    cat->release = [weak = weak_from_this()] {
        const auto self = weak.lock();
        return self && self->trySwap();
    };
    presentedBase = renderer->presented();
    current = first;
    playingInfo = first.info;
    chain = later;
    nextAt = 0;
    chainQueued = false;
    queueNextInChain();
    // A chain whose second clip cannot be queued is dropped here, while the phase is still idle
    // and neither bird has been sent.
    if (!later.empty() && !chainQueued) {
        cat->stop();
        clearClip();
        return no("the chain's second clip could not be queued");
    }
    // These are set before the first bird is sent, because the failure path below already calls
    // finish. The new generation number lets the timer callback tell this clip from a later one.
    seated = birds;
    phase = Phase::arming;
    ++generation_;
    for (std::size_t i = 0; i < birds.size(); ++i) {
        const auto& [seat, brain] = birds[i];
        // If the second bird fails, the first has already been seated, so finish has to end the
        // clip for both.
        if (!brain->seatForPair(seat.rest, seat.restFrame, plan.skips[i], plan.delayTicks[i], plan.arrivalTicks[i])) {
            finish(brain->name + " could not be sent to its rest picture");
            return no(brain->name + ": could not be sent to its rest picture");
        }
        // Both pointers are weak: the callback is stored in the very bird it names, and a strong
        // one would keep that bird alive through itself.
        brain->onPairBreak = [weak = weak_from_this(), planner = std::weak_ptr<Choreographer>(brain)](
                                 const std::string& why) {
            const auto self = weak.lock();
            const auto breaker = planner.lock();
            if (self && breaker) self->finish(why, breaker.get());
        };
    }
    last = Event{{"clip", request},
                 {"chain", names},
                 {"phase", "arming"},
                 {"expectS", plan.expectS},
                 {"expectWaitS", plan.expectWaitS},
                 {"delayTicks", plan.delayTicks},
                 {"arrivalTicks", plan.arrivalTicks},
                 {"skips", plan.skips},
                 {"residualPt", fit.residuals},
                 {"widthResidualPt", fit.sizeDiff},
                 {"x", fit.originX},
                 {"k", k}};
    // Planned arrivals of 300 and 420 ticks at 60 a second put the deadline 540 ticks from now.
    armDeadlineTick = engine.ticks() + *std::max_element(plan.arrivalTicks.begin(), plan.arrivalTicks.end()) +
                      static_cast<int>(std::lround(kDeadlineMarginS * rate));
    deadline.reset();
    // A second limit in real time, which still works if the engine's ticks slow down or stop. An
    // expected 7 s gives 51 s. The phase and generation tests make a late firing harmless to a
    // clip that is already playing or was started afterwards.
    deadline = platform::current().makeMainTimer(3 * plan.expectS + 30, 0, [weak = weak_from_this(), g = generation_] {
        const auto self = weak.lock();
        if (self && self->phase == Phase::arming && self->generation_ == g) {
            self->finish("the cats did not reach their rest pictures in time (wall clock)");
        }
    });
    emit({{"t", "pairArming"},
          {"cat", addressed},
          {"clip", request},
          {"expectS", plan.expectS},
          {"expectWaitS", plan.expectWaitS},
          {"delayTicks", plan.delayTicks},
          {"residualPt", fit.residuals}});
    return true;
}

}  // namespace zephrane::choreo
