// Decoding into pool pictures at widths where the scaler stores past the last row: the
// overrun must stay inside each picture's slack and leave its guard bytes untouched.
#include "engine/core/clip_decoder.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>

namespace zephrane {
namespace {

TEST(PoolSlack, decodingNeverTouchesTheGuardBytes) {
    testclips::TempDir dir;
    for (int width : {120, 200, 64, 34}) {
        const auto clip = dir / ("w" + std::to_string(width) + "." + testclips::clipExtension());
        testclips::ClipRequest r;
        r.width = width;
        r.height = 30;
        r.frames = 4;
        auto made = testclips::makeClip(clip, r);
        ASSERT_TRUE(made) << made.error();
        auto reader = ClipDecoder::openReader(clip, true);
        ASSERT_TRUE(reader) << reader.error().description();
        int n = 0;
        while (auto s = (*reader)->copyNextSample()) {
            ASSERT_TRUE(s->imageBuffer);
            EXPECT_EQ(s->imageBuffer->width(), width);
            EXPECT_TRUE(s->imageBuffer->guardIntact()) << "width " << width << " frame " << n;
            ++n;
        }
        EXPECT_EQ(n, 4) << width;
    }
}

TEST(PoolSlack, theGuardNoticesAnOverrun) {
    platform::PixelBufferPool pool(120, 2);
    auto b = pool.acquire();
    b->data()[b->byteSize() + platform::PixelBuffer::slackBytes - 1] = 0;  // inside the slack
    EXPECT_TRUE(b->guardIntact());
    b->data()[b->byteSize() + platform::PixelBuffer::slackBytes] ^= 0xFF;
    EXPECT_FALSE(b->guardIntact());
}

}  // namespace
}  // namespace zephrane
