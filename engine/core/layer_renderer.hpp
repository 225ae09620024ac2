// Shows a cat's pictures: a sprite renderer hands each picture to a layer of its own
// without copying it, places and mirrors the layer about the picture's anchor, keeps the
// last replaced pictures alive for the compositor, and counts what it showed and faults.
#pragma once

#include "engine/platform/geometry.hpp"
#include "engine/platform/layer.hpp"
#include "engine/platform/pixel_buffer.hpp"

#include <optional>
#include <vector>

namespace zephrane {

// One picture and where to put it, in the host layer's points.
struct SpriteFrame {
    platform::PixelBufferRef pixelBuffer;
    double anchorX = 0;          // x of the anchor
    double topY = 0;             // y of the picture's top edge
    platform::Size size;         // size on screen
    double anchorInPicture = 0;  // x of the anchor from the picture's left edge
    bool mirrored = false;       // flipped horizontally about the anchor
    double pixelsPerPoint = 0;   // 0: unknown, the renderer's own is used
};

class SpriteRenderer {
public:
    virtual ~SpriteRenderer() = default;
    // Puts the renderer's drawing under the host layer.
    virtual void attach(const platform::LayerRef& host) = 0;
    virtual void present(const SpriteFrame& frame) = 0;
    // Shows nothing until the next present().
    virtual void clear() = 0;
    virtual int presented() const = 0;
    virtual int faults() const = 0;
};

class LayerRenderer final : public SpriteRenderer {
public:
    static constexpr int retireDepth = 3;

    explicit LayerRenderer(double pxPerPt, std::optional<int> expectedPixelWidth = std::nullopt);
    ~LayerRenderer() override;

    const platform::LayerRef& layer() const { return layer_; }
    void attach(const platform::LayerRef& host) override;
    void present(const SpriteFrame& frame) override;
    void clear() override;
    int presented() const override { return presented_; }
    int faults() const override { return faults_; }
    // Animates the layer's opacity to `to` over `seconds`, starting from the opacity now
    // on screen and replacing a fade still running.
    void fade(float to, double seconds);

    const platform::PixelBufferRef& shown() const { return shown_; }
    // Replaced pictures still kept, oldest first.
    const std::vector<platform::PixelBufferRef>& retired() const { return retired_; }

private:
    platform::LayerRef layer_;
    int presented_ = 0;
    int faults_ = 0;
    platform::PixelBufferRef shown_;
    std::vector<platform::PixelBufferRef> retired_;
    std::optional<int> expectedPixelWidth_;
    double pxPerPt_;
};

}  // namespace zephrane
