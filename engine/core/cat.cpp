// A cat's playback: starting, queueing, cancelling and stopping clips, its decoders, moving
// it, freezing it and spreading held ticks. The per-tick advance is in cat_tick.cpp.
#include "engine/core/cat.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane {

Cat::Cat(std::string name, SpriteSheet sheet, std::shared_ptr<SpriteRenderer> renderer, double groundY_,
         double aheadSeconds)
    : groundY(groundY_),
      name_(std::move(name)),
      sheet_(std::move(sheet)),
      renderer_(std::move(renderer)),
      aheadSeconds_(aheadSeconds) {}

// Decoders are made on first use and kept by key. One clip can have two, under its name and under
// its name with "~b", so that it can follow itself. An unknown clip gives null.
std::shared_ptr<ClipDecoder> Cat::decoder(const std::string& clip, const std::string& key) {
    if (auto it = decoders_.find(key); it != decoders_.end()) return it->second;
    auto info = sheet_.clips.find(clip);
    if (info == sheet_.clips.end()) return nullptr;
    const std::string label = key == clip ? name_ : name_ + "~b";
    auto made = ClipDecoder::make(info->second, label, aheadSeconds_, armCount);
    decoders_.emplace(key, made);
    return made;
}

// Cuts to a clip at once and drops any queued one. An unknown clip changes nothing.
void Cat::play(const std::string& clip, int startFrame, double x0, double f) {
    auto info = sheet_.clips.find(clip);
    if (info == sheet_.clips.end()) return;
    auto d = decoder(clip, clip);
    if (!d) return;
    // Replaying the current clip yields the same decoder, so parking has to come before the arm at
    // the end; the other way round it would be left parked.
    if (current_) current_->decoder->park();
    x_ = x0;
    facing_ = f;
    Playback p;
    p.clip = info->second;
    p.decoder = d;
    p.key = clip;
    // The origin is where root 0 would lie, so that the start frame appears at x0: with k 0.5,
    // root 20, facing 1 and x0 100 it is 90, and 90 + 0.5 * 20 is 100 again.
    p.originX = x0 - k(p.clip) * p.clip.root.at(startFrame) * f;
    p.startV = startFrame;
    current_ = std::move(p);
    pending_.reset();
    endReported_ = false;
    d->arm(startFrame);
}

// Sets the clip that takes over at a virtual frame of the current one, in place of any clip queued
// before. Returns false, with the old queue kept, if nothing is playing or the clip is unknown.
bool Cat::queue(const std::string& clip, long long atVirtualFrame, int startFrame, double notBefore) {
    std::string key = clip;
    // A clip following itself switches between its two decoders: from the plain key to "~b", and
    // from "~b" back to the plain key. This lets the next start be decoded while the present one
    // still plays.
    if (current_ && current_->clip.name == clip && current_->key == clip) key = clip + "~b";
    if (!current_) return false;
    if (!sheet_.clips.contains(clip)) return false;
    auto d = decoder(clip, key);
    // Arming the decoder that is on show would pull it away from the running picture.
    if (!d || d == current_->decoder) return false;
    pending_ = Pending{sheet_.clips.at(clip), d, key, atVirtualFrame, startFrame, 0, notBefore};
    d->arm(startFrame);
    return true;
}

bool Cat::cancelQueued() {
    if (!pending_) return false;
    auto d = pending_->decoder;
    pending_.reset();
    if (!(current_ && current_->decoder == d)) d->park();
    return true;
}

// Works out where the next clip has to stand for the bird to stay in place: the root's path up to
// frame v, then the turn if the clip has one, then the difference between the two mirror axes.
Placement Cat::continuation(const Playback& from, long long v, const ClipInfo& to) const {
    const ClipInfo& c = from.clip;
    const double kc = k(c);
    double f = facing_;
    double X = from.originX + kc * c.root.at(v) * f;
    if (c.endsFacingRight && *c.endsFacingRight != c.facingRight) {
        // Must run before f is flipped, as the shift is measured in the old facing. With width
        // 200, mirrorPx 90, no shiftPx, f 1 and kc 0.5, X grows by (200 - 180) * 0.5 = 10.
        X += (c.shiftPx.value_or(0) + c.width - 2 * c.mirrorPx) * f * kc;
        f = -f;
    }
    return {X + kc * c.mirrorPx - k(to) * to.mirrorPx, f};
}

std::optional<Placement> Cat::handOver(const ClipInfo& to, long long atVirtualFrame) const {
    if (!current_) return std::nullopt;
    return continuation(*current_, atVirtualFrame, to);
}

void Cat::parkIdleDecoders() {
    for (auto& [key, d] : decoders_) {
        if (current_ && current_->decoder == d) continue;
        if (pending_ && pending_->decoder == d) continue;
        d->park();
    }
}

// Drops the playback and parks all decoders, but keeps them in the map, so a later play finds them
// there. A freeze ends as well.
void Cat::stop() {
    if (current_) current_->decoder->park();
    if (pending_) pending_->decoder->park();
    current_.reset();
    pending_.reset();
    reanchor_.reset();
    for (auto& [key, d] : decoders_) d->park();
    unfreeze();
}

// Moves the stored positions together. If one were left out, the bird's picture and its reported
// ranges would drift apart. A NaN or infinite step is turned away because it would stay in these
// sums for good.
void Cat::translate(double by) {
    if (by == 0 || !std::isfinite(by)) return;
    x_ += by;
    if (current_) current_->originX += by;
    if (reanchor_) reanchor_->x += by;
    shownX_ += by;
    for (auto* r : {&shownFeet_, &shownBody_, &shownHead_}) {
        if (*r) **r = {(*r)->lower + by, (*r)->upper + by};
    }
}

void Cat::reanchorAtNextPicture(double x, double facing) { reanchor_ = Placement{x, facing}; }

void Cat::freeze() {
    frozen_ = true;
    frozenAtTick_ = -1;
}

// Also clears the hold budget, so holds spread earlier do not go on after a freeze.
void Cat::unfreeze() {
    frozen_ = false;
    freezeOn.reset();
    release = nullptr;
    holdBudget_ = 0;
}

void Cat::spreadHolds(int held, int over) {
    holdBudget_ = std::max(held, 0);
    // Spaces the held ticks evenly: 3 holds over 40 ticks give 40 / 4 = 10, one hold for each 10
    // ticks. The result is at least 1, and 0 when there is nothing to hold. The wider type keeps
    // held + 1 from overflowing.
    holdEvery_ = held > 0 ? static_cast<int>(std::max(over / (static_cast<long long>(held) + 1), 1LL)) : 0;
    holdCounter_ = 0;
}

std::optional<std::string> Cat::currentClip() const {
    if (!current_) return std::nullopt;
    return current_->clip.name;
}

std::optional<ClipInfo> Cat::currentClipInfo() const {
    if (!current_) return std::nullopt;
    return current_->clip;
}

std::optional<long long> Cat::currentV() const {
    if (!current_) return std::nullopt;
    return current_->lastV;
}

std::optional<long long> Cat::currentOrStartV() const {
    if (!current_) return std::nullopt;
    // Before the first picture this gives the frame just before the start, -1 for a clip starting
    // at 0, so hand-over sums work from the first moment.
    return current_->lastV ? *current_->lastV : current_->startV - 1;
}

namespace {
// An exhausted or failed decoder counts as caught up, so that waiting on it can end.
bool caughtUp(const ClipDecoder& d) { return d.isWarm() || d.isExhausted() || d.hasFailed(); }
}  // namespace

bool Cat::decodersCaughtUp() const {
    if (!current_) return true;
    if (!caughtUp(*current_->decoder)) return false;
    return !pending_ || caughtUp(*pending_->decoder);
}

// True once a picture has been shown, nothing is queued to replace it and the decoder has no more
// to give.
bool Cat::holdingLastPicture() const {
    return current_ && current_->lastV && !pending_ && current_->decoder->isExhausted();
}

std::map<std::string, DecoderStats> Cat::decoderStats() const {
    std::map<std::string, DecoderStats> out;
    for (const auto& [key, d] : decoders_) out.emplace(key, d->snapshot());
    return out;
}

}  // namespace zephrane
