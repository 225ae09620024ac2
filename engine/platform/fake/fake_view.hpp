// A view for tests: it keeps every publication of its tree (with the actions-disabled
// wish of each change) and its display links fire only when the test fires a frame.
#pragma once

#include "engine/platform/transaction.hpp"
#include "engine/platform/view.hpp"

#include <memory>
#include <vector>

namespace zephrane::platform {

class FakeView final : public View, public LayerHost {
public:
    explicit FakeView(Size size = {380, 214}, double scaleFactor = 1, double refreshRate = 60);
    ~FakeView() override;
    FakeView(const FakeView&) = delete;
    FakeView& operator=(const FakeView&) = delete;

    const LayerRef& layer() const override { return layer_; }
    double scaleFactor() const override { return scaleFactor_; }
    std::unique_ptr<DisplayLink> makeDisplayLink(double fps, FrameHandler handler) override;

    // One displayed frame: every valid link whose divisor is due calls back with these times.
    void frame(double target, double display);
    // A frame shown at `display`, the next one due after one refresh interval.
    void frame(double display) { frame(display + 1.0 / refreshRate_, display); }
    // Links made and not yet invalidated.
    int liveLinks() const;
    // 0 makes the refresh rate unknown.
    void setRefreshRate(double rate) { refreshRate_ = rate; }

    // Publications that touched this view's tree, oldest first.
    const std::vector<Commit>& commits() const { return commits_; }
    void clearCommits() { commits_.clear(); }
    // Updates of one layer over all kept publications.
    std::vector<LayerUpdate> updatesOf(const Layer& layer) const;

    void published(const Commit& commit) override;

    struct LinkState;

private:
    LayerRef layer_;
    double scaleFactor_;
    double refreshRate_;
    std::vector<Commit> commits_;
    std::vector<std::shared_ptr<LinkState>> links_;
};

}  // namespace zephrane::platform
