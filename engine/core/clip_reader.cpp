// The clip reader over FFmpeg: demux the first video stream, decode on the calling thread
// (one codec thread), convert to BGRA into pooled buffers. Each file version's probed
// stream is cached, so later opens skip the probing.
#include "engine/core/clip_decoder.hpp"
#include "engine/core/clip_reader.hpp"
#include "engine/core/tick_guard.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <fmt/core.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

namespace zephrane {

namespace fs = std::filesystem;

namespace {

// Marks a time the container did not give; `inRange` tests for it with `isfinite`, since NaN
// compares false with everything.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

std::string avError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// FFmpeg's own messages would land on the host's stderr; failures travel as values.
void quietLibraries() {
    // The log level is process-wide, so setting it once is enough. A cache hit in `videoTrack`
    // skips this call, but a hit implies an earlier probe that already made it.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// What probing a file found out about its first video stream.
struct LoadedTrack {
    // Points to FFmpeg's own static descriptor, so it stays valid after the probing context is
    // closed.
    const AVInputFormat* format = nullptr;
    int streamIndex = -1;
    std::shared_ptr<AVCodecParameters> params;
    AVRational timeBase{1, 1};
    std::int64_t startTime = 0;
    // 0 when the stream states no usable rate; `inRange` then treats a picture of unknown duration
    // as having none.
    double fps = 0;
    const AVCodec* codec = nullptr;  // null when no decoder is built in
};

std::mutex trackCacheLock;
// Hold `trackCacheLock` for as long as the returned reference is in use. The map is never
// destroyed, so it outlives static destruction at exit. Entries are shared and const: a reader
// keeps its track even if the entry is replaced.
std::unordered_map<std::string, std::shared_ptr<const LoadedTrack>>& trackCache() {
    static auto* cache = new std::unordered_map<std::string, std::shared_ptr<const LoadedTrack>>;
    return *cache;
}

// The native VP8/VP9 decoders drop the alpha plane that WebM stores beside the picture;
// the libvpx ones decode it. Without them a clip with alpha gets no decoder rather than
// opaque pictures.
const AVCodec* decoderFor(const AVStream* stream) {
    // The libvpx decoder is preferred for every VP8 or VP9 stream, tagged with alpha or not.
    static const std::map<AVCodecID, const char*> withAlpha = {{AV_CODEC_ID_VP9, "libvpx-vp9"}, {AV_CODEC_ID_VP8, "libvpx"}};
    const AVCodecID id = stream->codecpar->codec_id;
    if (auto it = withAlpha.find(id); it != withAlpha.end()) {
        if (const AVCodec* c = avcodec_find_decoder_by_name(it->second)) return c;
        // Reached only when libvpx is not built in. A missing tag or the value "0" means no alpha,
        // so the native decoder below will do.
        const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        if (alpha && std::string_view(alpha->value) != "0") return nullptr;
    }
    return avcodec_find_decoder(id);
}

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;

// Prints the shortest text that reads back as the same double and keeps it looking like a
// fraction: "-1" becomes "-1.0". An exponent, "inf" or "nan" is left alone, which is what the "e"
// and "n" in the search are for.
std::string shortestSeconds(double v) {
    std::string s = fmt::format("{}", v);
    if (s.find_first_of(".en") == std::string::npos) s += ".0";
    return s;
}

// Returns the cached track or probes the file and stores the result. Probing runs outside the lock
// so that a slow file does not hold up other clips; two threads may therefore probe the same file
// at once. Failures are not cached, so the next call tries again.
std::expected<std::shared_ptr<const LoadedTrack>, DecoderError> videoTrack(const fs::path& url) {
    const std::string key = ClipDecoder::trackCacheKey(url);
    {
        std::lock_guard lock(trackCacheLock);
        if (auto it = trackCache().find(key); it != trackCache().end()) return it->second;
    }
    const std::string name = url.filename().string();
    auto noTrack = [&](const std::string& why) {
        return std::unexpected(DecoderError{DecoderError::Kind::noVideoTrack, name + " " + why});
    };
    quietLibraries();
    AVFormatContext* raw = nullptr;
    // On failure FFmpeg frees the context itself, so `raw` is handed to an owner only after
    // success.
    if (int rc = avformat_open_input(&raw, url.c_str(), nullptr, nullptr); rc < 0) return noTrack(avError(rc));
    FormatPtr fmtCtx(raw);
    if (int rc = avformat_find_stream_info(fmtCtx.get(), nullptr); rc < 0) return noTrack(avError(rc));
    auto track = std::make_shared<LoadedTrack>();
    for (unsigned i = 0; i < fmtCtx->nb_streams; ++i) {
        const AVStream* s = fmtCtx->streams[i];
        // An attached picture, such as cover art, is also listed as a video stream but is not the
        // clip.
        if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || (s->disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
        track->streamIndex = static_cast<int>(i);
        // The stream's parameters belong to the probing context, which closes on return, so the
        // track keeps its own copy.
        track->params = std::shared_ptr<AVCodecParameters>(avcodec_parameters_alloc(), [](AVCodecParameters* p) {
            avcodec_parameters_free(&p);
        });
        avcodec_parameters_copy(track->params.get(), s->codecpar);
        track->timeBase = s->time_base;
        // A stream without a stated start counts from 0, which keeps the sentinel value out of the
        // arithmetic in `seconds`.
        track->startTime = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        track->fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        // A null decoder is stored as well: stored samples can still be read, and only a decoding
        // open fails.
        track->codec = decoderFor(s);
        break;
    }
    if (track->streamIndex < 0) return noTrack("");
    track->format = fmtCtx->iformat;
    std::lock_guard lock(trackCacheLock);
    trackCache()[key] = track;  // a store made meanwhile by another thread is replaced
    return std::shared_ptr<const LoadedTrack>(track);
}

// Pools are shared by all readers of the same picture size and are never removed. The lock covers
// only finding or creating the pool.
std::shared_ptr<platform::PixelBufferPool> poolFor(int width, int height) {
    static std::mutex m;
    static auto* pools = new std::map<std::pair<int, int>, std::shared_ptr<platform::PixelBufferPool>>;
    std::lock_guard lock(m);
    auto& pool = (*pools)[{width, height}];
    if (!pool) pool = std::make_shared<platform::PixelBufferPool>(width, height, 32);
    return pool;
}

}  // namespace

std::string DecoderError::description() const {
    switch (kind) {
        case Kind::noVideoTrack: return "no video track: " + text;
        case Kind::cannotAddOutput: return "cannot add output: " + text;
        case Kind::startFailed: return "startReading failed: " + text;
        case Kind::readFailed: return "read failed: " + text;
        case Kind::other: break;
    }
    return text;
}

// State behind one `ClipReader`. The status becomes `reading` only once `openReader` has set
// everything up, and leaves it on completion, failure or cancelling. Each of those also calls
// `release`, so the pointers below may be used only while the status is `reading`;
// `copyNextSample` checks this.
struct ReaderParts {
    std::shared_ptr<const LoadedTrack> track;
    FormatPtr format;
    AVCodecContext* codec = nullptr;
    SwsContext* sws = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool decoded = false;
    bool flushed = false;
    double from = 0;  // seconds; pictures ending before it are skipped
    std::optional<std::int64_t> rangeStart;
    ReaderStatus status = ReaderStatus::unknown;
    std::string error;
    std::shared_ptr<platform::PixelBufferPool> pool;
    // What `sws` was built for; `convert` compares each picture with these and rebuilds on a
    // difference.
    int swsWidth = 0, swsHeight = 0, swsFormat = -1, swsSpace = -1, swsRange = -1;

    ~ReaderParts() { release(); }
    // Can be called repeatedly: the FFmpeg calls that take an address null the pointer, and `sws`
    // is nulled by hand because its call takes the pointer by value. Status, error text and range
    // start survive for later queries.
    void release() {
        sws_freeContext(sws);
        sws = nullptr;
        avcodec_free_context(&codec);
        av_packet_free(&packet);
        av_frame_free(&frame);
        format.reset();
    }
    // Clip time starts at 0 whatever the stream's first timestamp is: with a time base of 1/1000
    // and a start of 40, timestamp 1040 gives 1.0 s.
    double seconds(std::int64_t ts) const {
        if (ts == AV_NOPTS_VALUE) return nan;
        return static_cast<double>(ts - track->startTime) * av_q2d(track->timeBase);
    }
    // Zero or less means the duration is unknown, not that the picture is shown for no time.
    double span(std::int64_t d) const { return d > 0 ? static_cast<double>(d) * av_q2d(track->timeBase) : nan; }
    void failWith(int rc) {
        status = ReaderStatus::failed;
        error = avError(rc);
        release();
    }
    // A picture is in the range when it is still showing at `from`.
    bool inRange(double pts, double duration) const {
        // A picture without a timestamp is kept, as nothing shows that it lies before the range.
        if (from <= 0 || !std::isfinite(pts)) return true;
        double d = std::isfinite(duration) ? duration : (track->fps > 0 ? 1.0 / track->fps : 0);
        // With `from` 2.0 and pictures of 0.04 s, the one at 1.96 ends at 2.0 and is skipped,
        // while one at 1.98 is kept. The small margin stops rounding from keeping a picture that
        // ends right at `from`.
        return pts + d > from + 1e-9;
    }
    std::optional<ClipSample> nextStored();
    std::optional<ClipSample> nextDecoded();
    bool convert(ClipSample& out);
};

// Hands out the compressed packets of the chosen stream without decoding them.
std::optional<ClipSample> ReaderParts::nextStored() {
    for (;;) {
        int rc = av_read_frame(format.get(), packet);
        if (rc == AVERROR_EOF) {
            status = ReaderStatus::completed;
            release();
            return std::nullopt;
        }
        if (rc < 0) {
            failWith(rc);
            return std::nullopt;
        }
        if (packet->stream_index != track->streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        ClipSample s;
        s.pts = seconds(packet->pts);
        s.duration = span(packet->duration);
        // The bytes must be copied before the unref below, which may free them.
        s.data.assign(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
        if (!inRange(s.pts, s.duration)) continue;
        return s;
    }
}

// Asks the decoder for a picture first and feeds it one packet only when it wants more input. One
// packet may yield no picture or several, so the two steps cannot be paired.
std::optional<ClipSample> ReaderParts::nextDecoded() {
    for (;;) {
        int rc = avcodec_receive_frame(codec, frame);
        if (rc == 0) {
            ClipSample s;
            // The best-effort value lets FFmpeg fill in timestamps that are missing or unreliable.
            s.pts = seconds(frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts);
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100)
            s.duration = span(frame->duration);
#else
            s.duration = span(frame->pkt_duration);
#endif
            bool keep = inRange(s.pts, s.duration);
            // Skipped pictures are decoded, since later ones may depend on them, but not
            // converted. When `convert` fails it has already released `frame`, so this returns
            // without touching it.
            if (keep && !convert(s)) return std::nullopt;
            av_frame_unref(frame);
            if (keep) return s;
            continue;
        }
        // The decoder reports its end only after the flush below and once its held-back pictures
        // are out, so the last pictures are not lost.
        if (rc == AVERROR_EOF) {
            status = ReaderStatus::completed;
            release();
            return std::nullopt;
        }
        if (rc != AVERROR(EAGAIN)) {
            failWith(rc);
            return std::nullopt;
        }
        rc = av_read_frame(format.get(), packet);
        if (rc == AVERROR_EOF) {
            // The null packet puts the decoder into draining and must be sent only once; the loop
            // then goes back to collecting what it still holds.
            if (!flushed) {
                flushed = true;
                avcodec_send_packet(codec, nullptr);
            }
            continue;
        }
        if (rc < 0) {
            failWith(rc);
            return std::nullopt;
        }
        if (packet->stream_index != track->streamIndex) {
            av_packet_unref(packet);
            continue;
        }
        rc = avcodec_send_packet(codec, packet);
        // The caller still owns the packet after sending, so it is unreferenced whether or not the
        // send succeeded.
        av_packet_unref(packet);
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            failWith(rc);
            return std::nullopt;
        }
    }
}

// Writes the current `frame` into a pooled BGRA buffer. On false, the status is `failed` and
// everything has been released.
bool ReaderParts::convert(ClipSample& out) {
    const int w = frame->width, h = frame->height;
    if (w <= 0 || h <= 0) {
        failWith(AVERROR_INVALIDDATA);
        return false;
    }
    // Size, pixel format, matrix or range can change within a stream; a kept context would then
    // read the planes wrongly or give wrong colours.
    if (!sws || w != swsWidth || h != swsHeight || frame->format != swsFormat || frame->colorspace != swsSpace ||
        frame->color_range != swsRange) {
        sws_freeContext(sws);
        // The fast path leaves the last width % 8 columns of every row unwritten, where a
        // pooled buffer would show the picture it held before; accurate rounding writes them.
        const int flags = SWS_BILINEAR | (w % 8 != 0 ? SWS_ACCURATE_RND : 0);
        // Source and destination sizes are equal, so only the pixel format changes.
        sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA, flags, nullptr,
                             nullptr, nullptr);
        if (!sws) {
            status = ReaderStatus::failed;
            error = fmt::format("cannot convert {} pictures", av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format)));
            release();
            return false;
        }
        // Honour the stream's matrix and range; unspecified means BT.601, as it was encoded.
        int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : frame->colorspace;
        const int* coeffs = sws_getCoefficients(space);
        // The source range follows the stream and the output is full range. Brightness 0 with
        // contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the
        // picture unadjusted.
        sws_setColorspaceDetails(sws, coeffs, frame->color_range == AVCOL_RANGE_JPEG, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                 0, 1 << 16, 1 << 16);
        swsWidth = w;
        swsHeight = h;
        swsFormat = frame->format;
        swsSpace = frame->colorspace;
        swsRange = frame->color_range;
        pool = poolFor(w, h);
    }
    auto buffer = pool->acquire();
    // BGRA is packed, so only the first plane is used; the stride comes from the buffer because
    // its rows may be longer than width * 4.
    uint8_t* dst[4] = {buffer->data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {buffer->bytesPerRow(), 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, h, dst, dstStride);
    out.imageBuffer = std::move(buffer);
    return true;
}

ClipReader::ClipReader(std::unique_ptr<ReaderParts> parts) : p_(std::move(parts)) {}
// Defined here, where `ReaderParts` is complete, as the `unique_ptr` needs that to delete it.
ClipReader::~ClipReader() = default;

// An empty result means the end, a failure or a cancelled reader alike; `status` tells them apart.
std::optional<ClipSample> ClipReader::copyNextSample() {
    if (p_->status != ReaderStatus::reading) return std::nullopt;
    return p_->decoded ? p_->nextDecoded() : p_->nextStored();
}

ReaderStatus ClipReader::status() const { return p_->status; }
std::string ClipReader::errorText() const { return p_->error; }
std::optional<std::int64_t> ClipReader::rangeStart() const { return p_->rangeStart; }

void ClipReader::cancelReading() {
    // A reader that has already completed or failed keeps that status.
    if (p_->status == ReaderStatus::reading) p_->status = ReaderStatus::cancelled;
    p_->release();
}

// A changed size or modification time gives a new key, so the file is probed afresh. If `stat`
// fails, the key ends in "|-1|-1.0".
std::string ClipDecoder::trackCacheKey(const fs::path& url) {
    struct stat st {};
    long long size = -1;
    double mtime = -1.0;
    if (::stat(url.c_str(), &st) == 0) {
        size = static_cast<long long>(st.st_size);
        mtime = static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
    }
    return fmt::format("{}|{}|{}", url.string(), size, shortestSeconds(mtime));
}

std::size_t ClipDecoder::trackCacheSize() {
    std::lock_guard lock(trackCacheLock);
    return trackCache().size();
}

// Takes the track from the cache, opens the file anew, sets up the decoder if asked and seeks to
// `from`. Each early return relies on the `ReaderParts` destructor to free what was built so far.
std::expected<std::unique_ptr<ClipReader>, DecoderError> ClipDecoder::openReader(const fs::path& url, bool decoded,
                                                                                 std::optional<double> from) {
    TickGuard::avFoundationCall("openReader");
    TickGuard::fileCall("openReader");
    auto track = videoTrack(url);
    if (!track) return std::unexpected(track.error());
    const std::string name = url.filename().string();

    auto p = std::make_unique<ReaderParts>();
    p->track = *track;
    p->decoded = decoded;
    AVFormatContext* raw = nullptr;
    // Passing the known container format spares FFmpeg from detecting it again.
    if (int rc = avformat_open_input(&raw, url.c_str(), (*track)->format, nullptr); rc < 0)
        return std::unexpected(DecoderError{DecoderError::Kind::other, name + ": " + avError(rc)});
    p->format.reset(raw);
    const auto& t = *p->track;
    // The stream index comes from the probe, so it is checked against this opening before it is
    // used.
    if (t.streamIndex >= static_cast<int>(p->format->nb_streams))
        return std::unexpected(DecoderError{DecoderError::Kind::cannotAddOutput, name});
    // Lets the demuxer drop packets of the other streams early; the read loops still check the
    // stream index.
    for (unsigned i = 0; i < p->format->nb_streams; ++i)
        p->format->streams[i]->discard = static_cast<int>(i) == t.streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    p->packet = av_packet_alloc();
    if (decoded) {
        if (!t.codec) return std::unexpected(DecoderError{DecoderError::Kind::cannotAddOutput, name});
        p->codec = avcodec_alloc_context3(t.codec);
        p->frame = av_frame_alloc();
        if (!p->codec || !p->frame || avcodec_parameters_to_context(p->codec, t.params.get()) < 0)
            return std::unexpected(DecoderError{DecoderError::Kind::cannotAddOutput, name});
        p->codec->thread_count = 1;  // each decoder has its own queue; many clips decode at once
        // Tells the decoder the unit of the packet timestamps, which it cannot learn from the
        // packets.
        p->codec->pkt_timebase = t.timeBase;
        if (avcodec_open2(p->codec, t.codec, nullptr) < 0)
            return std::unexpected(DecoderError{DecoderError::Kind::cannotAddOutput, name});
    }
    if (from && *from > 0) {
        // The start is rounded to 1/60000 s, and `from` is set to the rounded value so that range
        // test and seek agree. For 1.001 s this gives 60060, or 1001 in a time base of 1/1000,
        // before the stream's start time is added.
        std::int64_t start = std::llround(*from * 60000.0);
        p->rangeStart = start;
        p->from = static_cast<double>(start) / 60000.0;
        std::int64_t ts = av_rescale_q(start, AVRational{1, 60000}, t.timeBase) + t.startTime;
        // To the key frame at or before the start; pictures before it are decoded and skipped.
        if (av_seek_frame(p->format.get(), t.streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            // If that seek fails, reading starts at the beginning of the stream; `inRange` still
            // drops everything before `from`, only with more to read.
            if (int rc = av_seek_frame(p->format.get(), t.streamIndex, t.startTime, AVSEEK_FLAG_BACKWARD); rc < 0)
                return std::unexpected(DecoderError{DecoderError::Kind::startFailed, name + " " + avError(rc)});
        }
    }
    p->status = ReaderStatus::reading;
    return std::make_unique<ClipReader>(std::move(p));
}

// Counts by reading every stored packet without decoding, so it works even when no decoder is
// available.
std::expected<int, DecoderError> ClipDecoder::countSamples(const fs::path& url) {
    auto reader = openReader(url, false);
    if (!reader) return std::unexpected(reader.error());
    int total = 0;
    while (auto s = (*reader)->copyNextSample()) total += s->numSamples;
    // The loop also stops on a read error, so only `completed` proves that the total is the whole
    // clip.
    if ((*reader)->status() != ReaderStatus::completed)
        return std::unexpected(
            DecoderError{DecoderError::Kind::readFailed, url.filename().string() + " " + (*reader)->errorText()});
    return total;
}

}  // namespace zephrane
