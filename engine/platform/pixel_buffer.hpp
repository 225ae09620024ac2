// Pooled BGRA pictures (premultiplied alpha once they leave the decoder). Bytes are B, G,
// R, A per pixel, rows of width × 4 bytes: a cairo ARGB32 image surface can wrap them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zephrane::platform {

class PixelBufferPool;

class PixelBuffer {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    int bytesPerRow() const { return bytesPerRow_; }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t byteSize() const { return static_cast<std::size_t>(bytesPerRow_) * height_; }
    // Identifies the memory behind the picture; a recycled buffer keeps its id.
    std::uint32_t surfaceId() const { return surfaceId_; }

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    // Row length cairo expects for ARGB32 at this width.
    static int strideForWidth(int width) { return width * 4; }

    // Writable bytes past the last row: the scaler stores whole vectors and may run up to
    // 32 bytes over the end of the picture.
    static constexpr std::size_t slackBytes = 64;
    // False when something wrote beyond the slack (guard bytes follow it).
    bool guardIntact() const;
    // A picture of no pool with surfaceId() 0: a picture without shared memory behind it.
    static std::shared_ptr<PixelBuffer> makeWithoutSurface(int width, int height);

private:
    friend class PixelBufferPool;
    PixelBuffer(int width, int height, std::uint32_t surfaceId);
    int width_;
    int height_;
    int bytesPerRow_;
    std::uint32_t surfaceId_;
    std::uint8_t* data_;
    std::size_t guardEnd_ = 0;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// Hands out buffers of one size; a buffer comes back to the pool when its last reference
// goes. The pool may be destroyed while buffers are still out.
class PixelBufferPool {
public:
    // At most maxIdle released buffers are kept for reuse.
    PixelBufferPool(int width, int height, int maxIdle = 16);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    // A buffer of the pool's size; its contents are whatever it held before.
    PixelBufferRef acquire();
    // Buffers allocated so far (in use and idle).
    int allocated() const;
    int idle() const;

private:
    struct Shared;
    int width_;
    int height_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace zephrane::platform
