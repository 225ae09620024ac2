// Reading a clip movie's video track in order, from its start or from a time: decoded to
// BGRA pictures in pooled buffers, or as the stored samples. Opened through
// ClipDecoder::openReader (clip_decoder.hpp), which keeps each file's probed track.
#pragma once

#include "engine/platform/pixel_buffer.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephrane {

// A reader's failure; its description is a fixed prefix and the text.
struct DecoderError {
    enum class Kind { noVideoTrack, cannotAddOutput, startFailed, readFailed, other };
    Kind kind = Kind::other;
    std::string text;

    // "no video track: ", "cannot add output: ", "startReading failed: ", "read failed: "
    // followed by the text; an `other` error is its text alone.
    std::string description() const;
};

enum class ReaderStatus : int { unknown = 0, reading = 1, completed = 2, failed = 3, cancelled = 4 };

struct ClipSample {
    platform::PixelBufferRef imageBuffer;  // the decoded picture; null when reading stored samples
    std::vector<std::uint8_t> data;        // the stored bytes when reading stored samples
    double pts = 0;                        // seconds within the clip; NaN when unknown
    double duration = 0;                   // seconds; NaN when unknown
    int numSamples = 1;
};

struct ReaderParts;

// One pass over a movie. Used by one thread at a time.
class ClipReader {
public:
    explicit ClipReader(std::unique_ptr<ReaderParts> parts);
    ~ClipReader();
    ClipReader(const ClipReader&) = delete;
    ClipReader& operator=(const ClipReader&) = delete;

    // The next sample, or none at the end of the movie, after a failure or a cancel
    // (status() tells which).
    std::optional<ClipSample> copyNextSample();
    ReaderStatus status() const;
    // The failure's text; empty when there is none.
    std::string errorText() const;
    // Stops reading and frees the decoder.
    void cancelReading();
    // Start of the reading range in units of 1/60000 s; none when reading from the start.
    std::optional<std::int64_t> rangeStart() const;

private:
    std::unique_ptr<ReaderParts> p_;
};

}  // namespace zephrane
