// Decodes one clip ahead of time into a short queue of ready pictures on a decode queue
// of its own; a looping clip's next pass is opened and started on a seam queue while the
// current pass plays, so the loop has no gap. The main thread only takes pictures.
#pragma once

#include "engine/core/clip_reader.hpp"
#include "engine/core/sprite_sheet.hpp"
#include "engine/platform/pixel_buffer.hpp"
#include "engine/platform/platform.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zephrane {

struct DecodedFrame {
    platform::PixelBufferRef pixelBuffer;  // BGRA, alpha premultiplied
    double pts = 0;                        // seconds within the clip
    double duration = 0;                   // seconds
    int index = 0;                         // frame number within the clip, from 0
    int pass = 0;                          // loop pass, 0 for the pass the arming started
};

// Counters of one decoder; times in milliseconds.
struct DecoderStats {
    int arms = 0;
    std::vector<double> armMs;
    int opens = 0;
    std::vector<double> openMs;
    std::vector<double> firstFrameMs;
    int framesDecoded = 0;
    double decodeMsSum = 0;
    double decodeMsMax = 0;
    int decodesOver50Ms = 0;
    int decodesOver100Ms = 0;
    int premultiplied = 0;
    double premultiplyMsSum = 0;
    double premultiplyMsMax = 0;
    std::set<std::uint32_t> surfaceIDs;
    int passesCompleted = 0;
    int declaredFrames = 0;
    std::optional<int> actualFrames;
    int frameCountMismatches = 0;
    int ptsIndexMismatches = 0;
    int emptyPops = 0;
    int minDepthAfterPop = std::numeric_limits<int>::max();
    int seamWaits = 0;
    double seamWaitMsMax = 0;
    int avCalls = 0;
    std::vector<std::string> errors;
};

class ClipDecoder : public std::enable_shared_from_this<ClipDecoder> {
public:
    enum class Phase { idle, arming, ready, failed };
    static std::string_view phaseName(Phase phase);

    // Opens nothing yet. `label` only names the queues. Queued work keeps the decoder
    // alive until it has run.
    static std::shared_ptr<ClipDecoder> make(const ClipInfo& clip, const std::string& label, double aheadSeconds,
                                             int armCount);
    ~ClipDecoder();
    ClipDecoder(const ClipDecoder&) = delete;
    ClipDecoder& operator=(const ClipDecoder&) = delete;

    // Starts decoding at startFrame in a new generation (negative counts as 0).
    void arm(int startFrame);
    // Stops decoding and lets go of every reader and picture; the counters stay.
    void park();
    std::optional<DecodedFrame> pop();
    struct Peek {
        double pts;
        int index;
        int pass;
    };
    std::optional<Peek> peek() const;

    bool isArmed() const;
    bool isWarm() const;
    bool isExhausted() const;
    bool hasFailed() const;
    int depth() const;
    std::optional<double> aheadFill() const;
    struct ArmTimes {
        double requested;
        std::optional<double> armed;
    };
    ArmTimes armTimes() const;
    DecoderStats snapshot() const;

    const std::filesystem::path& url() const { return url_; }
    const std::string& clipName() const { return clipName_; }
    int declaredFrames() const { return declaredFrames_; }
    double fps() const { return fps_; }
    bool loop() const { return loop_; }
    bool premultiplyAtDecode() const { return premultiplyAtDecode_; }
    int capacity() const { return capacity_; }
    int armCount() const { return armCount_; }

    // The clip reader. `from` (seconds) > 0 starts the reading range there, exact to the
    // picture: the reader seeks to the key frame before it and decodes forward.
    static std::expected<std::unique_ptr<ClipReader>, DecoderError> openReader(const std::filesystem::path& url,
                                                                               bool decoded,
                                                                               std::optional<double> from = {});
    static std::expected<int, DecoderError> countSamples(const std::filesystem::path& url);
    // Key of a file version in the cache of probed tracks: path, size, modification time.
    static std::string trackCacheKey(const std::filesystem::path& url);
    static std::size_t trackCacheSize();

private:
    struct Spare {
        std::unique_ptr<ClipReader> reader;
        std::vector<DecodedFrame> frames;
        int generation = 0;
    };

    ClipDecoder(const ClipInfo& clip, const std::string& label, double aheadSeconds, int armCount);
    double now() const { return platform_.mediaTime(); }
    void beginArm(int generation, int startFrame);
    void fill(int generation);
    void markArmed();
    std::optional<DecodedFrame> decodeNext(int generation);
    DecodedFrame convert(ClipSample& sample, int index, int pass, bool first, double decodeMs);
    void scheduleSeam(int generation);
    void prepareSeam(int generation, int armCount, int pass);
    void fail(const std::string& text, int generation);
    void closeReader();
    void releaseReaders();

    platform::Platform& platform_;
    const std::filesystem::path url_;
    const std::string clipName_;
    const int declaredFrames_;
    const double fps_;
    const bool loop_;
    const bool premultiplyAtDecode_;
    const int capacity_;
    const int armCount_;
    std::shared_ptr<platform::SerialQueue> queue_;
    std::shared_ptr<platform::SerialQueue> seamQueue_;
    std::unique_ptr<platform::Group> seamGroup_;

    mutable std::mutex lock_;
    std::vector<DecodedFrame> ready_;
    int generation_ = 0;
    Phase phase_ = Phase::idle;
    bool ended_ = false;
    bool fillScheduled_ = false;
    double armRequestedAt_ = 0;
    std::optional<double> armedAtTime_;
    std::optional<Spare> spare_;
    DecoderStats stats_;

    // Decode queue only.
    std::unique_ptr<ClipReader> reader_;
    int nextIndex_ = 0;
    bool indexFromPTS_ = false;
    int pass_ = 0;
    int discardBelow_ = 0;
    std::deque<DecodedFrame> seamFrames_;
};

}  // namespace zephrane
