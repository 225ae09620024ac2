// The layer renderer: each picture becomes its layer's contents as is, the geometry is
// written only where it changed, and replaced pictures stay referenced a few frames
// longer so the compositor never draws from a buffer the decoder has reused.
#include "engine/core/layer_renderer.hpp"

#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

#include <cmath>

namespace zephrane {

using platform::Point;
using platform::Rect;
using platform::TransactionScope;

LayerRenderer::LayerRenderer(double pxPerPt, std::optional<int> expectedPixelWidth)
    : layer_(platform::Layer::make()), expectedPixelWidth_(expectedPixelWidth), pxPerPt_(pxPerPt) {
    // Nothing animates implicitly in our tree; the wish is kept for those who check it.
    layer_->disableActions({"contents", "position", "bounds", "transform", "anchorPoint"});
    retired_.reserve(retireDepth + 1);
}

LayerRenderer::~LayerRenderer() = default;

void LayerRenderer::attach(const platform::LayerRef& host) {
    if (host) host->addSublayer(layer_);
}

void LayerRenderer::present(const SpriteFrame& frame) {
    const auto& buffer = frame.pixelBuffer;
    if (!buffer || buffer->surfaceId() == 0) {
        ++faults_;
        return;
    }
    const double p = frame.pixelsPerPoint > 0 ? frame.pixelsPerPoint : pxPerPt_;
    if (frame.pixelsPerPoint > 0) {
        if (std::fabs(buffer->width() - frame.size.width * p) > 0.5) ++faults_;
    } else if (expectedPixelWidth_ && *expectedPixelWidth_ != buffer->width()) {
        ++faults_;
    }
    if (std::fabs(buffer->height() - frame.size.height * p) > 0.5) ++faults_;

    {
        TransactionScope transaction;
        layer_->setContents(buffer);
        if (layer_->bounds().size != frame.size) layer_->setBounds(Rect{{0, 0}, frame.size});
        // A zero-width picture has no anchor column; its left edge stands in.
        const double ax = frame.size.width != 0 ? frame.anchorInPicture / frame.size.width : 0;
        if (layer_->anchorPoint() != Point{ax, 1}) layer_->setAnchorPoint({ax, 1});
        layer_->setPosition({frame.anchorX, frame.topY});
        layer_->setScale(frame.mirrored ? Point{-1, 1} : Point{1, 1});
    }

    if (shown_) {
        retired_.push_back(std::move(shown_));
        if (retired_.size() > static_cast<std::size_t>(retireDepth)) retired_.erase(retired_.begin());
    }
    shown_ = buffer;
    ++presented_;
}

void LayerRenderer::clear() {
    {
        TransactionScope transaction;
        layer_->setContents(nullptr);
    }
    shown_.reset();
    retired_.clear();
}

void LayerRenderer::fade(float to, double seconds) {
    TransactionScope transaction;
    const double now = platform::mediaTime();
    const float from = layer_->presentationOpacity(now);
    layer_->setOpacity(to);
    // A fade of no length (or none that can be timed) is a plain change.
    if (seconds > 0 && std::isfinite(seconds)) {
        layer_->addFade({from, to, now, seconds});
    } else {
        layer_->removeFade();
    }
}

}  // namespace zephrane
