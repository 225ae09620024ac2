// Frame extents: where each picture of a clip is opaque (feet, body, head, twelve bands),
// measured by decoding the clip's movie once and kept in a small cache file per movie
// version, so later starts read one file instead of decoding again.
#pragma once

#include "engine/core/clip_reader.hpp"
#include "engine/core/sprite_sheet.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zephrane {

// One row of 34 values per decoded picture, in movie order; -1 stands for none.
using ExtentsRow = std::vector<float>;
using ExtentsTable = std::vector<ExtentsRow>;

class Extents {
public:
    Extents() = delete;

    static constexpr int bands = 12;  // horizontal bands per picture
    static constexpr int band = 8;    // rows of the feet band
    static constexpr int rowLength = 10 + 2 * bands;

    // The cache file of a clip for a cat; none when the movie's size or time cannot be read.
    static std::optional<std::filesystem::path> cacheURL(const std::string& cat, const ClipInfo& clip);
    // The cached table when it fits the clip, else a fresh measurement written to the cache.
    // Fails only with the error of opening the movie. Any thread; blocks for a whole decode.
    static std::expected<ExtentsTable, DecoderError> table(const std::string& cat, const ClipInfo& clip);
    // The same with the cache file given (none: measure and write nothing).
    static std::expected<ExtentsTable, DecoderError> table(const std::string& cat, const ClipInfo& clip,
                                                           const std::optional<std::filesystem::path>& cacheFile);
    static std::expected<ExtentsTable, DecoderError> measure(const ClipInfo& clip);

    // The application identifier names the cache folder; the GTK layer installs the one of
    // the running GApplication. Without a source, or when it answers none, "zephrane".
    static void setApplicationIdentifierSource(std::function<std::optional<std::string>()> source);
};

// The cache folder of a cat from the values it depends on: XDG_CACHE_HOME's value (used when
// absolute), HOME's value (for the default ~/.cache) and the application identifier.
// None when neither folder value is usable.
std::optional<std::filesystem::path> extentsFolder(const char* xdgCacheHome, const char* home,
                                                   const std::optional<std::string>& applicationId,
                                                   const std::string& cat);

// The cache file name: clip name, movie size, movie time (whole seconds), foot line, version.
std::string extentsFileName(const ClipInfo& clip, long long sizeBytes, long long modifiedSeconds);

// The table as a JSON array of arrays of numbers, and back; none when the text is not one.
std::string encodeExtents(const ExtentsTable& table);
std::optional<ExtentsTable> decodeExtents(const std::string& text);

// Writes the whole file through a temporary file in the same folder renamed over the old
// one, so a reader never sees half a table. The error names the step that failed.
std::expected<void, std::string> writeFileAtomically(const std::filesystem::path& file, const std::string& bytes);

}  // namespace zephrane
