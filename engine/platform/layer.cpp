// The layer model: property setters note what changed in the current transaction, and the
// tree keeps each layer's superlayer as a plain pointer (its superlayer owns it).
#include "engine/platform/layer.hpp"

#include "engine/platform/transaction.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane::platform {

// The constructor is private, so std::make_shared cannot be used here. Starting under a shared
// pointer is what lets shared_from_this work on a layer later.
LayerRef Layer::make() { return LayerRef(new Layer()); }

// Sublayers held elsewhere outlive this layer; without the reset their plain superlayer pointer
// would dangle and root() would follow it.
Layer::~Layer() {
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
}

void Layer::changed(std::uint32_t what) { Transaction::record(*this, what); }

void Layer::setContents(PixelBufferRef contents) {
    // Like the other setters, an equal value returns before anything is recorded, so repeated sets
    // cause no publication work.
    if (contents == contents_) return;
    contents_ = std::move(contents);
    changed(contentsChanged);
}

void Layer::setBounds(Rect bounds) {
    if (bounds == bounds_) return;
    bounds_ = bounds;
    changed(geometryChanged);
}

void Layer::setPosition(Point position) {
    if (position == position_) return;
    position_ = position;
    changed(geometryChanged);
}

void Layer::setAnchorPoint(Point anchor) {
    if (anchor == anchorPoint_) return;
    anchorPoint_ = anchor;
    changed(geometryChanged);
}

void Layer::setScale(Point scale) {
    if (scale == scale_) return;
    scale_ = scale;
    changed(geometryChanged);
}

void Layer::setOpacity(float opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    changed(appearanceChanged);
}

void Layer::setZPosition(double z) {
    if (z == zPosition_) return;
    zPosition_ = z;
    changed(geometryChanged);
}

void Layer::setMasksToBounds(bool masks) {
    if (masks == masksToBounds_) return;
    masksToBounds_ = masks;
    changed(appearanceChanged);
}

void Layer::setContentsScale(double scale) {
    if (scale == contentsScale_) return;
    contentsScale_ = scale;
    changed(appearanceChanged);
}

void Layer::setBackgroundColor(std::optional<Color> color) {
    if (color == backgroundColor_) return;
    backgroundColor_ = color;
    changed(appearanceChanged);
}

void Layer::addSublayer(const LayerRef& layer) {
    if (!layer) return;
    // A layer cannot hold itself or one of its ancestors: the tree would become a loop.
    for (const Layer* a = this; a; a = a->superlayer_) {
        if (a == layer.get()) return;
    }
    // The argument may refer to the very element of the old superlayer's list that the removal
    // erases, so a copy is used from here on. Adding a present sublayer again moves it to the end:
    // A, B, C becomes B, C, A.
    LayerRef keep = layer;
    if (layer->superlayer_) layer->removeFromSuperlayer();
    sublayers_.push_back(keep);
    keep->superlayer_ = this;
    keep->changed(treeChanged);
}

void Layer::removeFromSuperlayer() {
    if (!superlayer_) return;
    // Noted first: the open publication then keeps the layer alive.
    changed(treeChanged);
    auto& siblings = superlayer_->sublayers_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const LayerRef& l) { return l.get() == this; });
    superlayer_ = nullptr;
    if (it != siblings.end()) siblings.erase(it);
}

const Layer& Layer::root() const {
    const Layer* l = this;
    while (l->superlayer_) l = l->superlayer_;
    return *l;
}

void Layer::disableActions(std::initializer_list<std::string_view> keys) {
    // Each key is copied into an owned string, so the caller's views need not outlive the call.
    for (auto k : keys) disabledActions_.emplace(k);
}

bool Layer::actionsDisabled(std::string_view key) const { return disabledActions_.contains(key); }

void Layer::addFade(const OpacityFade& fade) {
    // There is no equality check here: an identical fade is recorded again.
    fade_ = fade;
    changed(fadeChanged);
}

void Layer::removeFade() {
    if (!fade_) return;
    fade_.reset();
    changed(fadeChanged);
}

float Layer::presentationOpacity(double mediaTime) const {
    // Once the fade ends the model opacity shows, not the fade's end value, so the two must agree
    // to avoid a jump. From 0 to 1, begin 10, duration 2: time 9 gives 0, time 11 about 0.68, time
    // 12 opacity_.
    if (!fade_ || !isFading(mediaTime)) return opacity_;
    const auto& f = *fade_;
    if (mediaTime <= f.begin) return f.from;
    const double eased = easeOut((mediaTime - f.begin) / f.duration);
    return static_cast<float>(f.from + (f.to - f.from) * eased);
}

bool Layer::isFading(double mediaTime) const {
    // Also true before the fade begins. Requiring a positive duration keeps presentationOpacity
    // from dividing by zero.
    return fade_ && fade_->duration > 0 && mediaTime < fade_->begin + fade_->duration;
}

double easeOut(double x) {
    // The negated test also sends NaN to 0.
    if (!(x > 0)) return 0;
    if (x >= 1) return 1;
    // Bezier (0,0) (0,0) (0.58,1) (1,1): find t with bx(t) = x, then by(t).
    auto bx = [](double t) { return 3 * (1 - t) * t * t * 0.58 + t * t * t; };
    auto by = [](double t) { return 3 * (1 - t) * t * t + t * t * t; };
    // The root stays between lo and hi because bx rises over 0 to 1.
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 60; ++i) {
        const double v = bx(t) - x;
        if (std::fabs(v) < 1e-9) break;
        if (v > 0) hi = t; else lo = t;
        const double d = 3 * 0.58 * (2 * t - 3 * t * t) + 3 * t * t;
        // A Newton step, replaced by bisection where the slope is nearly flat (close to t = 0) or
        // the step would leave the bracket.
        const double next = d > 1e-6 ? t - v / d : (lo + hi) / 2;
        t = (next > lo && next < hi) ? next : (lo + hi) / 2;
    }
    return by(t);
}

}  // namespace zephrane::platform
