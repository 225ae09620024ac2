// The clip decoder on real clips: arming at any frame, filling, the end of a clip, loop
// seams, re-arming and parking, failures, premultiplied output and reference hashes of the
// decoded pictures. Most cases run on the fake platform, so every queue step is the test's.
#include "engine/core/clip_decoder.hpp"
#include "engine/core/tick_guard.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "tests/engine/support/clip_maker.hpp"

extern "C" {
#include <libavcodec/version.h>
}

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace zephrane {
namespace {

namespace fs = std::filesystem;
using platform::FakePlatform;
using platform::ScopedPlatform;
using testclips::TempDir;

// More than the eight pictures queued by decoders made with 0 seconds, so playing a whole pass
// needs refills. Many expected counts below are worked out from this number.
constexpr int kFrames = 12;
constexpr double kFps = 24;

// The decoder supplies index and pass, while the painted number comes from the picture itself.
// Comparing all three catches a right picture under a wrong index as well as a wrong picture under
// a right one.
struct Shown {
    int index;
    int pass;
    int painted;  // the frame number read from the picture
    bool operator==(const Shown&) const = default;
};

// GoogleTest uses this to print mismatches: frame 3 of pass 1 appears as (3,1,#3).
std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "(" << s.index << "," << s.pass << ",#" << s.painted << ")";
}

Shown shown(const DecodedFrame& f) {
    const auto& b = *f.pixelBuffer;
    return {f.index, f.pass, testclips::readFrameNumber(b.data(), b.width(), b.height(), b.bytesPerRow())};
}

// The clips are made once and shared by all cases, so a case that damages or removes a file must
// do so on a copy under another name.
class ClipDecoderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testclips::ClipRequest r;
        r.frames = kFrames;
        r.fps = kFps;
        ASSERT_TRUE(testclips::makeClip(path("numbers"), r));
        // The request is reused and changed step by step: "short" keeps the default painting,
        // while "half" and "pixel" each replace it. Moving a block changes what the later clips
        // contain.
        r.frames = 3;
        ASSERT_TRUE(testclips::makeClip(path("short"), r));
        r.frames = 4;
        r.paint = testclips::paintSolid(200, 100, 50, 128);
        ASSERT_TRUE(testclips::makeClip(path("half"), r));
        r.frames = 2;
        r.paint = testclips::paintSinglePixel(30, 20);
        ASSERT_TRUE(testclips::makeClip(path("pixel"), r));
    }
    static void TearDownTestSuite() { delete dir_; }
    static fs::path path(const std::string& name) { return *dir_ / (name + "." + testclips::clipExtension()); }

    // The frame count is only what the clip declares. It may differ from the file, as in the case
    // that declares 10 for 12 stored frames, and the file need not exist.
    static ClipInfo clip(const std::string& name, bool loop, int frames = kFrames) {
        ClipInfo c;
        c.name = name;
        c.file = path(name);
        c.frames = frames;
        c.fps = kFps;
        c.loop = loop;
        return c;
    }
    // Pops everything ready, letting the queues refill, until `count` pictures came.
    std::vector<Shown> play(ClipDecoder& d, int count) {
        std::vector<Shown> out;
        while (static_cast<int>(out.size()) < count) {
            fake_.runUntilIdle();
            auto f = d.pop();
            // The queues were drained just before, so an empty pop means the clip ended or failed,
            // not that a refill was late. A count of 100 therefore plays a non-looping clip out.
            if (!f) break;
            out.push_back(shown(*f));
        }
        return out;
    }
    // Each pair is one pass with both ends included: {7, 11}, {0, 2} gives frames 7 to 11 in pass
    // 0, then 0 to 2 in pass 1. Index and painted number are expected to agree.
    static std::vector<Shown> expected(std::initializer_list<std::pair<int, int>> runs) {
        std::vector<Shown> out;
        int pass = 0;
        for (auto [from, to] : runs) {
            for (int i = from; i <= to; ++i) out.push_back({i, pass, i});
            ++pass;
        }
        return out;
    }

    FakePlatform fake_;
    // Must follow fake_, which it refers to: members are destroyed in reverse, so the scope ends
    // while the platform still exists.
    ScopedPlatform scoped_{fake_};
    static TempDir* dir_;
};

TempDir* ClipDecoderTest::dir_ = nullptr;

TEST_F(ClipDecoderTest, derivesItsShapeFromTheClip) {
    auto d = ClipDecoder::make(clip("numbers", false), "tom", 0.5, 6);
    EXPECT_EQ(d->capacity(), 12);  // ⌈0.5 × 24⌉
    EXPECT_EQ(d->armCount(), 6);
    EXPECT_TRUE(d->premultiplyAtDecode());
    // 0.1 × 24 rounds up to 3, but the capacity does not go below 8. The requested arm count of 20
    // is in turn cut to that capacity.
    EXPECT_EQ(ClipDecoder::make(clip("numbers", false), "tom", 0.1, 20)->capacity(), 8);
    EXPECT_EQ(ClipDecoder::make(clip("numbers", false), "tom", 0.1, 20)->armCount(), 8);
    EXPECT_EQ(fake_.queueLabels().at(0), "zephrane.decode.tom.numbers");
    EXPECT_EQ(fake_.queueLabels().at(1), "zephrane.seam.tom.numbers");
    EXPECT_EQ(fake_.pending(), 0);  // opens nothing until armed
}

TEST_F(ClipDecoderTest, playsANonLoopingClipToItsEnd) {
    auto d = ClipDecoder::make(clip("numbers", false), "tom", 0, 6);
    EXPECT_FALSE(d->pop());
    EXPECT_EQ(d->snapshot().emptyPops, 1);  // idle decoder

    d->arm(0);
    // Arming only queues work; nothing is ready until the queues have run.
    EXPECT_FALSE(d->isArmed());
    fake_.runUntilIdle();
    EXPECT_TRUE(d->isArmed());
    EXPECT_TRUE(d->isWarm());
    // Six pictures are enough to be armed, but filling goes on to the capacity of eight.
    EXPECT_EQ(d->depth(), 8);
    EXPECT_EQ(d->aheadFill(), 1.0);
    // Peeking does not consume the picture: the play below still begins with frame 0.
    EXPECT_EQ(d->peek()->index, 0);

    EXPECT_EQ(play(*d, 100), expected({{0, 11}}));
    EXPECT_TRUE(d->isExhausted());
    EXPECT_FALSE(d->aheadFill());
    EXPECT_FALSE(d->pop());
    auto s = d->snapshot();
    EXPECT_EQ(s.emptyPops, 1);  // pops after the end do not count
    EXPECT_EQ(s.arms, 1);
    EXPECT_EQ(s.opens, 1);
    EXPECT_EQ(s.framesDecoded, kFrames);
    EXPECT_EQ(s.premultiplied, kFrames);
    EXPECT_EQ(s.passesCompleted, 1);
    EXPECT_EQ(s.actualFrames, kFrames);
    EXPECT_EQ(s.frameCountMismatches, 0);
    EXPECT_EQ(s.ptsIndexMismatches, 0);
    EXPECT_EQ(s.firstFrameMs.size(), 1u);
    EXPECT_EQ(s.armMs.size(), 1u);
    EXPECT_EQ(s.avCalls, 1 + kFrames + 1);  // open, samples, end of pass
    EXPECT_GE(s.minDepthAfterPop, 0);
    EXPECT_TRUE(s.errors.empty());
}

TEST_F(ClipDecoderTest, armsAtAnyFrame) {
    struct Case {
        int start;
        int first;
    };
    // A negative start is held to frame 0. The last frame is 11, so 13 yields no picture, which
    // the table marks with -1.
    for (Case c : {Case{-3, 0}, Case{0, 0}, Case{1, 1}, Case{5, 5}, Case{11, 11}, Case{13, -1}}) {
        auto d = ClipDecoder::make(clip("numbers", false), "tom", 0, 6);
        d->arm(c.start);
        auto got = play(*d, 100);
        if (c.first < 0) {
            EXPECT_TRUE(got.empty());
            EXPECT_TRUE(d->isArmed());  // past the end: ready with nothing, exhausted at once
            EXPECT_TRUE(d->isExhausted());
            continue;
        }
        ASSERT_FALSE(got.empty()) << c.start;
        EXPECT_EQ(got, expected({{c.first, kFrames - 1}})) << c.start;
        auto s = d->snapshot();
        EXPECT_EQ(s.firstFrameMs.size(), 1u);
        // The picture before the start shows at the range start; it is dropped but counted.
        EXPECT_EQ(s.avCalls, 1 + (kFrames - c.first) + (c.first > 0 ? 1 : 0) + 1) << c.start;
    }
}

TEST_F(ClipDecoderTest, shortClipIsReadyWhenItEnds) {
    // Three frames can never reach the arm count of six, so the end of the clip has to make the
    // decoder ready; otherwise a caller would wait for ever.
    auto d = ClipDecoder::make(clip("short", false, 3), "tom", 0, 6);
    d->arm(0);
    fake_.runUntilIdle();
    EXPECT_TRUE(d->isArmed());
    EXPECT_TRUE(d->isWarm());
    EXPECT_EQ(d->depth(), 3);
}

TEST_F(ClipDecoderTest, loopsWithoutAGap) {
    auto d = ClipDecoder::make(clip("numbers", true), "tom", 0, 6);
    d->arm(7);
    // 5 + 24 + 3 = 32 pictures, which crosses three seams and stops three pictures into pass 3.
    EXPECT_EQ(play(*d, 5 + 2 * kFrames + 3), expected({{7, 11}, {0, 11}, {0, 11}, {0, 2}}));
    auto s = d->snapshot();
    EXPECT_EQ(s.passesCompleted, 3);
    EXPECT_EQ(s.frameCountMismatches, 0);
    EXPECT_EQ(s.firstFrameMs.size(), 5u);  // the arming, and the spares of passes 1 to 4
    EXPECT_EQ(s.seamWaits, 0);
    EXPECT_TRUE(s.errors.empty());
}

TEST_F(ClipDecoderTest, seamHandsOutTheSparesPicturesFirst) {
    auto d = ClipDecoder::make(clip("numbers", true), "tom", 0, 6);
    d->arm(kFrames - 2);
    fake_.runUntilIdle();
    // The last two of pass 0 and the spare's six of pass 1 fill the queue; the spare of
    // pass 2 is prepared as soon as pass 1 begins.
    EXPECT_EQ(d->depth(), 8);
    // One open for the arming and one for each of the two spares. Each spare decodes its six
    // pictures ahead, so 14 are decoded while only 8 sit in the queue.
    EXPECT_EQ(d->snapshot().opens, 3);
    EXPECT_EQ(d->snapshot().framesDecoded, 2 + 6 + 6);
    EXPECT_EQ(play(*d, 8), expected({{10, 11}, {0, 5}}));
}

TEST_F(ClipDecoderTest, loopArmedPastItsEndGoesOnWithTheNextPass) {
    auto d = ClipDecoder::make(clip("numbers", true), "tom", 0, 6);
    d->arm(20);
    // Pass 0 is empty but still counts, so the first picture belongs to pass 1. The list is
    // written out because expected() starts at pass 0. With 3 popped and at most 8 queued, pass 1
    // stays short of its 12 frames and cannot replace the counts checked below.
    EXPECT_EQ(play(*d, 3), (std::vector<Shown>{{0, 1, 0}, {1, 1, 1}, {2, 1, 2}}));
    auto s = d->snapshot();
    EXPECT_EQ(s.actualFrames, 0);
    EXPECT_EQ(s.frameCountMismatches, 1);
}

TEST_F(ClipDecoderTest, countsPassesOfTheWrongLength) {
    auto d = ClipDecoder::make(clip("numbers", true, 10), "tom", 0, 6);
    d->arm(0);
    // 25 pictures complete two passes. Even with 8 more queued that makes 33, short of the 36 that
    // would end a third pass and raise the mismatch count.
    play(*d, 2 * kFrames + 1);
    auto s = d->snapshot();
    EXPECT_EQ(s.actualFrames, kFrames);
    EXPECT_EQ(s.frameCountMismatches, 2);
    EXPECT_EQ(s.declaredFrames, 10);
}

TEST_F(ClipDecoderTest, newestArmingWins) {
    auto d = ClipDecoder::make(clip("numbers", false), "tom", 0, 6);
    d->arm(0);
    fake_.runNext();  // the first arming opens and fills
    d->arm(4);
    // The new arming empties the queue at once, before any queue step runs, so pictures from frame
    // 0 on cannot mix with those from frame 4.
    EXPECT_EQ(d->depth(), 0);
    EXPECT_EQ(play(*d, 100), expected({{4, 11}}));
    EXPECT_EQ(d->snapshot().arms, 2);
}

TEST_F(ClipDecoderTest, parkLetsGoAndArmStartsAgain) {
    auto d = ClipDecoder::make(clip("numbers", true), "tom", 0, 6);
    d->arm(0);
    fake_.runNext();  // opened, filled, spare preparation queued
    d->park();
    EXPECT_EQ(d->depth(), 0);
    EXPECT_FALSE(d->isArmed());
    // The queued spare preparation still runs here, but it belongs to the parked arming and must
    // do nothing.
    fake_.runUntilIdle();
    EXPECT_EQ(fake_.pending(), 0);
    EXPECT_EQ(d->snapshot().opens, 1);  // the stale spare was never opened
    d->arm(3);
    // Frames 3 to 11 are nine pictures and the tenth is frame 0 of the next pass. Pass numbers
    // start from 0 again with the new arming.
    EXPECT_EQ(play(*d, 10), expected({{3, 11}, {0, 0}}));
    EXPECT_TRUE(d->snapshot().errors.empty());
}

TEST_F(ClipDecoderTest, premultipliesUnlessTheClipIsStoredSo) {
    for (bool stored : {false, true}) {
        auto info = clip("half", false, 4);
        info.premultiplied = stored;
        auto d = ClipDecoder::make(info, "tom", 0, 6);
        d->arm(0);
        fake_.runUntilIdle();
        auto f = d->pop();
        ASSERT_TRUE(f);
        const std::uint8_t* p = f->pixelBuffer->data() + (10 * f->pixelBuffer->bytesPerRow()) + 20 * 4;
        // Premultiplying scales colour by alpha: 200 × 128 / 255 is about 100, 100 gives 50 and 50
        // gives 25, while alpha stays 128. A clip stored premultiplied must keep its bytes, or it
        // would be darkened twice.
        const int want[] = {stored ? 200 : 100, stored ? 100 : 50, stored ? 50 : 25, 128};
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], want[c], 4) << "byte " << c << " stored " << stored;
        EXPECT_EQ(d->snapshot().premultiplied, stored ? 0 : 4);
    }
}

TEST_F(ClipDecoderTest, singleOpaquePixelStaysTheOnlyOpaqueOne) {
    auto d = ClipDecoder::make(clip("pixel", false, 2), "tom", 0, 6);
    d->arm(0);
    fake_.runUntilIdle();
    auto f = d->pop();
    ASSERT_TRUE(f);
    const auto& b = *f->pixelBuffer;
    int opaque = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.data() + y * b.bytesPerRow() + x * 4;
            // A premultiplied colour byte cannot exceed its alpha, so fully transparent pixels
            // must be black too. The assertion ends the case at the first bad pixel instead of
            // reporting each one.
            for (int c = 0; c < 3; ++c) ASSERT_LE(p[c], p[3]) << x << "," << y;  // premultiplied
            if (p[3] > 100) {  // the opacity the frame extents use
                ++opaque;
                EXPECT_EQ(x, 30);
                EXPECT_EQ(y, 20);
            }
        }
    EXPECT_EQ(opaque, 1);
}

TEST_F(ClipDecoderTest, decodingOnItsQueuesIsNotCountedAgainstATick) {
    auto d = ClipDecoder::make(clip("numbers", true), "tom", 0, 6);
    // The counters are static and keep their totals between cases, so only the differences from
    // these readings mean anything.
    const auto av = TickGuard::avCallsOnTick(), files = TickGuard::fileCallsOnTick();
    TickGuard::beginTick();
    d->arm(0);
    fake_.runUntilIdle();  // opens and reads on the decode and seam queues
    EXPECT_TRUE(d->pop());
    EXPECT_EQ(TickGuard::avCallsOnTick(), av);
    EXPECT_EQ(TickGuard::fileCallsOnTick(), files);
    // The counter-check: the same kind of work done on the main thread within the tick adds one to
    // both counters, which shows that the unchanged values above are not just a guard that is off.
    ASSERT_TRUE(ClipDecoder::openReader(path("numbers"), true));  // on the main thread
    TickGuard::endTick();
    EXPECT_EQ(TickGuard::avCallsOnTick(), av + 1);
    EXPECT_EQ(TickGuard::fileCallsOnTick(), files + 1);
}

TEST_F(ClipDecoderTest, failsWithTheReadersText) {
    auto d = ClipDecoder::make(clip("missing", false), "tom", 0, 6);
    d->arm(0);
    fake_.runUntilIdle();
    // A failed arming never becomes armed, so code that waits for readiness has to look at the
    // failure flag as well.
    EXPECT_TRUE(d->hasFailed());
    EXPECT_FALSE(d->isArmed());
    EXPECT_FALSE(d->pop());
    EXPECT_EQ(d->snapshot().errors,
              std::vector<std::string>{"no video track: missing." + testclips::clipExtension() + " No such file or directory"});
    EXPECT_EQ(d->snapshot().opens, 0);
}

// Overwrites the start of stored sample k in the file, so its picture cannot be decoded.
void corruptSample(const fs::path& file, int k) {
    auto reader = ClipDecoder::openReader(file, false);
    ASSERT_TRUE(reader);
    std::vector<std::uint8_t> packet;
    // Samples come in stored order and only the last one read is kept, so k = 3 takes four reads.
    for (int i = 0; i <= k; ++i) packet = (*reader)->copyNextSample().value().data;
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto at = bytes.find(std::string(packet.begin(), packet.end()));
    ASSERT_NE(at, std::string::npos);
    // Overwrites in place without changing the length, so the positions of all other samples stay
    // valid and only this picture is hurt.
    for (std::size_t i = 0; i < std::min<std::size_t>(8, packet.size()); ++i) bytes[at + i] = static_cast<char>(0xff);
    // Truncates the file, which is possible only because its whole content is already in memory.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

TEST_F(ClipDecoderTest, failsWhenAPictureCannotBeDecoded) {
    fs::copy_file(path("numbers"), path("broken"), fs::copy_options::overwrite_existing);
    corruptSample(path("broken"), 3);
    auto d = ClipDecoder::make(clip("broken", false), "tom", 0, 6);
    d->arm(0);
    fake_.runUntilIdle();
    EXPECT_TRUE(d->hasFailed());
    // Sample 3 is the damaged one, so frames 0, 1 and 2 were queued before the failure.
    EXPECT_EQ(d->depth(), 3);  // the pictures before the fault stay poppable
    EXPECT_EQ(d->snapshot().errors,
              std::vector<std::string>{"broken: reader status 3 Invalid data found when processing input"});
    EXPECT_TRUE(d->pop());
    EXPECT_EQ(fake_.pending(), 0);  // no refill after a failure
}

TEST_F(ClipDecoderTest, truncatedClipEndsShort) {
    std::ifstream in(path("numbers"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(path("cut"), std::ios::binary) << bytes.substr(0, bytes.size() * 2 / 3);
    auto d = ClipDecoder::make(clip("cut", false), "tom", 0, 6);
    d->arm(0);
    auto got = play(*d, 100);
    EXPECT_LT(got.size(), static_cast<std::size_t>(kFrames));
    auto s = d->snapshot();
    // How many pictures survive depends on where the cut falls, so the count is compared with what
    // was played. A short pass is a mismatch, not a failure.
    EXPECT_EQ(s.actualFrames, static_cast<int>(got.size()));
    EXPECT_EQ(s.frameCountMismatches, 1);
    EXPECT_FALSE(d->hasFailed());
}

TEST_F(ClipDecoderTest, failedSpareFailsTheSeam) {
    fs::copy_file(path("numbers"), path("vanishing"), fs::copy_options::overwrite_existing);
    auto d = ClipDecoder::make(clip("vanishing", true), "tom", 0, 6);
    d->arm(0);
    // Exactly one step: the arming must have opened the file before it is removed, and the spare
    // must not have.
    fake_.runNext();  // the arming reads; the spare is still to come
    fs::remove(path("vanishing"));
    auto got = play(*d, 100);
    // The reader already open still delivers its whole pass; the failure takes effect only at the
    // seam.
    EXPECT_EQ(got, expected({{0, 11}}));
    EXPECT_TRUE(d->hasFailed());
    const std::string file = "vanishing." + testclips::clipExtension();
    // Two errors in order: the first when the spare cannot be opened, the second when pass 0 ends
    // and finds none.
    EXPECT_EQ(d->snapshot().errors,
              (std::vector<std::string>{"spare: no video track: " + file + " No such file or directory",
                                        "vanishing: no spare reader at the loop seam"}));
}

// Real threads: the decode and seam queues run on their own, the test only pops.
TEST(ClipDecoderThreads, loopsOnRealQueues) {
    TempDir dir;
    fs::path file = dir / ("numbers." + testclips::clipExtension());
    testclips::ClipRequest r;
    r.frames = kFrames;
    ASSERT_TRUE(testclips::makeClip(file, r));
    ClipInfo info;
    info.name = "numbers";
    info.file = file;
    info.frames = kFrames;
    info.fps = kFps;
    info.loop = true;
    auto d = ClipDecoder::make(info, "tom", 0.5, 6);
    d->arm(2);
    std::vector<Shown> got;
    // One deadline serves both waiting loops, so a stuck queue ends in a failed test rather than a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got.size() < 40 && std::chrono::steady_clock::now() < deadline) {
        if (auto f = d->pop()) {
            got.push_back(shown(*f));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_EQ(got.size(), 40u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        // Counts on from the starting frame 2: the eleventh picture, i = 10, gives n = 12, which
        // is frame 0 of pass 1.
        int n = static_cast<int>(i) + 2;
        EXPECT_EQ(got[i], (Shown{n % kFrames, n / kFrames, n % kFrames})) << i;
    }
    // The queues may still be busy with the loop here. After the new arming the first picture has
    // to be frame 0, not one left from before.
    d->park();
    d->arm(0);
    while (!d->isArmed() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(d->pop()->index, 0);
    auto errors = d->snapshot().errors;
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

// Hashes of the decoded, premultiplied pictures; kept per FFmpeg major version so an
// upgrade that changes decoding shows up as a diff of the reference file.
std::string hashes(ClipDecoder& d, FakePlatform& fake) {
    std::ostringstream out;
    d.arm(0);
    // Ends at the first empty pop, so the clip must not loop.
    for (;;) {
        fake.runUntilIdle();
        auto f = d.pop();
        if (!f) break;
        // Each byte is xored in before a multiplication that wraps at 64 bits, so order matters as
        // well as value. Only width × 4 bytes of a row are used, which keeps row padding out.
        // Changing either constant invalidates the stored references.
        std::uint64_t h = 1469598103934665603ull;
        const auto& b = *f->pixelBuffer;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width() * 4; ++x) h = (h ^ b.data()[y * b.bytesPerRow() + x]) * 1099511628211ull;
        // Back to decimal after the hash, or the next index would print in hex, with frame 10 as
        // "a".
        out << f->index << " " << std::hex << h << std::dec << "\n";
    }
    return out.str();
}

TEST_F(ClipDecoderTest, decodedPicturesMatchTheReference) {
    testclips::ClipRequest r;
    r.frames = kFrames;
    r.encodeArgs = testclips::clipEncodeArgs();
    // One encoder thread, so the encoded clip does not vary with the number of cores.
    r.encodeArgs.insert(r.encodeArgs.end(), {"-threads", "1"});
    ASSERT_TRUE(testclips::makeClip(path("reference"), r));
    auto d = ClipDecoder::make(clip("reference", false), "ref", 0, 6);
    const std::string got = hashes(*d, fake_);
    // The folder carries the major number of libavcodec from the headers compiled against, which
    // differs from the FFmpeg release number.
    const fs::path ref = fs::path(ZEPHRANE_REF_DIR) / ("ffmpeg-" + std::to_string(LIBAVCODEC_VERSION_MAJOR)) /
                         ("numbers-64x48-" + testclips::clipExtension() + ".txt");
    // Updating does not skip the check: the file just written is read back and compared, so such a
    // run says nothing about the earlier reference.
    if (std::getenv("ZEPHRANE_UPDATE_REF")) {
        fs::create_directories(ref.parent_path());
        std::ofstream(ref) << got;
    }
    std::ifstream in(ref);
    ASSERT_TRUE(in) << "no reference " << ref << "; run once with ZEPHRANE_UPDATE_REF=1 and review it";
    std::string want((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace zephrane
