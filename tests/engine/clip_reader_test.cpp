// The clip reader against real clips made with the ffmpeg tool: order and times of the
// pictures, exact starts inside a clip, the probed-track cache and the error texts.
#include "engine/core/clip_decoder.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace zephrane {
namespace {

namespace fs = std::filesystem;
using testclips::TempDir;

// Thirty pictures at 24 a second make a clip of 1.25 s, with the last picture starting at 29 / 24,
// about 1.208 s. The start times and counts in the tests below follow from these two values.
constexpr int kFrames = 30;
constexpr double kFps = 24;

// One clip is made for the whole suite and shared through static pointers, so a test must not
// change that file; probesEachFileVersionOnce works on a copy for this reason.
class ClipReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Both pointers are set before the clip is made, so TearDownTestSuite can still delete
        // them when the ASSERT below returns early.
        dir_ = new TempDir;
        clip_ = new fs::path(*dir_ / ("numbers." + testclips::clipExtension()));
        testclips::ClipRequest r;
        r.frames = kFrames;
        r.fps = kFps;
        auto made = testclips::makeClip(*clip_, r);
        ASSERT_TRUE(made) << made.error();
    }
    static void TearDownTestSuite() {
        delete clip_;
        delete dir_;
    }
    // Dereferences imageBuffer without a check, so it is only for samples from a reader opened
    // with true; stored samples have none.
    static int numberOf(const ClipSample& s) {
        const auto& b = *s.imageBuffer;
        return testclips::readFrameNumber(b.data(), b.width(), b.height(), b.bytesPerRow());
    }
    // Frame numbers painted in the pictures a reader yields, in order.
    static std::vector<int> readAll(ClipReader& reader) {
        std::vector<int> seen;
        while (auto s = reader.copyNextSample()) {
            // Ties each picture to its time: a pts of 0.25 s gives 0.25 * 24 = 6, which must be
            // the number painted in it. EXPECT is needed because ASSERT cannot be used in a
            // function that returns a value.
            EXPECT_EQ(std::lround(s->pts * kFps), numberOf(*s));
            seen.push_back(numberOf(*s));
        }
        return seen;
    }
    static TempDir* dir_;
    static fs::path* clip_;
};

TempDir* ClipReaderTest::dir_ = nullptr;
fs::path* ClipReaderTest::clip_ = nullptr;

TEST_F(ClipReaderTest, decodesEveryPictureInOrderWithItsTime) {
    auto reader = ClipDecoder::openReader(*clip_, true);
    ASSERT_TRUE(reader) << reader.error().description();
    EXPECT_EQ((*reader)->status(), ReaderStatus::reading);
    int n = 0;
    while (auto s = (*reader)->copyNextSample()) {
        ASSERT_TRUE(s->imageBuffer);
        const auto& b = *s->imageBuffer;
        EXPECT_EQ(b.width(), 64);
        EXPECT_EQ(b.height(), 48);
        // Four bytes a pixel and no padding: a row is exactly 256 bytes.
        EXPECT_EQ(b.bytesPerRow(), 64 * 4);
        EXPECT_EQ(numberOf(*s), n);
        // Pictures are about 41.7 ms apart, so 1 ms allows for rounded timestamps but not for a
        // neighbouring picture's time.
        EXPECT_NEAR(s->pts, n / kFps, 1e-3);
        ++n;
    }
    EXPECT_EQ(n, kFrames);
    EXPECT_EQ((*reader)->status(), ReaderStatus::completed);
    EXPECT_EQ((*reader)->errorText(), "");
}

TEST_F(ClipReaderTest, startsExactlyAtAnyTime) {
    struct Case {
        std::optional<double> from;
        // The start in units of 1/60000 s: 0.25 s is 15000, and 12.5 / 24 s is 31250. It is empty
        // when the start is missing, zero or negative, which all read from the first picture.
        std::optional<std::int64_t> rangeStart;
        int first;  // first picture: the one still showing at `from`
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0},
        {0.0, std::nullopt, 0},
        {-1.0, std::nullopt, 0},
        {0.25, 15000, 6},                       // frame 5 ends at 0.25 s, just before the range
        {(1 - 0.5) / kFps, 1250, 0},            // the decoder's start for frame 1
        {(13 - 0.5) / kFps, 31250, 12},         // past the first key frame interval
        {(29 - 0.5) / kFps, 71250, 28},
    };
    for (const auto& c : cases) {
        auto reader = ClipDecoder::openReader(*clip_, true, c.from);
        ASSERT_TRUE(reader) << reader.error().description();
        EXPECT_EQ((*reader)->rangeStart(), c.rangeStart);
        auto seen = readAll(**reader);
        // Must stop the test here, since front() on an empty vector is undefined.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.front(), c.first) << (c.from ? *c.from : -99);
        // Reading runs on to the clip's end: a start that shows picture 12 must yield 30 - 12 = 18
        // pictures.
        EXPECT_EQ(static_cast<int>(seen.size()), kFrames - c.first);
    }
    // A start after the 1.25 s clip is no error: opening succeeds, the first read yields nothing
    // and the reader ends as completed.
    auto past = ClipDecoder::openReader(*clip_, true, 10.0);
    ASSERT_TRUE(past);
    EXPECT_TRUE(readAll(**past).empty());
    EXPECT_EQ((*past)->status(), ReaderStatus::completed);
}

TEST_F(ClipReaderTest, storedSamplesAreCountedWithoutDecoding) {
    auto reader = ClipDecoder::openReader(*clip_, false);
    ASSERT_TRUE(reader);
    int n = 0;
    while (auto s = (*reader)->copyNextSample()) {
        EXPECT_FALSE(s->imageBuffer);
        EXPECT_FALSE(s->data.empty());
        ++n;
    }
    EXPECT_EQ(n, kFrames);
    // A failed count becomes -1, which shows up as a mismatch instead of throwing.
    EXPECT_EQ(ClipDecoder::countSamples(*clip_).value_or(-1), kFrames);
}

TEST_F(ClipReaderTest, cancelEndsReading) {
    auto reader = ClipDecoder::openReader(*clip_, true);
    ASSERT_TRUE(reader);
    // One picture is read first, so the cancel comes in the middle of the clip with 29 pictures
    // still unread.
    ASSERT_TRUE((*reader)->copyNextSample());
    (*reader)->cancelReading();
    EXPECT_EQ((*reader)->status(), ReaderStatus::cancelled);
    EXPECT_FALSE((*reader)->copyNextSample());
}

TEST_F(ClipReaderTest, probesEachFileVersionOnce) {
    fs::path copy = *dir_ / ("copy." + testclips::clipExtension());
    fs::copy_file(*clip_, copy);
    // The cache outlives a single reader and other tests may have filled it, so only growth from
    // this count is checked.
    const auto before = ClipDecoder::trackCacheSize();
    ASSERT_TRUE(ClipDecoder::openReader(copy, true));
    ASSERT_TRUE(ClipDecoder::openReader(copy, false));
    // Opening for decoding and for stored samples shares one entry, so two opens add one.
    EXPECT_EQ(ClipDecoder::trackCacheSize(), before + 1);
    const auto key = ClipDecoder::trackCacheKey(copy);
    // Only the write time moves, not the content, and that alone must give a new key.
    fs::last_write_time(copy, fs::last_write_time(copy) + std::chrono::seconds(5));
    EXPECT_NE(ClipDecoder::trackCacheKey(copy), key);
    ASSERT_TRUE(ClipDecoder::openReader(copy, true));
    // The entry under the old key stays, so the count is two above the start, not one.
    EXPECT_EQ(ClipDecoder::trackCacheSize(), before + 2);
}

TEST(ClipReaderKey, namesPathSizeAndTime) {
    TempDir dir;
    fs::path f = dir / "a.webm";
    std::ofstream(f) << "12345";
    // Set after the temporary stream above has closed, as writing would change the time again.
    fs::last_write_time(f, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1700000000))));
    EXPECT_EQ(ClipDecoder::trackCacheKey(f), f.string() + "|5|1700000000.0");
    // A missing file still gets a key, with -1 for both size and time.
    EXPECT_EQ(ClipDecoder::trackCacheKey(dir / "none.webm"), (dir / "none.webm").string() + "|-1|-1.0");
}

TEST(ClipReaderErrors, nameTheFileAndTheCause) {
    TempDir dir;
    const std::string ext = testclips::clipExtension();
    std::ofstream(dir / ("notes." + ext)) << "this is not a movie\n";
    ASSERT_TRUE(testclips::makeAudioOnly(dir / "sound.webm"));
    testclips::ClipRequest r;
    ASSERT_TRUE(testclips::makeClip(dir / ("whole." + ext), r));
    {
        std::ifstream in(dir / ("whole." + ext), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The first 40 bytes keep the clip's real beginning but cut off the rest, so this file
        // fails with an end-of-file cause where the text file fails as invalid data.
        std::ofstream(dir / ("head." + ext), std::ios::binary) << bytes.substr(0, 40);
    }
    struct Case {
        std::string file;
        std::string description;
    };
    // The text holds the file name without its directory, then a space and the cause. The
    // sound-only file opens without a system error, so its cause is empty and the trailing space
    // remains.
    const Case cases[] = {
        {"missing." + ext, "no video track: missing." + ext + " No such file or directory"},
        {"notes." + ext, "no video track: notes." + ext + " Invalid data found when processing input"},
        {"sound.webm", "no video track: sound.webm "},
        {"head." + ext, "no video track: head." + ext + " End of file"},
    };
    for (const auto& c : cases) {
        auto reader = ClipDecoder::openReader(dir / c.file, true);
        ASSERT_FALSE(reader) << c.file;
        EXPECT_EQ(reader.error().kind, DecoderError::Kind::noVideoTrack);
        EXPECT_EQ(reader.error().description(), c.description);
        EXPECT_EQ(ClipDecoder::countSamples(dir / c.file).error().description(), c.description);
    }
}

}  // namespace
}  // namespace zephrane
