// What the planner does when its bird's clip switches or runs out, and the pose dispatcher.
#include "engine/choreo/choreographer.hpp"

#include "engine/platform/platform.hpp"

#include <cmath>

namespace zephrane::choreo {

namespace {

// Points per sprite pixel at the bird's scale; a clip without a usable density moves nothing.
double pointsPerPx(double scale, const ClipInfo& c) {
    // Zero, negative, infinite and NaN densities all give 0, so callers can multiply by the result
    // without a division by zero spreading into positions. At scale 2 with 4 pixels per point, one
    // sprite pixel moves the bird 0.5 points.
    return c.pxPerPt > 0 && std::isfinite(c.pxPerPt) ? scale / c.pxPerPt : 0.0;
}

}  // namespace

// Returns a borrowed pointer to the sheet's entry, or null for a name the sheet lacks, so test it
// before use.
const ClipInfo* Choreographer::sheetClip(const std::string& clipName) const {
    const auto& all = cat->sheet().clips;
    const auto it = all.find(clipName);
    return it == all.end() ? nullptr : &it->second;
}

// Reports the old clip's end, the pose and the new clip's start, in that order, then decides what
// comes next. A walk has first claim on the switch, then an absence, then the queued plan; a new
// action is considered once all three have nothing to say.
void Choreographer::clipSwitched(const SwitchRecord& record) {
    pendingIsAction = false;
    const ClipInfo* from = sheetClip(record.from);
    // clipEnded leaves the name it handled in endedReported. A match means the old clip had run
    // out and was being held, and no further "finished" goes out here.
    const bool endAlreadyOut = endedReported && *endedReported == record.from;
    bool fromHeld = endAlreadyOut;
    // A clip that doesn't loop also counts as held when it was left at or past its frame count:
    // with 48 frames, leaving at 48 is held and leaving at 47 is not.
    if (!fromHeld && from && !from->loop) fromHeld = record.fromFrame >= from->frames;
    if (!endAlreadyOut) emitEvent({{"t", "finished"}, {"cat", name}, {"clip", record.from}});
    endedReported.reset();

    const ClipInfo* to = sheetClip(record.to);
    if (to) {
        // A clip entered at frame 0 still shows its starting pose; one joined further in, say at
        // frame 5, is credited with the pose it ends in.
        const auto& word = record.toFrame < 1 ? to->startsIn : to->endsIn;
        if (word && *word != pose) {
            pose = *word;
            emitEvent({{"t", "pose"}, {"cat", name}, {"pose", pose}});
        }
    }
    const auto wordOr = [](const std::optional<std::string>& w) { return w ? *w : std::string("?"); };
    const std::string poses = to ? wordOr(to->startsIn) + "\u2192" + wordOr(to->endsIn) : "?\u2192?";
    Event started{{"t", "started"},         {"cat", name},           {"clip", record.to},
                  {"from", record.from},     {"pose", poses},         {"waitTicks", record.waitTicks},
                  {"fromHeld", fromHeld},    {"x", record.xAfter},    {"facing", record.facingAfter}};
    if (currentWorld().reportFrames) {
        started["frame"] = record.toFrame;
        started["fromFrame"] = record.fromFrame;
    }
    emitEvent(std::move(started));

    // The step is dropped when it actually starts, not when it is queued, so a clip from outside
    // the plan leaves the remaining steps intact.
    if (!plan.empty() && plan.front() == record.to) plan.erase(plan.begin());
    if (const auto doze = sitDozeRoute(); doze && record.to == doze->sitSleepIn.name) cat->rate = 1;
    if (!currentWorld().isBuiltIn() && record.to != record.from && from && to &&
        (from->travelNetPx != 0 || !from->travelPx.empty())) {
        stepped(record.from, record.to, record);
    }
    cat->parkIdleDecoders();

    if (walking && walkLegStarted(record)) return;
    if (away) return;
    if (record.to == "sitSleep") {
        if (!plan.empty()) queueNextPlanStep();
        return;
    }
    if (!plan.empty()) {
        queueNextPlanStep();
        return;
    }
    if (!to) return;
    // A looping clip has no end to wait for, so its pose counts as reached as soon as it starts.
    // For a clip that ends sitting, the follow-up is chosen now, while it is still playing.
    if (to->loop && to->endsIn) {
        reached(*to->endsIn);
    } else if (to->endsIn == std::optional<std::string>("sit")) {
        chooseAction();
    } else if (to->endsIn == std::optional<std::string>("stand")) {
        if (want == Want::sit || sittingSleep) standIdle();
    }
}

// Works out where the bird would rest if it sat down from here. With x 200, root 10 px, 0.5 points
// per pixel and facing 1, the clip's origin is 195; mirror offsets of 40 and 30 px move it to 200,
// and a final sit root of 20 px gives 210. Facing flips the root terms but not the mirror terms.
void Choreographer::stepped(const std::string& fromName, const std::string& toName, const SwitchRecord& record) {
    stepping.reset();
    ++stepsDone;
    const ClipInfo* to = sheetClip(toName);
    const double f = record.facingAfter;
    const double s = cat->scale;
    double x = record.xAfter;
    if (to) {
        x -= pointsPerPx(s, *to) * to->root.at(record.toFrame) * f;
        if (const auto sit = sitDownClip()) {
            x += to->mirrorPx * pointsPerPx(s, *to) - sit->mirrorPx * pointsPerPx(s, *sit);
            x += pointsPerPx(s, *sit) * sit->root.at(sit->frames - 1) * f;
        }
    }
    // Landing within 1.5 points of the layout's home with the same facing counts as being home, so
    // no separate spot is kept. A pending rehome drops the spot too.
    const bool atHome = layoutHomeX && std::abs(*layoutHomeX - x) < 1.5 && layoutFacing == f;
    if (needsRehome || atHome) spot.reset();
    else spot = Spot{x, f};
    emitEvent({{"t", "stepped"},
               {"cat", name},
               {"clip", fromName},
               {"spot", spot ? Event::array({x - panelLeft, f}) : Event::array()},
               {"homeOffPt", x - (layoutHomeX ? *layoutHomeX : x)}});
}

void Choreographer::clipEnded(const std::string& clipName) {
    // Set before the early returns, so the next clipSwitched knows about this end even when
    // nothing else is done here.
    endedReported = clipName;
    if (away) return;
    // While walking, a clip that runs out means no further leg was queued. The one-clip exit is
    // the exception: its end is the moment the bird has left.
    if (walking) {
        if (walkMode == "exit" && oneClipExit && *oneClipExit == clipName) {
            oneClipExit.reset();
            finishExit();
            return;
        }
        abortWalk(clipName + " ended with nothing queued");
    }
    emitEvent({{"t", "finished"}, {"cat", name}, {"clip", clipName}, {"holding", true}});
    const ClipInfo* c = sheetClip(clipName);
    // A clip that is unknown or names no end pose leaves the current pose standing.
    const std::string then = c && c->endsIn ? *c->endsIn : pose;
    if (!plan.empty()) queueNextPlanStep();
    else reached(then);
}

void Choreographer::reached(const std::string& newPose) {
    if (away) return;
    // Marks that a decision is in progress, so that reachedSoon defers a nested call instead of
    // recursing into this one.
    inReached = true;
    if (newPose != pose) {
        pose = newPose;
        emitEvent({{"t", "pose"}, {"cat", name}, {"pose", pose}});
    }
    if (pose == "sit" && needsRehome) rehome(false, false);
    if (want == Want::sleep) {
        if (pose == "sit" && sittingSleep) {
            chooseAction();
        } else if (pose == "stand" && sittingSleep) {
            // Sleeping happens seated here, so a standing bird first gets the sit-down clips as
            // its whole plan; without them it idles standing.
            const Clips down = sitDownSequence({});
            if (!down.empty()) {
                plan.clear();
                for (const auto& c : down) plan.push_back(c.name);
                queueNextPlanStep();
            } else {
                standIdle();
            }
        } else if (pose == "sit" || pose == "stand") {
            settle();
        }
    } else if (pose == "sit") {
        chooseAction();
    } else if (pose == "stand") {
        standIdle();
    } else {
        settle();
    }
    inReached = false;
}

void Choreographer::reachedSoon(const std::string& newPose) {
    if (!inReached) {
        reached(newPose);
        return;
    }
    // By the time the block runs, another decision may be in progress, so it goes through
    // reachedSoon again rather than straight to reached. The weak pointer lets the choreographer
    // be destroyed while the block waits.
    platform::mainQueue().async([weak = weak_from_this(), newPose] {
        if (const auto self = weak.lock()) self->reachedSoon(newPose);
    });
}

}  // namespace zephrane::choreo
