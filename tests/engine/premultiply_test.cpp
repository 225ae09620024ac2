// Premultiplication: the fast kernel against the exact formula on every colour and alpha
// pair, and on rows whose length and padding leave odd tails.
#include "engine/core/premultiply.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zephrane {
namespace {

TEST(Premultiply, matchesTheFormulaForEveryPair) {
    // 256 alphas × 256 colours, one pixel each, colour in all three channels.
    std::vector<std::uint8_t> px(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            std::uint8_t* p = &px[(a * 256 + c) * 4];
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(c);
            p[3] = static_cast<std::uint8_t>(a);
        }
    premultiplyBgra(px.data(), 256, 256, 256 * 4);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const std::uint8_t* p = &px[(a * 256 + c) * 4];
            const int want = (c * a + 127) / 255;
            ASSERT_EQ(p[0], want) << "c " << c << " a " << a;
            ASSERT_EQ(p[1], want);
            ASSERT_EQ(p[2], want);
            ASSERT_EQ(p[3], a);
        }
}

TEST(Premultiply, namedValues) {
    struct Case {
        std::uint8_t in[4];
        std::uint8_t out[4];
    };
    const Case cases[] = {
        {{10, 200, 255, 0}, {0, 0, 0, 0}},          // transparent becomes all zero
        {{10, 200, 255, 255}, {10, 200, 255, 255}},  // opaque keeps its colour
        {{255, 255, 255, 128}, {128, 128, 128, 128}},
    };
    for (const auto& c : cases) {
        std::uint8_t p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        premultiplyBgra(p, 1, 1, 4);
        EXPECT_EQ(std::vector<std::uint8_t>(p, p + 4), std::vector<std::uint8_t>(c.out, c.out + 4));
    }
}

TEST(Premultiply, fastKernelEqualsThePlainLoopOnAnyShape) {
    std::mt19937 rng(7);
    for (int width : {1, 7, 8, 9, 31, 64, 101}) {
        const int height = 5, stride = width * 4 + 12;  // padding past each row stays untouched
        std::vector<std::uint8_t> a(static_cast<std::size_t>(stride) * height);
        for (auto& b : a) b = static_cast<std::uint8_t>(rng());
        auto b = a;
        premultiplyBgra(a.data(), width, height, stride);
        premultiplyBgraPlain(b.data(), width, height, stride);
        ASSERT_EQ(a, b) << "width " << width;
    }
}

TEST(Premultiply, pixelBufferStepLeavesANullBufferAlone) {
    premultiplyPixelBuffer(nullptr);
    platform::PixelBufferPool pool(3, 2);
    auto buf = pool.acquire();
    for (std::size_t i = 0; i < buf->byteSize(); ++i) buf->data()[i] = (i % 4 == 3) ? 128 : 255;
    premultiplyPixelBuffer(buf.get());
    EXPECT_EQ(buf->data()[0], 128);
    EXPECT_EQ(buf->data()[3], 128);
}

}  // namespace
}  // namespace zephrane
