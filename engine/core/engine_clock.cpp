// The engine's frame clock: the tick with its interval and duration statistics, hitch and
// slow-tick notes, the delivery of events and notes after the tick, the display link and
// the frame-number marks.
#include "engine/core/engine.hpp"

#include "engine/core/cat_math.hpp"
#include "engine/core/tick_guard.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane {

namespace frameclock {

// Brings display link callbacks, still redraws and offline calls together in runTick, which
// measures the interval since the previous target, advances the cats inside a layer transaction
// and then times itself. Notes and events gathered on the way are swapped out and sent to the main
// queue, where deliver logs them and calls the host. Callbacks reach the engine through a weak
// pointer to self_, which the destructor sets to null. enableMarks has to follow the adding of
// cats, since it makes rows for those present at that moment.
int tickBucket(double tickMs) {
    if (!(tickMs > 0)) return 0;
    const double b = std::floor(tickMs / 0.05);
    return b >= tickBuckets - 1 ? tickBuckets - 1 : static_cast<int>(b);
}

// Rounds to the nearest tenth: 0.016683 s gives 166.83 and so key 167. NaN and the infinities
// share key 0, because casting them to an integer would be undefined.
long long intervalKey(double dtSeconds) {
    const double key = std::round(dtSeconds * 10000.0);
    // Intervals beyond a day share one key; they only happen when the host slept.
    return std::isfinite(key) ? static_cast<long long>(std::clamp(key, -864e6, 864e6)) : 0;
}

}  // namespace frameclock

Engine::Engine(platform::LayerRef host, EngineLog& log)
    : host_(std::move(host)), log_(log), self_(std::make_shared<Engine*>(this)) {
    events_.reserve(8);
    dtHist_.reserve(64);
}

Engine::~Engine() {
    // Drops the display link first, so no callback reaches a half-destroyed engine.
    link_.reset();
    *self_ = nullptr;
}

void Engine::add(std::shared_ptr<Cat> cat) {
    cat->renderer()->attach(host_);
    cats_.push_back(std::move(cat));
}

void Engine::start(platform::View& view, float fps) {
    if (link_) return;
    // Clears the previous target so the pause since the last run does not count as a tick
    // interval; t0_ stays, so engine time runs on across a stop.
    lastTarget_ = 0;
    std::weak_ptr<Engine*> weak = self_;
    link_ = view.makeDisplayLink(fps, [weak](const platform::FrameTime& t) {
        if (auto self = weak.lock(); self && *self) (*self)->runTick(t.target, t.display);
    });
}

void Engine::stop() {
    if (link_) link_->invalidate();
    link_.reset();
}

void Engine::redrawStill() {
    if (link_) return;
    // After a stop this repeats the last target, so dt is 0 and the interval statistics stay as
    // they were.
    const double t = lastTarget_ != 0 ? lastTarget_ : platform::mediaTime();
    runTick(t, t);
}

void Engine::offlineTick(double t) { runTick(t, t); }

double Engine::nominalInterval() const {
    if (nominal_ > 0) return nominal_;
    return link_ ? link_->nominalInterval() : 0;
}

double Engine::now() const { return t0_ == 0 ? 0 : platform::mediaTime() - t0_; }

void Engine::runTick(double a, double v) {
    if (t0_ == 0) t0_ = a;
    // Zero stands for no previous target. A dt of zero or less still goes to the cats but leaves
    // the interval statistics alone.
    const double dt = lastTarget_ == 0 ? 0 : a - lastTarget_;
    lastTarget_ = a;
    double nominal = 0;
    if (dt > 0) {
        recentDt_[static_cast<std::size_t>(recentCount_ % 9)] = dt;
        ++recentCount_;
        // The median waits until the ring is full, since unused slots are still zero and would
        // pull it down. The current interval is already among the nine, and a single long one
        // hardly moves the middle value.
        if (recentCount_ >= 9) {
            auto sorted = recentDt_;
            std::sort(sorted.begin(), sorted.end());
            nominal = sorted[4];
            nominal_ = nominal;
            // At a nominal 16.67 ms a note is written beyond 20.8 ms and a missed tick counted
            // beyond 25 ms; an interval of 33.3 ms does both.
            if (dt > frameclock::hitchFactor * nominal) {
                if (dt > frameclock::missFactor * nominal) ++missedTicks_;
                const double callbackAfterVsync = platform::mediaTime() - v;
                const double headroom = a - platform::mediaTime();
                notes_.push_back({{"t", "hitch"},
                                  {"n", ticks_},
                                  {"dtMs", msR2(dt)},
                                  {"nominalMs", msR2(nominal)},
                                  {"callbackAfterVsyncMs", msR2(callbackAfterVsync)},
                                  {"headroomMs", msR2(headroom)},
                                  {"previousTickMs", r2(lastTickMs_)}});
            }
        }
        longestIntervalMs_ = std::max(longestIntervalMs_, dt * 1000.0);
        ++dtHist_[frameclock::intervalKey(dt)];
    }

    const double tickStart = platform::mediaTime();
    TickGuard::beginTick();
    platform::Transaction::begin();
    platform::Transaction::setDisableActions(true);
    for (std::size_t i = 0; i < cats_.size(); ++i) {
        auto record = cats_[i]->advanceTick(ticks_, events_, a - t0_, dt, nominal);
        if (!record) continue;
        if (record->isNew && i < marks_.size()) updateMarks(i, record->frame, record->clip);
        log_.tick(*record);
    }
    if (beforeCommit) beforeCommit();
    const double commitStart = platform::mediaTime();
    platform::Transaction::commit();
    TickGuard::endTick();
    if (afterTick) afterTick();

    const double tickMs = (platform::mediaTime() - tickStart) * 1000.0;
    ++ticks_;
    tickMsSum_ += tickMs;
    tickMsMax_ = std::max(tickMsMax_, tickMs);
    ++tickHist_[static_cast<std::size_t>(frameclock::tickBucket(tickMs))];
    lastTickMs_ = tickMs;
    if (tickMs > frameclock::slowTickMs) {
        const double catsS = commitStart - tickStart;
        // With tickMs 6.2 and catsS 0.0045 the commit part is (620 - 450) / 100 = 1.7 ms; it also
        // covers endTick and afterTick. The counter has already moved on, so ticks_ - 1 names this
        // tick.
        notes_.push_back({{"t", "slowTick"},
                          {"n", ticks_ - 1},
                          {"ms", r2(tickMs)},
                          {"catsMs", msR2(catsS)},
                          {"commitMs", std::round(tickMs * 100.0 - catsS * 100000.0) / 100.0}});
    }

    if (events_.empty() && notes_.empty()) return;
    std::vector<nlohmann::json> notes;
    std::vector<CatEvent> events;
    // Reserving the same capacity before the swap leaves the members empty but with room, so later
    // ticks need not grow them from nothing.
    notes.reserve(notes_.capacity());
    events.reserve(events_.capacity());
    notes.swap(notes_);
    events.swap(events_);
    std::weak_ptr<Engine*> weak = self_;
    platform::mainQueue().async([weak, notes = std::move(notes), events = std::move(events), t0 = t0_]() mutable {
        if (auto self = weak.lock(); self && *self) (*self)->deliver(std::move(notes), std::move(events), t0);
    });
}

void Engine::deliver(std::vector<nlohmann::json> notes, std::vector<CatEvent> events, double t0) {
    for (const auto& note : notes) log_.line(note);
    if (events.empty()) return;
    for (const auto& e : events) {
        // The log gets times relative to the first tick, from a copy; onEvents below receives the
        // events with their times unchanged.
        if (const auto* s = std::get_if<SwitchRecord>(&e)) {
            SwitchRecord r = *s;
            r.requestedAt -= t0;
            r.armedAt -= t0;
            r.committedAt -= t0;
            log_.switched(r);
        }
    }
    if (onEvents) onEvents(events);
}

void Engine::enableMarks(std::vector<std::string> clipNames) {
    markClips_ = std::move(clipNames);
    std::vector<std::vector<platform::LayerRef>> rows;
    const double height = host_->bounds().size.height;
    for (std::size_t r = 0; r < cats_.size(); ++r) {
        std::vector<platform::LayerRef> row;
        for (int j = 0; j < markBits + 2; ++j) {
            auto square = platform::Layer::make();
            const double x = j * markPitch + markInset;
            const double y = height - markInset - markSize - static_cast<double>(r) * markRow;
            square->setBounds({{0, 0}, {markSize, markSize}});
            square->setAnchorPoint({0, 0});
            square->setPosition({x, y});
            // The two end squares stay white and frame the twelve data squares, which are black
            // until updateMarks colours them.
            const bool white = j == 0 || j == markBits + 1;
            square->setBackgroundColor(platform::Color{white ? 1.0 : 0.0, white ? 1.0 : 0.0, white ? 1.0 : 0.0, 1});
            square->disableActions({"backgroundColor"});
            host_->addSublayer(square);
            row.push_back(std::move(square));
        }
        rows.push_back(std::move(row));
    }
    marks_ = std::move(rows);
}

void Engine::updateMarks(std::size_t row, int frame, const std::string& clip) {
    int code = 7;
    for (std::size_t i = 0; i < markClips_.size(); ++i) {
        if (markClips_[i] == clip) {
            code = static_cast<int>(i);
            break;
        }
    }
    // Clip code above, low nine bits of the frame below: code 2 and frame 5 give 1024 + 5 = 1029,
    // so bits 0, 2 and 10 turn white, in squares 1, 3 and 11. Frames repeat after 512, so 517
    // shows as 5.
    const unsigned value = (static_cast<unsigned>(code) << 9) | (static_cast<unsigned>(frame) & 0x1FFu);
    for (int k = 0; k < markBits; ++k) {
        const double c = (value >> k) & 1u ? 1.0 : 0.0;
        marks_[row][static_cast<std::size_t>(k + 1)]->setBackgroundColor(platform::Color{c, c, c, 1});
    }
}

}  // namespace zephrane
