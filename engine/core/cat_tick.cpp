// A cat's per-tick advance: its media clock, which picture is due, the queued switch, the
// placement along the root curve, presenting through the renderer, the feet check, and the
// repeat, slip and glide rules that keep playback smooth when decoding falls behind.
#include "engine/core/cat.hpp"

#include "engine/core/cat_math.hpp"
#include "engine/platform/platform.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace zephrane {

namespace {

// Frames of one pass; a clip that declares none counts as one so positions stay defined.
long long passFrames(const ClipInfo& clip) { return std::max(clip.frames, 1); }

// The % operator keeps the sign of v, so a negative remainder is lifted by n: -1 with 24 frames
// becomes 23.
long long floorMod(long long v, long long n) {
    const long long m = v % n;
    return m < 0 ? m + n : m;
}

}  // namespace

// No fill value means no slowing. A queue 30 % full gives 0.3 * 0.5 / 0.6 + 0.5 = 0.75.
double Cat::glideTarget(std::optional<double> aheadFill) {
    // From 0.5 at an empty queue to 1.0 at 60 %.
    return aheadFill && *aheadFill < 0.6 ? *aheadFill * 0.5 / 0.6 + 0.5 : 1.0;
}

// From 1.0 towards 0.5 one step gives 0.875; from 0.5 back towards 1.0 it gives only 0.525.
double Cat::glideStep(double glide, double target) {
    // Drops fast, recovers slowly.
    const double next = glide + (target - glide) * (glide > target ? 0.25 : 0.05);
    // The steps shrink as they near the target, so without this snap the glide would linger just
    // below full speed.
    return next > 0.995 ? 1.0 : next;
}

// With due 1.0, duration 0.04 and clock 1.10, the next picture counts as due from 1.038. The clock
// is 1.55 pictures past that, so two pictures, 0.08, are returned and the clock falls back to
// 1.02, inside the picture shown.
double Cat::slip(double clock, double due, double duration) {
    // A picture without a length cannot say how many pictures late the clock is.
    if (!(duration > 0) || !std::isfinite(duration)) return 0;
    const double next = due + duration - dueTolerance;
    if (!(clock >= next)) return 0;
    return (std::floor((clock - next) / duration) + 1) * duration;
}

// Needs current_ to be set. After a switch it describes the incoming clip, because current_ has
// been replaced by then; frame is -1 until a first picture is shown.
TickRecord Cat::record(int tick, double ts, double dt, bool isNew, bool late, bool repeated, double slipMs,
                       double lagMs, bool plainGlide) const {
    TickRecord r;
    r.tick = tick;
    r.ts = ts;
    r.dtMs = dt * 1000.0;
    r.cat = name_;
    const Playback& p = *current_;
    r.clip = p.clip.name;
    r.frame = p.lastV ? static_cast<int>(floorMod(*p.lastV, passFrames(p.clip))) : -1;
    r.pass = p.lastPass;
    r.pts = p.lastPTS;
    r.x = x_;
    // Equals hostX for the picture column mirrorPx, the same point showPicture passes on as the
    // anchor.
    r.col = x_ + k(p.clip) * (p.clip.mirrorPx + facing_ * p.clip.offsetPx);
    r.facing = truncToInt(facing_);
    r.depth = p.decoder->depth();
    r.isNew = isNew;
    r.late = late;
    r.repeated = repeated;
    r.slipMs = slipMs;
    r.lagMs = lagMs;
    r.glide = plainGlide ? 1.0 : glide_;
    return r;
}

// The early returns come in a fixed order: frozen, not warm yet, played out, held, not due, no
// picture available. Only a tick that passes them all places the cat and presents, and it takes
// one picture at most.
std::optional<TickRecord> Cat::advanceTick(int tick, std::vector<CatEvent>& events, double ts, double dt,
                                           double nominal) {
    if (frozen_) {
        // A frozen cat asks its release callback on each tick and goes on within the same tick
        // once that returns true. The callback is then dropped so that it cannot end a later
        // freeze.
        if (!release || !release()) return std::nullopt;
        frozen_ = false;
        release = nullptr;
    }
    if (!current_) return std::nullopt;

    const bool shownAny = current_->lastV.has_value();
    // Before the first picture this comes out as startV, the frame about to be shown.
    const long long nextV = (shownAny ? *current_->lastV : current_->startV - 1) + 1;
    const bool exhausted = shownAny && current_->decoder->isExhausted();
    bool switchDue = false;
    if (pending_) {
        switchDue = nextV >= pending_->triggerV;
        // A played-out clip can no longer reach a later trigger frame, so the switch then depends
        // on media time alone.
        if (exhausted)
            switchDue = pending_->notBefore <= 0 || platform::mediaTime() >= pending_->notBefore;
    }
    auto held = [&] { return record(tick, ts, dt, false, false, false, 0, 0, true); };

    // Starting waits for isWarm, which asks for a full queue or a finished clip, not merely for an
    // armed decoder.
    if (!shownAny && !current_->decoder->isWarm()) return held();  // waiting for the first picture

    if (exhausted && !switchDue) {
        // Reported once per playback; a switch clears the flag. The last picture stays up
        // meanwhile.
        if (!pending_ && !endReported_) {
            endReported_ = true;
            events.emplace_back(ClipEnded{name_, current_->clip.name});
        }
        return held();
    }

    if (holdBudget_ > 0) {
        // Spreads the held ticks out: with holdEvery_ 3, a budget of 2 and a counter at 0, the
        // third and sixth ticks to get here are held. Returning before the clock moves makes the
        // picture last one tick longer.
        if (++holdCounter_ >= holdEvery_) {
            holdCounter_ = 0;
            --holdBudget_;
            return held();
        }
    }

    // Glide: the clock slows while the decoder's queue runs low, dropping fast, recovering slowly.
    const double target = !switchDue && shownAny ? glideTarget(current_->decoder->aheadFill()) : 1.0;
    double factor = 1.0;
    // While holds remain or a freeze point is set the clock runs at the plain rate, so glide does
    // not add its own slowing.
    if (holdBudget_ > 0 || freezeOn) {
        glide_ = 1.0;
    } else {
        glide_ = glideStep(glide_, target);
        if (glide_ < 0.9) ++glideTicks_;
        factor = glide_;
    }
    advance_ = rate * dt * factor;
    clock_ += advance_;

    const std::shared_ptr<ClipDecoder> d = switchDue ? pending_->decoder : current_->decoder;
    // The next picture is expected when the last one runs out; a first picture is due at once.
    const double base = shownAny ? current_->lastDue + current_->lastDuration : clock_;
    double due = base;
    if (shownAny && !switchDue) {
        // Within a pass the picture's own time is used, so errors in the durations do not add up.
        // A new pass starts its times over, so there the expected time stands.
        if (auto next = d->peek(); next && next->pass == current_->lastPass) due = next->pts + current_->ptsOrigin;
    }
    if (clock_ < due - dueTolerance) return record(tick, ts, dt, false, false, false, 0, 0, false);

    std::optional<DecodedFrame> picture;
    const bool needsReady = switchDue || !shownAny;
    // A first picture or a switch also needs an armed decoder, so that more pictures or the clip's
    // end stand behind it. Otherwise anything queued will do.
    if (d->depth() > 0 && (!needsReady || d->isArmed())) picture = d->pop();
    if (!picture) {
        ++repeatedTicks_;
        ++repeatRun_;
        maxRepeatRun_ = std::max(maxRepeatRun_, repeatRun_);
        // Without this the clock would run on during the wait and the next picture would count as
        // late.
        clock_ -= advance_;  // this tick's media time is given back
        if (switchDue && pending_) ++pending_->waitTicks;
        if (d->hasFailed()) events.emplace_back(ClipFailed{name_, d->clipName()});
        return record(tick, ts, dt, false, false, true, 0, 0, false);
    }

    std::optional<SwitchRecord> switched;
    bool first = !shownAny;
    if (switchDue && pending_) {
        Pending n = std::move(*pending_);
        pending_.reset();
        const double f0 = facing_;
        const double x0 = x_;
        // Must be worked out before current_ is replaced, since it follows the outgoing clip's
        // playback up to the trigger frame.
        const Placement at = continuation(*current_, n.triggerV, n.clip);
        facing_ = at.facing;
        const auto times = d->armTimes();
        SwitchRecord s;
        s.cat = name_;
        s.from = current_->clip.name;
        s.to = n.clip.name;
        s.fromFrame = static_cast<int>(std::clamp<long long>(n.triggerV, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        s.toFrame = n.startFrame;
        s.tick = tick;
        s.requestedAt = times.requested;
        s.armedAt = times.armed.value_or(times.requested);
        s.committedAt = platform::mediaTime();
        s.waitTicks = n.waitTicks;
        s.xBefore = x0;
        s.facingBefore = truncToInt(f0);
        s.facingAfter = truncToInt(facing_);
        switched = s;
        Playback p;
        p.clip = std::move(n.clip);
        p.decoder = n.decoder;
        p.key = std::move(n.key);
        // Chosen so that the root curve at startFrame puts the cat exactly at at.x. It reads
        // p.clip because n.clip has been moved from.
        p.originX = at.x - k(p.clip) * facing_ * p.clip.root.at(n.startFrame);
        p.startV = n.startFrame;
        current_ = std::move(p);
        endReported_ = false;
        ++switches_;
        first = true;
    }

    Playback& cur = *current_;
    // Virtual frames count on across passes: pass 2, index 3 of a 24-frame clip is 51.
    const long long v = static_cast<long long>(picture->pass) * passFrames(cur.clip) + picture->index;
    if (first) {
        // Ties picture time to the clock: a picture with time 0.5 due at 10.0 gives 9.5, so one
        // with time 0.54 is due at 10.04.
        cur.ptsOrigin = due - picture->pts;
    } else {
        if (v != *cur.lastV + 1) ++sequenceErrors_;
        // Picture times restart with each pass, so the origin is taken anew at the seam.
        if (picture->pass != cur.lastPass) cur.ptsOrigin = due - picture->pts;
    }
    const double kc = k(cur.clip);
    if (reanchor_) {
        facing_ = reanchor_->facing;
        // Shifts the origin, not just x_, so this picture lands on the requested x and later ones
        // continue from there.
        cur.originX = reanchor_->x - kc * cur.clip.root.at(v) * reanchor_->facing;
        reanchor_.reset();
    }
    x_ = cur.originX + kc * cur.clip.root.at(v) * facing_;
    cur.lastV = v;
    cur.lastPass = picture->pass;
    cur.lastPTS = picture->pts;
    cur.lastDue = due;
    cur.lastDuration = picture->duration;

    showPicture(picture->pixelBuffer, cur.clip, picture->index);

    // Checked after presenting, so the frozen picture is the one on screen and the freeze takes
    // hold from the next tick. With skip 1 the first showing passes and the second freezes.
    if (freezeOn && freezeOn->clip == cur.clip.name && freezeOn->frame == picture->index) {
        if (freezeOn->skip > 0) {
            --freezeOn->skip;
        } else {
            freezeOn.reset();
            frozen_ = true;
            frozenAtTick_ = tick;
        }
    }
    ++newFrames_;
    repeatRun_ = 0;

    // Taken before the clock is snapped or pulled back, so the record shows the real lag.
    const double lagMs = (clock_ - due) * 1000.0;
    // Small differences are dropped here so that they do not build up from picture to picture.
    if (std::fabs(clock_ - due) <= dueTolerance) clock_ = due;
    const double back = slip(clock_, due, picture->duration);
    clock_ -= back;
    slipMsTotal_ += back * 1000.0;
    const double slipMs = back * 1000.0;
    // A picture is also late without any slip when it lags by nearly a whole tick: at a nominal
    // 0.0167 s the limit is 14.7 ms.
    const bool late = slipMs > 0 || (nominal > 0 && lagMs >= (nominal - dueTolerance) * 1000.0);
    if (late) ++lateFrames_;

    if (switched) {
        switched->xAfter = x_;
        events.emplace_back(std::move(*switched));
    }
    return record(tick, ts, dt, true, late, false, slipMs, lagMs, false);
}

// Must run after x_ and facing_ are set for this picture. The shown state changes only if the clip
// has extents, but the picture is presented either way.
void Cat::showPicture(const platform::PixelBufferRef& buffer, const ClipInfo& clip, int index) {
    if (auto r = ranges(clip, index, x_, facing_)) {
        shownFeet_ = r->feet;
        shownBody_ = r->body;
        if (auto rows = extents.find(clip.name);
            rows != extents.end() && index >= 0 && static_cast<std::size_t>(index) < rows->second.size() &&
            rows->second[static_cast<std::size_t>(index)].size() >= 8) {
            const auto& row = rows->second[static_cast<std::size_t>(index)];
            if (row[6] >= 0 && row[6] <= row[7])
                shownHead_ = span(row[6], row[7], clip, x_, facing_);
            else
                shownHead_.reset();
        }
        shownClip_ = clip;
        shownFrame_ = index;
        shownX_ = x_;
        shownFacing_ = facing_;
        if (feetLimits && shownFeet_ && !gateOff) {
            ++feetCheckedFrames_;
            // Positive when either side sticks out. Limits 0 to 300 with feet from -2 to 120 give
            // 2, which counts; half a point or less is tolerated.
            const double over =
                std::max(feetLimits->lower - shownFeet_->lower, shownFeet_->upper - feetLimits->upper);
            if (over > 0.5) {
                ++feetOutsideFrames_;
                feetOverMaxPt_ = std::max(feetOverMaxPt_, over);
                if (static_cast<int>(feetOutsideNotes.size()) < maxFeetNotes)
                    feetOutsideNotes.push_back(fmt::format(
                        "{}#{} x={} feet {}…{} panel {}…{}", clip.name, index, truncToInt(x_),
                        truncToInt(shownFeet_->lower), truncToInt(shownFeet_->upper), truncToInt(feetLimits->lower),
                        truncToInt(feetLimits->upper)));
            }
        }
    }
    const double kc = k(clip);
    SpriteFrame f;
    f.pixelBuffer = buffer;
    // Names one column in two ways: anchorX is its place on the host, anchorInPicture its distance
    // from the picture's left edge, both in points.
    f.anchorX = x_ + kc * (clip.mirrorPx + facing_ * clip.offsetPx);
    f.topY = groundY + (clip.footRow + clip.padTopPx) * kc;
    f.size = {clip.width * kc, clip.heightPx * kc};
    f.anchorInPicture = clip.mirrorPx * kc;
    f.mirrored = facing_ < 0;
    f.pixelsPerPoint = scale > 0 && std::isfinite(clip.pxPerPt / scale) ? clip.pxPerPt / scale : 0;
    renderer_->present(f);
}

}  // namespace zephrane
