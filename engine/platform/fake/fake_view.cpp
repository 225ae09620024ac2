// The test view: publications of its own tree are kept whole, and its links count the
// frames the test fires and call back on every n-th one.
#include "engine/platform/fake/fake_view.hpp"

#include <algorithm>

namespace zephrane::platform {

struct FakeView::LinkState {
    FrameHandler handler;
    double fps = 0;
    long long frames = 0;
    bool valid = true;
};

namespace {

class FakeDisplayLink final : public DisplayLink {
public:
    FakeDisplayLink(std::shared_ptr<FakeView::LinkState> s, const double* refreshRate)
        : s_(std::move(s)), refreshRate_(refreshRate) {}
    ~FakeDisplayLink() override { invalidate(); }
    void invalidate() override {
        s_->valid = false;
        s_->handler = nullptr;
    }
    bool isValid() const override { return s_->valid; }
    double nominalInterval() const override {
        return *refreshRate_ > 0 ? frameDivisor(*refreshRate_, s_->fps) / *refreshRate_ : 0;
    }

private:
    std::shared_ptr<FakeView::LinkState> s_;
    const double* refreshRate_;  // the view outlives its links in every test
};

}  // namespace

FakeView::FakeView(Size size, double scaleFactor, double refreshRate)
    : layer_(Layer::make()), scaleFactor_(scaleFactor), refreshRate_(refreshRate) {
    layer_->setBounds({{0, 0}, size});
    Transaction::addHost(this);
}

FakeView::~FakeView() {
    Transaction::removeHost(this);
    for (auto& l : links_) {
        l->valid = false;
        l->handler = nullptr;
    }
}

std::unique_ptr<DisplayLink> FakeView::makeDisplayLink(double fps, FrameHandler handler) {
    auto s = std::make_shared<LinkState>();
    s->handler = std::move(handler);
    s->fps = fps;
    links_.push_back(s);
    return std::make_unique<FakeDisplayLink>(std::move(s), &refreshRate_);
}

void FakeView::frame(double target, double display) {
    std::erase_if(links_, [](const auto& l) { return !l->valid; });
    // A callback may make or drop links; it sees this frame's list.
    auto links = links_;
    for (auto& l : links) {
        if (!l->valid) continue;
        const int n = frameDivisor(refreshRate_, l->fps);
        if (l->frames++ % n != 0) continue;
        auto handler = l->handler;
        if (handler) handler(FrameTime{target, display});
    }
}

int FakeView::liveLinks() const {
    return static_cast<int>(std::count_if(links_.begin(), links_.end(), [](const auto& l) { return l->valid; }));
}

void FakeView::published(const Commit& commit) {
    Commit mine;
    for (const auto& u : commit.updates) {
        // A layer just taken out of this tree still belongs to the publication.
        if (&u.layer->root() == layer_.get() || (u.changes & treeChanged)) mine.updates.push_back(u);
    }
    if (!mine.updates.empty()) commits_.push_back(std::move(mine));
}

std::vector<LayerUpdate> FakeView::updatesOf(const Layer& layer) const {
    std::vector<LayerUpdate> out;
    for (const auto& c : commits_) {
        for (const auto& u : c.updates) {
            if (u.layer.get() == &layer) out.push_back(u);
        }
    }
    return out;
}

}  // namespace zephrane::platform
