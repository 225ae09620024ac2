// The extents cache: where a clip's table lives, its JSON form, and the cached-or-measured
// lookup. Files are written whole through a temporary file and a rename.
#include "engine/core/extents.hpp"

#include "engine/core/cat_math.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephrane {

namespace fs = std::filesystem;

namespace {

// Function-local statics are built on first use, so the lock and the slot it guards are ready even
// when a source is installed during static initialisation.
std::mutex& sourceLock() {
    static std::mutex m;
    return m;
}

std::function<std::optional<std::string>()>& sourceSlot() {
    static std::function<std::optional<std::string>()> source;
    return source;
}

// The source runs with the lock held and the mutex is not recursive, so a source must not call
// setApplicationIdentifierSource itself.
std::optional<std::string> applicationIdentifier() {
    std::lock_guard lock(sourceLock());
    if (!sourceSlot()) return std::nullopt;
    return sourceSlot()();
}

// One path component: a name that could climb out of the cache folder is not cached.
bool safeComponent(const std::string& name) {
    // A NUL is refused as well, since the C file calls below would take the path as ending there.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

void Extents::setApplicationIdentifierSource(std::function<std::optional<std::string>()> source) {
    std::lock_guard lock(sourceLock());
    sourceSlot() = std::move(source);
}

// The cat's name must be a plain path component, otherwise there is no folder at all; an unusable
// application identifier merely falls back to the default name.
std::optional<fs::path> extentsFolder(const char* xdgCacheHome, const char* home,
                                      const std::optional<std::string>& applicationId, const std::string& cat) {
    if (!safeComponent(cat)) return std::nullopt;
    fs::path base;
    // A relative XDG_CACHE_HOME is passed over as if unset, so the cache never depends on the
    // working directory. With HOME=/home/u and no identifier, cat "tom" gets
    // /home/u/.cache/zephrane/zephrane-extents/tom.
    if (xdgCacheHome && *xdgCacheHome && fs::path(xdgCacheHome).is_absolute()) {
        base = xdgCacheHome;
    } else if (home && *home && fs::path(home).is_absolute()) {
        base = fs::path(home) / ".cache";
    } else {
        return std::nullopt;
    }
    const std::string id = applicationId && safeComponent(*applicationId) ? *applicationId : "zephrane";
    return base / id / "zephrane-extents" / cat;
}

std::string extentsFileName(const ClipInfo& clip, long long sizeBytes, long long modifiedSeconds) {
    // Size and time are part of the name, so a movie that changes in either one misses its old
    // table and is measured anew.
    return fmt::format("{}-{}-{}-{}-v5.json", clip.name, sizeBytes, modifiedSeconds,
                       truncToInt(clip.footRow + clip.padTopPx));
}

std::optional<fs::path> Extents::cacheURL(const std::string& cat, const ClipInfo& clip) {
    struct stat st{};
    // None here is no error for the caller: table() then measures the movie and writes nothing.
    if (::stat(clip.file.c_str(), &st) != 0) return std::nullopt;
    if (!safeComponent(clip.name)) return std::nullopt;
    auto folder = extentsFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"), applicationIdentifier(), cat);
    if (!folder) return std::nullopt;
    return *folder / extentsFileName(clip, static_cast<long long>(st.st_size),
                                     static_cast<long long>(st.st_mtim.tv_sec));
}

std::string encodeExtents(const ExtentsTable& table) {
    std::string out = "[";
    for (std::size_t r = 0; r < table.size(); ++r) {
        if (r) out += ',';
        out += '[';
        for (std::size_t k = 0; k < table[r].size(); ++k) {
            if (k) out += ',';
            // Without a precision, fmt writes the shortest decimal that identifies the float, so
            // 0.1f becomes 0.1. A table of rows {1.5, -1} and {} gives [[1.5,-1],[]].
            fmt::format_to(std::back_inserter(out), "{}", table[r][k]);
        }
        out += ']';
    }
    out += ']';
    return out;
}

std::optional<ExtentsTable> decodeExtents(const std::string& text) {
    // With exceptions switched off, a syntax error yields a discarded value, so a damaged cache
    // file ends as none and not as a throw.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) return std::nullopt;
    ExtentsTable table;
    table.reserve(doc.size());
    for (const auto& row : doc) {
        if (!row.is_array()) return std::nullopt;
        ExtentsRow values;
        values.reserve(row.size());
        for (const auto& v : row) {
            if (!v.is_number()) return std::nullopt;
            const double d = v.get<double>();
            // The range is checked before narrowing because converting a double beyond float's
            // range is undefined.
            if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) return std::nullopt;
            values.push_back(static_cast<float>(d));
        }
        table.push_back(std::move(values));
    }
    return table;
}

std::expected<void, std::string> writeFileAtomically(const fs::path& file, const std::string& bytes) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep writers in other processes and threads on separate temporary
    // files. The file sits beside its target because rename cannot cross file systems.
    const fs::path temp = file.parent_path() / fmt::format(".{}.{}.{}.tmp", file.filename().string(), ::getpid(),
                                                           counter.fetch_add(1));
    // O_EXCL makes the open fail if the name already exists, so a file left by someone else is
    // never written into.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(fmt::format("extents: cannot create {}: {}", temp.string(), std::strerror(errno)));
    std::size_t done = 0;
    // write() may take only part of the bytes, so the loop goes on from where the last call
    // stopped. An interrupted call is repeated, and a return of 0 counts as failure so the loop
    // cannot spin.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved first, since close and unlink may overwrite it before the message is
            // built.
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(fmt::format("extents: cannot write {}: {}", temp.string(), std::strerror(err)));
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so this result decides whether the
    // file may replace the old one.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(fmt::format("extents: cannot write {}: {}", temp.string(), std::strerror(err)));
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return std::unexpected(fmt::format("extents: cannot rename to {}: {}", file.string(), std::strerror(err)));
    }
    return {};
}

std::expected<ExtentsTable, DecoderError> Extents::table(const std::string& cat, const ClipInfo& clip) {
    return table(cat, clip, cacheURL(cat, clip));
}

std::expected<ExtentsTable, DecoderError> Extents::table(const std::string&, const ClipInfo& clip,
                                                         const std::optional<fs::path>& cacheFile) {
    if (cacheFile) {
        std::ifstream in(*cacheFile, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            auto cached = decodeExtents(text.str());
            // A hit needs one row per frame and a first row of 10 + 2 × 12 = 34 values. An empty
            // table is never a hit, even for a clip of 0 frames. Whatever fails here falls through
            // to a fresh measurement.
            if (cached && !cached->empty() && static_cast<long long>(cached->size()) == clip.frames &&
                cached->front().size() == static_cast<std::size_t>(rowLength))
                return *cached;
        }
    }
    auto measured = measure(clip);
    if (!measured) return measured;
    if (cacheFile) {
        std::error_code ec;
        fs::create_directories(cacheFile->parent_path(), ec);
        // The write's result is dropped on purpose: without a cache file the next call only has to
        // measure again, and this caller still gets its table.
        if (!ec) (void)writeFileAtomically(*cacheFile, encodeExtents(*measured));
    }
    return measured;
}

}  // namespace zephrane
