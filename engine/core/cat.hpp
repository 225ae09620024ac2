// A cat: one animated character. It owns a decoder per clip it may show, carries its own
// media clock, takes the due picture on every tick of the frame clock, switches clips at the
// right picture, places itself along the clip's root curve and draws through its renderer.
#pragma once

#include "engine/core/clip_decoder.hpp"
#include "engine/core/engine_log.hpp"
#include "engine/core/extents.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/core/sprite_sheet.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zephrane {

// A closed range of host points, lower never above upper.
struct HostRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const HostRange&, const HostRange&) = default;
};

// A rectangle of host points as an x range and a y range.
struct HostRect {
    HostRange x;
    HostRange y;
};

struct ClipFailed {
    std::string cat;
    std::string clip;
};
struct ClipEnded {
    std::string cat;
    std::string clip;
};
// What a cat reports from a tick: a switch carried out, a failing decoder, a clip played out.
using CatEvent = std::variant<SwitchRecord, ClipFailed, ClipEnded>;

struct FreezePoint {
    std::string clip;
    int frame = 0;
    int skip = 0;  // showings of the frame to let pass first
};

struct Placement {
    double x = 0;
    double facing = 1;
};

class Cat {
public:
    struct Playback {
        ClipInfo clip;
        std::shared_ptr<ClipDecoder> decoder;
        std::string key;
        double originX = 0;
        long long startV = 0;
        std::optional<long long> lastV;
        int lastPass = 0;
        double lastPTS = 0;
        double ptsOrigin = 0;  // clock time minus picture time
        double lastDue = 0;
        double lastDuration = 0;
    };
    struct Pending {
        ClipInfo clip;
        std::shared_ptr<ClipDecoder> decoder;
        std::string key;
        long long triggerV = 0;
        int startFrame = 0;
        int waitTicks = 0;
        double notBefore = 0;  // 0 or less: no limit
    };

    static constexpr double dueTolerance = 0.002;
    static constexpr int armCount = 6;
    static constexpr int maxFeetNotes = 12;

    Cat(std::string name, SpriteSheet sheet, std::shared_ptr<SpriteRenderer> renderer, double groundY,
        double aheadSeconds);
    Cat(const Cat&) = delete;
    Cat& operator=(const Cat&) = delete;

    // Playback and switching.
    void play(const std::string& clip, int startFrame, double x, double facing);
    bool queue(const std::string& clip, long long atVirtualFrame, int startFrame, double notBefore);
    bool cancelQueued();
    std::optional<Placement> handOver(const ClipInfo& to, long long atVirtualFrame) const;
    void parkIdleDecoders();
    void stop();
    void translate(double by);
    void reanchorAtNextPicture(double x, double facing);
    void freeze();
    void unfreeze();
    void spreadHolds(int held, int over);

    // The rules of the advance as numbers: the glide the decoder's fill asks for, one glide
    // step towards it, and how far a late clock is pulled back (seconds, whole pictures).
    static double glideTarget(std::optional<double> aheadFill);
    static double glideStep(double glide, double target);
    static double slip(double clock, double due, double duration);

    // One tick of the frame clock; none when nothing plays or the cat is frozen.
    std::optional<TickRecord> advanceTick(int tick, std::vector<CatEvent>& events, double ts, double dt,
                                          double nominal);

    // Geometry, pure queries (host points, y upwards).
    double k(const ClipInfo& clip) const;
    double rowY(const ClipInfo& clip, float row) const;
    double hostX(double pictureColumn, const ClipInfo& clip, double x, double facing) const;
    double standX(double forPictureColumn, const ClipInfo& clip, double at, double facing) const;
    std::optional<HostRange> hostRange(float first, float last, const ClipInfo& clip, double x, double facing) const;
    struct Ranges {
        std::optional<HostRange> feet;
        std::optional<HostRange> body;
    };
    std::optional<Ranges> ranges(const ClipInfo& clip, int frame, double x, double facing) const;
    std::optional<HostRect> headRect(const ClipInfo& clip, int frame, double x, double facing) const;
    double covers(const ClipInfo& clip, int frame, double x, double facing, const HostRect& rect) const;
    bool hits(double px, double py) const { return near(px, py, 1); }
    bool near(double px, double py, double margin) const;
    double coversFaceOf(const Cat& other) const;

    // State read by the frame clock, the choreography and the host.
    int holdsLeft() const { return holdBudget_; }
    int holdEvery() const { return holdEvery_; }
    std::optional<std::string> currentClip() const;
    std::optional<ClipInfo> currentClipInfo() const;
    std::optional<long long> currentV() const;
    std::optional<long long> currentOrStartV() const;
    bool hasPending() const { return pending_.has_value(); }
    bool decodersCaughtUp() const;
    bool holdingLastPicture() const;
    std::map<std::string, DecoderStats> decoderStats() const;
    const std::map<std::string, std::shared_ptr<ClipDecoder>>& decoders() const { return decoders_; }

    const std::string& name() const { return name_; }
    const SpriteSheet& sheet() const { return sheet_; }
    const std::shared_ptr<SpriteRenderer>& renderer() const { return renderer_; }
    double x() const { return x_; }
    double facing() const { return facing_; }
    double mediaClock() const { return clock_; }
    double aheadSeconds() const { return aheadSeconds_; }
    bool frozen() const { return frozen_; }
    int frozenAtTick() const { return frozenAtTick_; }
    int feetCheckedFrames() const { return feetCheckedFrames_; }
    int feetOutsideFrames() const { return feetOutsideFrames_; }
    double feetOverMaxPt() const { return feetOverMaxPt_; }
    const std::optional<HostRange>& shownFeet() const { return shownFeet_; }
    const std::optional<HostRange>& shownBody() const { return shownBody_; }
    const std::optional<HostRange>& shownHead() const { return shownHead_; }
    const std::optional<ClipInfo>& shownClip() const { return shownClip_; }
    int shownFrame() const { return shownFrame_; }
    double shownX() const { return shownX_; }
    double shownFacing() const { return shownFacing_; }
    int newFrames() const { return newFrames_; }
    int lateFrames() const { return lateFrames_; }
    int repeatedTicks() const { return repeatedTicks_; }
    int maxRepeatRun() const { return maxRepeatRun_; }
    double slipMsTotal() const { return slipMsTotal_; }
    int sequenceErrors() const { return sequenceErrors_; }
    int switches() const { return switches_; }
    double glide() const { return glide_; }
    int glideTicks() const { return glideTicks_; }

    // Fields the host and the choreography set.
    double groundY = 0;
    double scale = 1.0;
    std::map<std::string, ExtentsTable> extents;
    std::optional<HostRange> feetLimits;
    double rate = 1.0;
    std::vector<std::string> feetOutsideNotes;
    bool gateOff = false;
    std::optional<FreezePoint> freezeOn;
    bool listed = true;
    std::function<bool()> release;

private:
    std::shared_ptr<ClipDecoder> decoder(const std::string& clip, const std::string& key);
    const ExtentsRow* rowFor(const ClipInfo& clip, int frame) const;
    HostRange span(double a, double b, const ClipInfo& clip, double x, double facing) const;
    double bandOverlap(const ClipInfo& clip, int frame, double x, double facing, const HostRect& rect) const;
    // Where the clip at virtual frame v puts its mirror column, after any turn it makes.
    Placement continuation(const Playback& from, long long v, const ClipInfo& to) const;
    void showPicture(const platform::PixelBufferRef& buffer, const ClipInfo& clip, int index);
    TickRecord record(int tick, double ts, double dt, bool isNew, bool late, bool repeated, double slipMs,
                      double lagMs, bool plainGlide) const;

    std::string name_;
    SpriteSheet sheet_;
    std::shared_ptr<SpriteRenderer> renderer_;
    double aheadSeconds_;
    bool endReported_ = false;
    int feetCheckedFrames_ = 0;
    int feetOutsideFrames_ = 0;
    double feetOverMaxPt_ = 0;
    std::optional<HostRange> shownFeet_;
    std::optional<HostRange> shownBody_;
    std::optional<HostRange> shownHead_;
    std::optional<ClipInfo> shownClip_;
    int shownFrame_ = 0;
    double shownX_ = 0;
    double shownFacing_ = 1;
    double x_ = 0;
    double facing_ = 1;
    std::optional<Playback> current_;
    std::optional<Pending> pending_;
    std::optional<Placement> reanchor_;
    std::map<std::string, std::shared_ptr<ClipDecoder>> decoders_;
    double clock_ = 0;
    int newFrames_ = 0;
    int lateFrames_ = 0;
    int repeatedTicks_ = 0;
    int maxRepeatRun_ = 0;
    int repeatRun_ = 0;
    double slipMsTotal_ = 0;
    int sequenceErrors_ = 0;
    int switches_ = 0;
    double glide_ = 1.0;
    int glideTicks_ = 0;
    double advance_ = 0;
    bool frozen_ = false;
    int frozenAtTick_ = -1;
    int holdBudget_ = 0;
    int holdEvery_ = 0;
    int holdCounter_ = 0;
};

}  // namespace zephrane
