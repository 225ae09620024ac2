// The layer tree the engine draws on: each layer has its contents (a pool picture drawn
// scaled to its bounds), a place in its superlayer and its sublayers. Changes are gathered
// by the current transaction and published to the views that show the tree.
#pragma once

#include "engine/platform/geometry.hpp"
#include "engine/platform/pixel_buffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zephrane::platform {

class Layer;
using LayerRef = std::shared_ptr<Layer>;

// An explicit opacity animation: from `from` at `begin` to `to` after `duration` seconds
// of media time, eased out along the cubic Bezier (0, 0)-(0.58, 1).
struct OpacityFade {
    float from = 1;
    float to = 1;
    double begin = 0;
    double duration = 0;
};

// What changed on a layer since its last publication (bits of Layer::changes()).
enum LayerChange : std::uint32_t {
    contentsChanged = 1u << 0,
    geometryChanged = 1u << 1,    // bounds, position, anchor point, scale, z position
    appearanceChanged = 1u << 2,  // opacity, background colour, masks to bounds, contents scale
    treeChanged = 1u << 3,        // added to or removed from a superlayer, sublayers reordered
    fadeChanged = 1u << 4,
};

class Layer : public std::enable_shared_from_this<Layer> {
public:
    static LayerRef make();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    const PixelBufferRef& contents() const { return contents_; }
    void setContents(PixelBufferRef contents);
    // The layer's own coordinate space; sublayers are placed in it.
    Rect bounds() const { return bounds_; }
    void setBounds(Rect bounds);
    // Where the anchor point lies in the superlayer's coordinates.
    Point position() const { return position_; }
    void setPosition(Point position);
    // Unit coordinates of the bounds: (0, 0) bottom left, (1, 1) top right; (0.5, 0.5) at first.
    Point anchorPoint() const { return anchorPoint_; }
    void setAnchorPoint(Point anchor);
    // Affine scale about the anchor point; (-1, 1) mirrors horizontally.
    Point scale() const { return scale_; }
    void setScale(Point scale);
    // Model opacity; on screen a running fade may show another value (presentationOpacity).
    float opacity() const { return opacity_; }
    void setOpacity(float opacity);
    // Siblings draw by z position, then in insertion order.
    double zPosition() const { return zPosition_; }
    void setZPosition(double z);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool masks);
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double scale);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);

    Layer* superlayer() const { return superlayer_; }
    const std::vector<LayerRef>& sublayers() const { return sublayers_; }
    // Appends the layer, taking it out of its old superlayer first.
    void addSublayer(const LayerRef& layer);
    void removeFromSuperlayer();
    // The topmost layer above this one (itself without a superlayer).
    const Layer& root() const;

    // Nothing animates implicitly here; a caller's wish that these keys never do is kept
    // so that it can be checked.
    void disableActions(std::initializer_list<std::string_view> keys);
    bool actionsDisabled(std::string_view key) const;

    // Adds the fade, replacing one still running.
    void addFade(const OpacityFade& fade);
    void removeFade();
    const std::optional<OpacityFade>& fade() const { return fade_; }
    // The opacity on screen at a media time: the fade's value while it runs, else the model's.
    float presentationOpacity(double mediaTime) const;
    // True while the fade has not reached its end at that media time.
    bool isFading(double mediaTime) const;

    // Changes not yet published (LayerChange bits); cleared by the publication.
    std::uint32_t changes() const { return changes_; }

private:
    friend class Transaction;
    Layer() = default;
    void changed(std::uint32_t what);

    PixelBufferRef contents_;
    Rect bounds_;
    Point position_;
    Point anchorPoint_{0.5, 0.5};
    Point scale_{1, 1};
    float opacity_ = 1;
    double zPosition_ = 0;
    bool masksToBounds_ = false;
    double contentsScale_ = 1;
    std::optional<Color> backgroundColor_;
    Layer* superlayer_ = nullptr;
    std::vector<LayerRef> sublayers_;
    std::set<std::string, std::less<>> disabledActions_;
    std::optional<OpacityFade> fade_;
    std::uint32_t changes_ = 0;
    int pendingSlot_ = -1;  // index in the open publication while changes_ is not 0
};

// The eased progress (0 to 1) of a fade at linear progress x (clamped to 0 to 1).
double easeOut(double x);

}  // namespace zephrane::platform
