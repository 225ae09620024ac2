// The clip decoder: arming, fills, the loop seam with its spare reader, parking and the
// counters. Work for an older generation runs to its next check and throws its results away.
#include "engine/core/clip_decoder.hpp"

#include "engine/core/premultiply.hpp"
#include "engine/core/tick_guard.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace zephrane {

namespace {

int roundIndex(double v) { return static_cast<int>(std::lround(v)); }  // halves away from zero

// Pictures to keep decoded ahead: 0.5 s at 24 per second gives 12, while 0.1 s gives 3 and is
// raised to 8. The finite check comes first because converting NaN to int is undefined.
int capacityFor(double aheadSeconds, double fps) {
    double want = std::ceil(aheadSeconds * fps);
    if (!std::isfinite(want)) return 8;
    return static_cast<int>(std::clamp(want, 8.0, 100000.0));
}

}  // namespace

std::string_view ClipDecoder::phaseName(Phase phase) {
    static constexpr std::string_view names[] = {"idle", "arming", "ready", "failed"};
    return names[static_cast<int>(phase)];
}

// Returns a shared pointer because queued work calls shared_from_this, which keeps the decoder
// alive until that work has run.
std::shared_ptr<ClipDecoder> ClipDecoder::make(const ClipInfo& clip, const std::string& label, double aheadSeconds,
                                               int armCount) {
    return std::shared_ptr<ClipDecoder>(new ClipDecoder(clip, label, aheadSeconds, armCount));
}

// armCount_ is held between 1 and capacity_: a larger count could not be reached by filling, and
// arming would then finish only if the clip ended.
ClipDecoder::ClipDecoder(const ClipInfo& clip, const std::string& label, double aheadSeconds, int armCount)
    : platform_(platform::current()),
      url_(clip.file),
      clipName_(clip.name),
      declaredFrames_(clip.frames),
      fps_(clip.fps),
      loop_(clip.loop),
      premultiplyAtDecode_(!clip.premultiplied),
      capacity_(capacityFor(aheadSeconds, clip.fps)),
      armCount_(std::max(1, std::min(capacity_, armCount))) {
    // The decode queue alone uses reader_, seamFrames_, nextIndex_ and pass_, so these need no
    // lock. The seam queue prepares the next pass alongside it, and what both sides or the caller
    // touch is guarded by lock_.
    queue_ = platform_.makeSerialQueue("zephrane.decode." + label + "." + clipName_,
                                       platform::QualityOfService::userInteractive);
    seamQueue_ = platform_.makeSerialQueue("zephrane.seam." + label + "." + clipName_,
                                           platform::QualityOfService::userInitiated);
    seamGroup_ = platform_.makeGroup();
    ready_.reserve(static_cast<std::size_t>(capacity_) + 1);
    stats_.declaredFrames = declaredFrames_;
}

ClipDecoder::~ClipDecoder() = default;

// Raising the generation makes all earlier work stale, and the counter's value travels with the
// new task for its checks. The caller does not wait: the reader is opened on the decode queue.
void ClipDecoder::arm(int startFrame) {
    int g;
    {
        std::lock_guard lock(lock_);
        g = ++generation_;
        ready_.clear();
        phase_ = Phase::arming;
        ended_ = false;
        // Set at once because beginArm does the filling itself; pop must not queue a second fill
        // meanwhile.
        fillScheduled_ = true;
        armRequestedAt_ = now();
        armedAtTime_.reset();
        ++stats_.arms;
    }
    queue_->async([self = shared_from_this(), g, startFrame] { self->beginArm(g, startFrame); });
}

// Clears up after the previous generation before checking its own, so the old readers are closed
// even if this arming has been overtaken.
void ClipDecoder::beginArm(int g, int startFrame) {
    assert(queue_->isCurrent());
    // Seam work must be over before the spare is taken, or it could still store one afterwards.
    seamGroup_->wait();
    closeReader();
    seamFrames_.clear();
    std::optional<Spare> oldSpare;
    bool current;
    {
        std::lock_guard lock(lock_);
        oldSpare.swap(spare_);
        current = generation_ == g;
    }
    if (oldSpare) oldSpare->reader->cancelReading();
    if (!current) return;

    // Every picture time and length below divides by the rate.
    if (!(fps_ > 0) || !std::isfinite(fps_)) {
        fail(clipName_ + ": clip has no frame rate", g);
        return;
    }
    nextIndex_ = 0;
    pass_ = 0;
    discardBelow_ = std::max(0, startFrame);
    const double t0 = now();
    std::optional<double> from;
    // Aims half a picture early so that rounding cannot skip the wanted one: frame 10 at 25 per
    // second lies at 0.40 s and reading starts at 0.38 s.
    if (startFrame >= 1) from = (startFrame - 0.5) / fps_;
    auto opened = openReader(url_, true, from);
    if (!opened) {
        fail(opened.error().description(), g);
        return;
    }
    // After a start inside the clip the reader's first picture need not be number 0, so decodeNext
    // takes the number from its time.
    indexFromPTS_ = startFrame > 0;
    reader_ = std::move(*opened);
    {
        std::lock_guard lock(lock_);
        ++stats_.opens;
        stats_.openMs.push_back((now() - t0) * 1000.0);
        ++stats_.avCalls;
    }
    // Started before the fill so that the next pass is opened and partly decoded while this one is
    // still being read.
    if (loop_) scheduleSeam(g);
    fill(g);
}

// Runs until the queue is full, the clip has ended or decoding has failed. The lock is released
// around each decode so that pop and the queries need not wait for it, and the generation is
// checked again after each relock.
void ClipDecoder::fill(int g) {
    assert(queue_->isCurrent());
    std::unique_lock lock(lock_);
    if (generation_ != g) return;  // a newer arming owns fillScheduled_
    for (;;) {
        if (static_cast<int>(ready_.size()) >= capacity_ || ended_ || phase_ == Phase::failed) {
            fillScheduled_ = false;
            return;
        }
        lock.unlock();
        auto frame = decodeNext(g);
        lock.lock();
        if (!frame) {
            if (generation_ == g) {
                fillScheduled_ = false;
                if (phase_ == Phase::arming && ended_) markArmed();  // a short clip ends before armCount
            }
            return;
        }
        if (generation_ != g) return;
        ready_.push_back(std::move(*frame));
        if (phase_ == Phase::arming && static_cast<int>(ready_.size()) >= armCount_) markArmed();
    }
}

// Expects lock_ to be held by the caller, as fill does.
void ClipDecoder::markArmed() {
    phase_ = Phase::ready;
    armedAtTime_ = now();
    stats_.armMs.push_back((*armedAtTime_ - armRequestedAt_) * 1000.0);
}

// Pictures come first from those prepared for the seam, then from the reader. At the end of a
// looping pass the spare reader takes over and the search goes on, so the caller sees no gap. An
// empty result means the end, a failure or no reader.
std::optional<DecodedFrame> ClipDecoder::decodeNext(int g) {
    assert(queue_->isCurrent());
    for (;;) {
        if (!seamFrames_.empty()) {
            DecodedFrame f = std::move(seamFrames_.front());
            seamFrames_.pop_front();
            return f;
        }
        if (!reader_) return std::nullopt;
        const double t0 = now();
        TickGuard::avFoundationCall("copyNextSampleBuffer");
        auto sample = reader_->copyNextSample();
        const double decodeMs = (now() - t0) * 1000.0;
        if (sample) {
            // A sample without an image takes no frame number.
            if (!sample->imageBuffer) continue;
            if (indexFromPTS_) {
                indexFromPTS_ = false;
                // Done for the first picture only; later ones count up from it. A time of 0.40 s
                // at 25 per second gives 10.
                if (std::isfinite(sample->pts)) nextIndex_ = std::max(0, roundIndex(sample->pts * fps_));
            }
            const int i = nextIndex_++;
            // Pictures before the start frame are decoded but dropped, since reading may begin
            // earlier than wanted. The flag marks the first picture kept after arming, for the
            // statistics.
            if (i >= discardBelow_) return convert(*sample, i, pass_, i == discardBelow_ && pass_ == 0, decodeMs);
            std::lock_guard lock(lock_);
            ++stats_.avCalls;
            continue;
        }

        const ReaderStatus status = reader_->status();
        // No sample means the end of the pass only if the reader says it completed; otherwise
        // reading broke off.
        if (status != ReaderStatus::completed) {
            fail(fmt::format("{}: reader status {} {}", clipName_, static_cast<int>(status), reader_->errorText()), g);
            return std::nullopt;
        }
        {
            std::lock_guard lock(lock_);
            ++stats_.avCalls;
            ++stats_.passesCompleted;
            stats_.actualFrames = nextIndex_;
            if (nextIndex_ != declaredFrames_) ++stats_.frameCountMismatches;
        }
        closeReader();
        if (!loop_) {
            std::lock_guard lock(lock_);
            if (generation_ == g) ended_ = true;
            return std::nullopt;
        }
        // A pass read from the clip's start gave nothing: the clip is empty, and seaming
        // on would spin from pass to pass.
        if (nextIndex_ == 0 && discardBelow_ == 0) {
            fail(clipName_ + ": loop pass without pictures", g);
            return std::nullopt;
        }

        // The loop seam: hand over to the spare reader of the next pass.
        const double w0 = now();
        // Blocks the decode queue, not the tick, until the spare is ready. Waits above 1 ms are
        // counted as a sign that seam work is falling behind.
        seamGroup_->wait();
        const double waitMs = (now() - w0) * 1000.0;
        std::optional<Spare> spare;
        {
            std::lock_guard lock(lock_);
            spare.swap(spare_);
            if (waitMs > 1.0) {
                ++stats_.seamWaits;
                stats_.seamWaitMsMax = std::max(stats_.seamWaitMsMax, waitMs);
            }
        }
        // A spare from another generation is cancelled, not played. If this generation is itself
        // stale, fail ignores the report.
        if (!spare || spare->generation != g) {
            fail(clipName_ + ": no spare reader at the loop seam", g);
            if (spare) spare->reader->cancelReading();
            return std::nullopt;
        }
        reader_ = std::move(spare->reader);
        seamFrames_.assign(std::make_move_iterator(spare->frames.begin()), std::make_move_iterator(spare->frames.end()));
        // The spare's pictures already carry numbers from 0, so six of them make the reader's next
        // one number 6.
        nextIndex_ = static_cast<int>(seamFrames_.size());
        ++pass_;
        discardBelow_ = 0;
        // Must follow the increment of pass_, because scheduleSeam derives the following pass from
        // it.
        scheduleSeam(g);
    }
}

// Called from both the decode and the seam queue, so the counters are updated under lock_, while
// premultiplying, the slow part, stays outside it. The image is moved out of the sample, which
// must not be used for it afterwards.
DecodedFrame ClipDecoder::convert(ClipSample& sample, int index, int pass, bool first, double decodeMs) {
    double premultiplyMs = 0;
    if (premultiplyAtDecode_) {
        const double t0 = now();
        premultiplyPixelBuffer(sample.imageBuffer.get());
        premultiplyMs = (now() - t0) * 1000.0;
    }
    const std::uint32_t surface = sample.imageBuffer ? sample.imageBuffer->surfaceId() : 0;
    {
        std::lock_guard lock(lock_);
        ++stats_.avCalls;
        ++stats_.framesDecoded;
        stats_.decodeMsSum += decodeMs;
        stats_.decodeMsMax = std::max(stats_.decodeMsMax, decodeMs);
        if (decodeMs > 50) ++stats_.decodesOver50Ms;
        if (decodeMs > 100) ++stats_.decodesOver100Ms;
        if (first) stats_.firstFrameMs.push_back(decodeMs);
        if (premultiplyAtDecode_) {
            ++stats_.premultiplied;
            stats_.premultiplyMsSum += premultiplyMs;
            stats_.premultiplyMsMax = std::max(stats_.premultiplyMsMax, premultiplyMs);
        }
        if (surface) stats_.surfaceIDs.insert(surface);
        if (std::isfinite(sample.pts) && roundIndex(sample.pts * fps_) != index) ++stats_.ptsIndexMismatches;
    }
    DecodedFrame f;
    f.pixelBuffer = std::move(sample.imageBuffer);
    // Missing times are made up from the frame number, index 5 at 25 per second giving 0.2 s, so
    // the cat's clock always gets a finite time and a positive length.
    f.pts = std::isfinite(sample.pts) ? sample.pts : index / fps_;
    f.duration = std::isfinite(sample.duration) && sample.duration > 0 ? sample.duration : 1.0 / fps_;
    f.index = index;
    f.pass = pass;
    return f;
}

void ClipDecoder::scheduleSeam(int g) {
    // Entered here, not inside the task, so that a wait following this call cannot return before
    // the task has begun. The pass is copied for the same reason that pass_ belongs to the decode
    // queue.
    seamGroup_->enter();
    seamQueue_->async([self = shared_from_this(), g, count = armCount_, pass = pass_ + 1] {
        self->prepareSeam(g, count, pass);
    });
}

// Opens a second reader at the clip's start and decodes up to count pictures from it. Each way out
// must leave the group, or the next wait on it would block forever.
void ClipDecoder::prepareSeam(int g, int count, int pass) {
    assert(seamQueue_->isCurrent());
    {
        std::lock_guard lock(lock_);
        if (generation_ != g) {
            seamGroup_->leave();
            return;
        }
    }
    const double t0 = now();
    auto opened = openReader(url_, true);
    if (!opened) {
        std::lock_guard lock(lock_);
        // Not yet a failure: the current pass plays on, and decodeNext fails when it reaches the
        // seam without a spare.
        stats_.errors.push_back("spare: " + opened.error().description());
    } else {
        std::unique_ptr<ClipReader> reader = std::move(*opened);
        {
            std::lock_guard lock(lock_);
            ++stats_.opens;
            stats_.openMs.push_back((now() - t0) * 1000.0);
            ++stats_.avCalls;
        }
        std::vector<DecodedFrame> frames;
        frames.reserve(static_cast<std::size_t>(count));
        int k = 0;
        while (static_cast<int>(frames.size()) < count) {
            const double s0 = now();
            TickGuard::avFoundationCall("copyNextSampleBuffer");
            auto sample = reader->copyNextSample();
            const double decodeMs = (now() - s0) * 1000.0;
            // A clip shorter than count simply gives fewer pictures.
            if (!sample) break;
            if (!sample->imageBuffer) continue;
            frames.push_back(convert(*sample, k, pass, k == 0, decodeMs));
            ++k;
        }
        std::optional<Spare> stale;
        {
            std::lock_guard lock(lock_);
            // Check and store share one lock, so a spare cannot be stored after its generation has
            // been replaced. Storing it empties reader, so the last cancel below applies only to
            // one that was not stored.
            if (generation_ == g) {
                stale.swap(spare_);
                spare_ = Spare{std::move(reader), std::move(frames), g};
            }
        }
        if (stale) stale->reader->cancelReading();
        if (reader) reader->cancelReading();  // prepared for a generation that is gone
    }
    seamGroup_->leave();
}

void ClipDecoder::fail(const std::string& text, int g) {
    std::lock_guard lock(lock_);
    // A generation that was parked or re-armed meanwhile had its reading cancelled on
    // purpose; what that cancellation makes it report is not a fault of the clip.
    if (generation_ != g) return;
    stats_.errors.push_back(text);
    phase_ = Phase::failed;
    fillScheduled_ = false;
}

void ClipDecoder::closeReader() {
    if (reader_ && reader_->status() == ReaderStatus::reading) {
        TickGuard::avFoundationCall("cancelReading");
        reader_->cancelReading();
    }
    reader_.reset();
}

// Queued pictures go at once, while the readers are released on the decode queue. Work in progress
// finds its generation gone and its results are dropped.
void ClipDecoder::park() {
    {
        std::lock_guard lock(lock_);
        ++generation_;
        ready_.clear();
        phase_ = Phase::idle;
        ended_ = false;
    }
    queue_->async([self = shared_from_this()] { self->releaseReaders(); });
}

// Runs in turn on the serial queue, so an arming requested after park opens its reader only once
// this is done.
void ClipDecoder::releaseReaders() {
    assert(queue_->isCurrent());
    seamGroup_->wait();
    closeReader();
    seamFrames_.clear();
    std::optional<Spare> spare;
    {
        std::lock_guard lock(lock_);
        spare.swap(spare_);
    }
    if (spare) spare->reader->cancelReading();
}

// Takes what is ready and does not decode, so a tick is not held up. An empty queue counts as a
// shortfall only while the clip has not ended.
std::optional<DecodedFrame> ClipDecoder::pop() {
    std::optional<DecodedFrame> out;
    int g = 0;
    bool refill = false;
    {
        std::lock_guard lock(lock_);
        if (ready_.empty()) {
            if (!ended_) ++stats_.emptyPops;
            return std::nullopt;
        }
        out = std::move(ready_.front());
        ready_.erase(ready_.begin());
        if (!ended_) {
            stats_.minDepthAfterPop = std::min(stats_.minDepthAfterPop, static_cast<int>(ready_.size()));
            // At most one fill is queued per generation; it keeps going until the queue is full,
            // so further pops need not ask again.
            if (!fillScheduled_ && phase_ != Phase::failed) {
                fillScheduled_ = true;
                refill = true;
                g = generation_;
            }
        }
    }
    // Queued after the lock is released. If the decoder is re-armed in between, fill sees the old
    // generation and returns.
    if (refill) queue_->async([self = shared_from_this(), g] { self->fill(g); });
    return out;
}

std::optional<ClipDecoder::Peek> ClipDecoder::peek() const {
    std::lock_guard lock(lock_);
    if (ready_.empty()) return std::nullopt;
    const auto& f = ready_.front();
    return Peek{f.pts, f.index, f.pass};
}

bool ClipDecoder::isArmed() const {
    std::lock_guard lock(lock_);
    return phase_ == Phase::ready;
}

// Stricter than isArmed: the whole queue must be full, unless the clip has ended with fewer
// pictures.
bool ClipDecoder::isWarm() const {
    std::lock_guard lock(lock_);
    return phase_ == Phase::ready && (static_cast<int>(ready_.size()) >= capacity_ || ended_);
}

// An empty queue alone may just mean slow decoding; only together with ended_ is the clip played
// out.
bool ClipDecoder::isExhausted() const {
    std::lock_guard lock(lock_);
    return ended_ && ready_.empty();
}

bool ClipDecoder::hasFailed() const {
    std::lock_guard lock(lock_);
    return phase_ == Phase::failed;
}

int ClipDecoder::depth() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(ready_.size());
}

// Gives no value once the clip has ended, since a queue that shrinks then is not falling behind,
// and glideTarget keeps full speed. Otherwise 3 pictures of 12 give 0.25.
std::optional<double> ClipDecoder::aheadFill() const {
    std::lock_guard lock(lock_);
    if (phase_ != Phase::ready || ended_) return std::nullopt;
    return static_cast<double>(ready_.size()) / capacity_;
}

ClipDecoder::ArmTimes ClipDecoder::armTimes() const {
    std::lock_guard lock(lock_);
    return ArmTimes{armRequestedAt_, armedAtTime_};
}

DecoderStats ClipDecoder::snapshot() const {
    std::lock_guard lock(lock_);
    return stats_;
}

}  // namespace zephrane
