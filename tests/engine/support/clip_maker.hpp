// Makes small clip movies for tests and benchmarks: pictures painted in code, piped to
// the ffmpeg command-line tool and encoded with the sprite clips' own encoder options.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zephrane::testclips {

// Paints picture `frame` as straight (not premultiplied) BGRA, rows of width × 4 bytes.
using Painter = std::function<void(int frame, std::uint8_t* bgra, int width, int height)>;

// Opaque picture carrying the frame number in 8 bit cells across the top half (white is
// 1, black 0, lowest bit leftmost); the bottom half is a blue-to-red ramp whose alpha
// falls from 255 to 0 left to right.
void paintFrameNumber(int frame, std::uint8_t* bgra, int width, int height);
// Reads back what paintFrameNumber wrote (from straight or premultiplied pixels); -1
// when a cell is neither clearly white nor clearly black.
int readFrameNumber(const std::uint8_t* bgra, int width, int height, int bytesPerRow);

// Every pixel the same straight BGRA colour.
Painter paintSolid(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a);
// Transparent picture with one opaque white pixel.
Painter paintSinglePixel(int x, int y);

struct ClipRequest {
    int width = 64;
    int height = 48;
    int frames = 12;
    double fps = 24;
    Painter paint = paintFrameNumber;
    // ffmpeg output options; empty means the sprite clips' options (clipEncodeArgs()).
    std::vector<std::string> encodeArgs;
};

// The encoder options and file extension of sprite clips, read from the shell file that
// the sprite-set generator uses.
const std::vector<std::string>& clipEncodeArgs();
const std::string& clipExtension();

// Encodes the clip to `file` (its folder must exist). The error holds ffmpeg's message.
std::expected<void, std::string> makeClip(const std::filesystem::path& file, const ClipRequest& request);

// Runs ffmpeg with these arguments after "-hide_banner -loglevel error -y".
std::expected<void, std::string> runFfmpeg(const std::vector<std::string>& args);

// A movie with one audio track and no video.
std::expected<void, std::string> makeAudioOnly(const std::filesystem::path& file);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace zephrane::testclips
