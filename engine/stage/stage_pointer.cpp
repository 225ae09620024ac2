// The pointer over the stage: the stage window lets every click through, so the stage
// watches the pointer itself, turns a click on a bird's opaque picture into "click" and a
// pointer resting on a bird for 0.7 s into "hover".
#include "engine/stage/stage.hpp"

#include "engine/platform/platform.hpp"

namespace zephrane {

using nlohmann::json;

namespace {

// Distance around a bird, and around the window frame, within which the pointer still counts for
// hovering. Clicks get no such margin.
constexpr double kHoverMargin = 14;
constexpr double kHoverDelay = 0.7;
// Bounds the checks made while the pointer stays still near no bird: 20 checks of 0.7 s, about 14
// s.
constexpr int kHoverRetries = 20;

// The left and top edges belong to the rectangle, the right and bottom ones do not: from 0 with
// width 10, x = 0 is inside and x = 10 is outside.
bool contains(const platform::Rect& r, platform::Point p) {
    return p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
}

}  // namespace

// The callbacks hold the stage weakly, so the pointer watching does not keep it alive.
void Stage::installPointerMonitors() {
    std::weak_ptr<Stage> weak = weak_from_this();
    platform::PointerSignals signals;
    signals.leftDown = [weak] {
        auto s = weak.lock();
        if (!s || !s->running || !s->child_->isVisible()) return;
        const platform::Point at = s->child_->pointerLocation();
        const platform::Rect frame = s->child_->frame();
        if (!contains(frame, at)) return;
        // Pointer and frame share one coordinate space; subtracting the origin gives the stage's
        // own coordinates, which the cats' hit test takes.
        s->clickTest({at.x - frame.origin.x, at.y - frame.origin.y});
    };
    signals.leftUp = [weak] {
        if (auto s = weak.lock()) s->scheduleSettle();
    };
    signals.moved = [weak] {
        auto s = weak.lock();
        if (!s) return;
        const Probe p = s->readPointer();
        // The later timer checks call this to read the pointer afresh instead of trusting the
        // position of this move. A vanished stage reads as outside.
        const ProbeSource pointer = [weak] {
            auto again = weak.lock();
            return again ? again->readPointer() : Probe{{0, 0}, true};
        };
        s->scheduleHoverCheck(p.at, p.outside, pointer, false);
    };
    child_->monitorPointer(std::move(signals));
}

// The first brain in list order whose cat is hit takes the click, and its name is returned.
// Nothing is hit while the stage is stopped or the pair player is busy.
std::optional<std::string> Stage::clickTest(platform::Point at) {
    if (!running || !pairIdle()) return std::nullopt;
    for (const auto& brain : brains) {
        if (!brain->cat->hits(at.x, at.y)) continue;
        log_->line(json{{"t", "click"}, {"cat", brain->name}, {"x", at.x}, {"y", at.y}});
        onEvent(json{{"t", "clicked"}, {"cat", brain->name}});
        auto keep = brain;  // the planner may change the list while it handles the click
        keep->handle("click");
        return keep->name;
    }
    return std::nullopt;
}

// The frame is grown by the margin, so a point reported as inside can have negative coordinates:
// with the frame at x = 100 and the pointer at 90, the answer is -10.
Stage::Probe Stage::readPointer() const {
    const platform::Point at = child_->pointerLocation();
    const platform::Rect frame = child_->frame();
    const platform::Rect grown{{frame.origin.x - kHoverMargin, frame.origin.y - kHoverMargin},
                               {frame.size.width + 2 * kHoverMargin, frame.size.height + 2 * kHoverMargin}};
    if (running && child_->isVisible() && contains(grown, at)) {
        return {{at.x - frame.origin.x, at.y - frame.origin.y}, false};
    }
    return {{0, 0}, true};
}

std::shared_ptr<choreo::Choreographer> Stage::hoverTarget(platform::Point at, bool outside) const {
    if (outside || !pairIdle()) return nullptr;
    for (const auto& brain : brains) {
        if (brain->cat->near(at.x, at.y, kHoverMargin)) return brain;
    }
    return nullptr;
}

// Arms one timer at a time. Over a bird it waits and then probes again, sending "hover" only if
// the same bird is still the target; over none it keeps probing for a limited number of rounds.
void Stage::scheduleHoverCheck(platform::Point at, bool outside, ProbeSource source, bool retry) {
    // A real pointer move renews the retry budget. The timers pass true, so their own rounds use
    // it up.
    if (!retry) hoverRetries = 0;
    auto target = hoverTarget(at, outside);
    std::weak_ptr<Stage> weak = weak_from_this();
    if (target) {
        // Moving about on the same bird leaves the pending timer alone; restarting it on each move
        // would put off the hover for as long as the pointer moves.
        if (hoverCandidate == target->name && hoverCheck) return;
        hoverCandidate = target->name;
        hoverCheck = platform::current().makeMainTimer(kHoverDelay, 0, [weak, source] {
            auto s = weak.lock();
            if (!s) return;
            // Cleared so that a later move over the same bird can arm a new wait; the test for a
            // pending timer above would otherwise block it.
            s->hoverCheck.reset();
            const Probe p = source();
            auto now = s->hoverTarget(p.at, p.outside);
            if (now && now->name == s->hoverCandidate) {
                if (now->handle("hover")) s->log_->line(json{{"t", "hover"}, {"cat", now->name}});
                return;
            }
            s->scheduleHoverCheck(p.at, p.outside, source, true);
        });
        return;
    }
    hoverCandidate.reset();
    hoverCheck.reset();
    // Probing on without a move finds a bird that comes to a resting pointer. Outside the grown
    // frame it stops, and the next move starts it again.
    if (outside || hoverRetries >= kHoverRetries) return;
    ++hoverRetries;
    hoverCheck = platform::current().makeMainTimer(kHoverDelay, 0, [weak, source] {
        auto s = weak.lock();
        if (!s) return;
        s->hoverCheck.reset();
        const Probe p = source();
        s->scheduleHoverCheck(p.at, p.outside, source, true);
    });
}

}  // namespace zephrane
