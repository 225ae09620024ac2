// Pooled BGRA pictures: 64-byte aligned rows for the vector kernels, recycled through
// the pool so a decoder reuses a handful of buffers.
#include "engine/platform/pixel_buffer.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace zephrane::platform {

namespace {
// Starts at 1 because 0 marks pictures from makeWithoutSurface(). One counter serves all pools, so
// two pools don't hand out the same id.
std::atomic<std::uint32_t> nextSurfaceId{1};

// Rounds up to a multiple of 64, as std::aligned_alloc wants of its size: 1 gives 64, 64 stays 64,
// 65 gives 128.
std::size_t alignedSize(std::size_t n) { return (n + 63) / 64 * 64; }

constexpr std::size_t kGuardBytes = 64;
constexpr std::uint8_t kGuard = 0xA5;
}  // namespace

PixelBuffer::PixelBuffer(int width, int height, std::uint32_t surfaceId)
    : width_(width), height_(height), bytesPerRow_(strideForWidth(width)), surfaceId_(surfaceId) {
    // A 10 × 10 picture has 400 pixel bytes; slack and guard make 528, rounded up to 576.
    std::size_t bytes = alignedSize(byteSize() + slackBytes + kGuardBytes);
    data_ = static_cast<std::uint8_t*>(std::aligned_alloc(64, bytes));
    if (!data_) throw std::bad_alloc();
    // The rounding tail is guard too: 112 bytes in that 10 × 10 case. Pixels and slack stay
    // uninitialised.
    std::fill(data_ + byteSize() + slackBytes, data_ + bytes, kGuard);
    guardEnd_ = bytes;
}

bool PixelBuffer::guardIntact() const {
    return std::all_of(data_ + byteSize() + slackBytes, data_ + guardEnd_, [](std::uint8_t b) { return b == kGuard; });
}

std::shared_ptr<PixelBuffer> PixelBuffer::makeWithoutSurface(int width, int height) {
    // std::make_shared cannot reach the private constructor. The default deleter frees the picture
    // without involving a pool.
    return std::shared_ptr<PixelBuffer>(new PixelBuffer(std::max(1, width), std::max(1, height), 0));
}

PixelBuffer::~PixelBuffer() { std::free(data_); }

struct PixelBufferPool::Shared {
    std::mutex mutex;
    std::vector<PixelBuffer*> idle;
    int allocated = 0;
    int maxIdle = 0;
    bool closed = false;
};

PixelBufferPool::PixelBufferPool(int width, int height, int maxIdle)
    : width_(width < 1 ? 1 : width), height_(height < 1 ? 1 : height), shared_(std::make_shared<Shared>()) {
    shared_->maxIdle = maxIdle;
}

PixelBufferPool::~PixelBufferPool() {
    std::vector<PixelBuffer*> idle;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->closed = true;
        // Swapped out so the buffers are freed without holding the lock.
        idle.swap(shared_->idle);
    }
    for (auto* b : idle) delete b;
}

PixelBufferRef PixelBufferPool::acquire() {
    PixelBuffer* b = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->idle.empty()) {
            // Takes the buffer returned last.
            b = shared_->idle.back();
            shared_->idle.pop_back();
        } else {
            ++shared_->allocated;
        }
    }
    if (!b) b = new PixelBuffer(width_, height_, nextSurfaceId.fetch_add(1));
    // The deleter holds the pool's state, so a buffer may outlive its pool.
    return PixelBufferRef(b, [shared = shared_](PixelBuffer* p) {
        {
            std::lock_guard lock(shared->mutex);
            // Once the pool is closed nobody would empty the idle list, so late buffers are
            // deleted instead. A maxIdle of 0 keeps none.
            if (!shared->closed && static_cast<int>(shared->idle.size()) < shared->maxIdle) {
                shared->idle.push_back(p);
                return;
            }
            --shared->allocated;
        }
        delete p;
    });
}

int PixelBufferPool::allocated() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->allocated;
}

int PixelBufferPool::idle() const {
    std::lock_guard lock(shared_->mutex);
    return static_cast<int>(shared_->idle.size());
}

}  // namespace zephrane::platform
