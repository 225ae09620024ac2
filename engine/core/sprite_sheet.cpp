// Sprite sheets: a cat's folder of clip movies with sprite.json and engine.json, found in an
// ordered list of search folders that act as layers, read into one SpriteSheet value.
#include "engine/core/sprite_sheet.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/pose_words.hpp"

namespace zephrane {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Values of the wrong JSON type count as absent, never as errors.
const json* member(const json& object, std::string_view key) {
    // A document that is not an object gives null just like a missing key, so callers can chain
    // lookups without testing the type first. The pointer refers into `object` and lasts only as
    // long as that value does.
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Integers are accepted as well as fractions and are converted to double, so 24 and 24.0 read
// alike.
std::optional<double> numberAt(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

// A JSON number taken as an integer, a fraction cut toward zero; one outside int is absent.
std::optional<int> asInt(const json& v) {
    if (!v.is_number()) return std::nullopt;
    // The library's is_number_integer() is also true for unsigned values, so the unsigned case has
    // to come first. Read as int64_t, 18446744073709551615 would turn into -1 and pass the range
    // test below.
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(INT_MAX) ? std::optional<int>(static_cast<int>(u)) : std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        return (i >= INT_MIN && i <= INT_MAX) ? std::optional<int>(static_cast<int>(i)) : std::nullopt;
    }
    // Cutting comes before the range test, so 2147483647.9 still fits as 2147483647, while
    // 2147483648.0 is absent. The test must precede the cast, because converting an out-of-range
    // double to int is undefined.
    const double d = std::trunc(v.get<double>());
    return (d >= INT_MIN && d <= INT_MAX) ? std::optional<int>(static_cast<int>(d)) : std::nullopt;
}

std::optional<int> intAt(const json& object, std::string_view key) {
    const json* v = member(object, key);
    return v ? asInt(*v) : std::nullopt;
}

std::optional<bool> boolAt(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !v->is_boolean()) return std::nullopt;
    return v->get<bool>();
}

std::optional<std::string> stringAt(const json& object, std::string_view key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// An array counts only when every element has the shape; otherwise the whole array is absent.
std::optional<std::vector<double>> numbersOf(const json* v) {
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<double> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        if (!e.is_number()) return std::nullopt;
        out.push_back(e.get<double>());
    }
    return out;
}

// Elements go through asInt, so [0, 12.7] reads as 0 and 12, while a single string or out-of-range
// number makes the whole list absent.
std::optional<std::vector<int>> integersOf(const json* v) {
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<int> out;
    out.reserve(v->size());
    for (const auto& e : *v) {
        const auto i = asInt(e);
        if (!i) return std::nullopt;
        out.push_back(*i);
    }
    return out;
}

std::optional<std::vector<std::string>> stringsOf(const json* v) {
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : *v) {
        if (!e.is_string()) return std::nullopt;
        out.push_back(e.get<std::string>());
    }
    return out;
}

// An empty object passes, since no member breaks the rule; a null pointer from a failed lookup
// does not.
bool isObjectOfObjects(const json* v) {
    if (!v || !v->is_object()) return false;
    for (const auto& [_, e] : v->items()) {
        if (!e.is_object()) return false;
    }
    return true;
}

std::map<std::string, std::vector<double>> extentsOf(const json& layer) {
    const json* v = member(layer, "extents");
    if (!v || !v->is_object()) return {};
    std::map<std::string, std::vector<double>> out;
    for (const auto& [clip, list] : v->items()) {
        auto numbers = numbersOf(&list);
        // One malformed list discards the extents of the whole layer, not just those of its clip.
        if (!numbers) return {};
        out.emplace(clip, std::move(*numbers));
    }
    return out;
}

// Reads until end of file and returns the bytes unchanged. On failure the error text carries the
// path and the system's reason, which load passes on when the file is a sprite.json.
std::expected<std::string, std::string> readFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A signal can interrupt the read before any data arrives; that is no failure, so the
            // read is tried again.
            if (errno == EINTR) continue;
            // The error number is saved before closing, because close may overwrite errno and the
            // message would then give the wrong reason.
            const int error = errno;
            ::close(fd);
            return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(error)));
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The library reports bad JSON by throwing; the exception is turned into an error value here so
// that load can return it like its other failures.
std::expected<json, std::string> parseJson(const fs::path& path, const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        return std::unexpected(fmt::format("{}: {}", path.string(), e.what()));
    }
}

// The error_code overload answers false instead of throwing, so a path whose status cannot be
// determined counts as absent and its search folder is skipped.
bool fileExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The movie name is one more component under the cat's folder, as a path string appends it.
fs::path under(const fs::path& folder, std::string_view fileName) {
    while (!fileName.empty() && fileName.front() == '/') fileName.remove_prefix(1);
    // Joining with an absolute path would discard `folder` altogether, which is why the leading
    // slashes had to go first: "/walk.mov" ends up as folder/walk.mov.
    return folder / fs::path(std::string(fileName));
}

// One search folder that has a sprite.json. Layers keep the order of the search folders, and that
// order decides which one wins when several define the same thing.
struct Layer {
    fs::path searchDir;
    json doc;
};

// Fallback geometry for the clips of one layer. Values the layer leaves out come from the sheet,
// except mirrorPx, which follows the layer's own width; extents are the layer's own and are not
// merged.
struct LayerDefaults {
    double width;
    double height;
    double footRow;
    double pxPerPt;
    double mirrorPx;
    std::map<std::string, std::vector<double>> extents;
};

// What engine.json says about one clip. Each field stays empty until some file supplies a usable
// value, so the two may come from different folders.
struct EngineClip {
    std::optional<std::vector<double>> rootPx;
    std::optional<std::string> alpha;
};

SpriteError invalid(std::string message) { return {SpriteError::Kind::invalid, std::move(message)}; }
SpriteError fileError(std::string message) { return {SpriteError::Kind::file, std::move(message)}; }

std::string quotedList(const std::vector<fs::path>& dirs) {
    std::string out = "[";
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        if (i > 0) out += ", ";
        out += '"' + dirs[i].string() + '"';
    }
    return out + "]";
}

// Rest frames of a base scaled to a variant, kept only where they land on whole frames.
std::vector<int> scaledRestFrames(const std::vector<int>& base, double ratio) {
    std::vector<int> out;
    for (const int frame : base) {
        const double product = frame * ratio;
        const double rounded = std::round(product);
        // The tolerance absorbs floating-point error in the ratio. With ratio 1.5, base frame 10
        // becomes 15 and is kept, while frame 5 becomes 7.5 and is dropped. The range test keeps
        // the cast to int defined.
        if (std::fabs(product - rounded) <= 1e-6 && rounded >= INT_MIN && rounded <= INT_MAX) {
            out.push_back(static_cast<int>(rounded));
        }
    }
    return out;
}

// Everything buildClip needs besides the entry itself. It holds references and a view, so it must
// not outlive the layer pass in load that creates it.
struct ClipContext {
    std::string_view cat;
    const std::vector<fs::path>& searchDirs;
    const Layer& layer;
    const LayerDefaults& defaults;
    const std::map<std::string, EngineClip>& engineClips;
    bool assumePremultiplied;
};

// One clip entry of a layer: nullopt when it is left out, an error when the load must end.
std::expected<std::optional<ClipInfo>, SpriteError> buildClip(const ClipContext& ctx, const std::string& name,
                                                              const json& entry) {
    const auto hevc = stringAt(entry, "hevc");
    if (!hevc) return std::nullopt;
    const std::string catName(ctx.cat);
    std::optional<fs::path> file;
    // The layer's own folder is tried first, so a clip prefers the movie lying beside its
    // sprite.json. After that every search folder is tried in order, including folders that have
    // no sprite.json.
    if (const auto own = under(ctx.layer.searchDir / catName, *hevc); isFile(own)) file = own;
    for (std::size_t i = 0; !file && i < ctx.searchDirs.size(); ++i) {
        if (const auto other = under(ctx.searchDirs[i] / catName, *hevc); isFile(other)) file = other;
    }
    // A missing movie is not an error. The name stays free in the sheet, so a later layer may
    // still supply the clip.
    if (!file) return std::nullopt;

    ClipInfo clip;
    clip.name = name;
    clip.file = *file;

    // The const operator[] requires the key to exist; load has already checked that every layer
    // has "clips".
    const json& clips = ctx.layer.doc["clips"];
    const json* base = nullptr;
    // The last dash splits off the variant suffix: "walk-fast-left" looks for "walk-fast", not
    // "walk". The base is sought in the same layer's entries, and without one the dash is just
    // part of the name.
    if (const auto dash = name.rfind('-'); dash != std::string::npos) {
        const std::string baseName = name.substr(0, dash);
        if (const json* found = member(clips, baseName)) {
            clip.variantOf = baseName;
            base = found;
        }
    }

    const EngineClip* engine = nullptr;
    if (const auto found = ctx.engineClips.find(name); found != ctx.engineClips.end()) engine = &found->second;
    const bool hasRootPx = engine && engine->rootPx;
    std::vector<double> rootList;
    // A root list from engine.json takes precedence over slidePx in sprite.json. The choice is
    // made before the frame count, which falls back to the length of the chosen list: 24 entries
    // and no "frames" give 24 frames.
    if (hasRootPx) rootList = *engine->rootPx;
    else if (auto slide = numbersOf(member(entry, "slidePx"))) rootList = std::move(*slide);
    const int frames = intAt(entry, "frames").value_or(static_cast<int>(rootList.size()));
    // An engine.json list must match the frame count exactly, and a mismatch ends the whole load.
    // A slidePx list is not held to this, since RootCurve fills up or cuts off a list of another
    // length.
    if (hasRootPx && static_cast<long long>(rootList.size()) != frames) {
        return std::unexpected(invalid(fmt::format("{}/{}: engine.json rootPx has {} entries, the clip {} frames",
                                                   ctx.cat, name, rootList.size(), frames)));
    }
    const auto fps = numberAt(entry, "fps");
    // A clip with neither "frames" nor a root list arrives here with 0 frames and ends the load.
    if (frames < 1 || !fps) return std::unexpected(invalid(fmt::format("{}/{}: frames/fps", ctx.cat, name)));
    clip.frames = frames;
    clip.fps = *fps;

    // A base of zero frames would give an endless ratio; such a base counts as unsized.
    if (const auto baseFrames = base ? numberAt(*base, "frames") : std::nullopt; baseFrames && *baseFrames != 0) {
        // A 36-frame variant of a 24-frame base gets 1.5. This has to be set before the rest
        // frames below, which are scaled by it; without a sized base it stays 1 and they are
        // copied as they are.
        clip.variantRatio = static_cast<double>(frames) / *baseFrames;
    }
    // The entry's own rest frames are taken unscaled, and even an empty list of its own blocks
    // inheriting from the base.
    if (auto own = integersOf(member(entry, "restFrames"))) {
        clip.restFrames = std::move(*own);
    } else if (auto inherited = base ? integersOf(member(*base, "restFrames")) : std::nullopt) {
        clip.restFrames = scaledRestFrames(*inherited, clip.variantRatio);
    }

    auto facing = stringAt(entry, "facing");
    if (!facing && base) facing = stringAt(*base, "facing");
    // Any word other than "right" means left; with no word on the clip or its base, the clip faces
    // right.
    clip.facingRight = facing.value_or("right") == "right";
    if (const auto ends = stringAt(entry, "endsFacing")) clip.endsFacingRight = *ends == "right";

    // A variant is looked up under its base's name, so the suffix plays no part in the inferred
    // poses. The inferred pose fills in when the entry has no word or canonicalPose yields nothing
    // for it, separately for start and end.
    const auto inferred = inferredPoses(clip.variantOf ? *clip.variantOf : name);
    const auto startWord = stringAt(entry, "startsIn");
    const auto endWord = stringAt(entry, "endsIn");
    clip.startsIn = canonicalPose(startWord);
    if (!clip.startsIn && inferred) clip.startsIn = inferred->start;
    clip.endsIn = canonicalPose(endWord);
    if (!clip.endsIn && inferred) clip.endsIn = inferred->end;

    clip.endCenterPx = numberAt(entry, "endCenterPx");
    if (!clip.endCenterPx) clip.endCenterPx = numberAt(entry, "sitCenterPx");
    // Clips that both start and end sitting can take their centre from the layer's extents: a pair
    // of 40 and 100 gives 70. The poses must be settled before this test.
    if (!clip.endCenterPx && clip.startsIn == "sit" && clip.endsIn == "sit") {
        const auto ext = ctx.defaults.extents.find(name);
        if (ext != ctx.defaults.extents.end() && ext->second.size() == 2) {
            clip.endCenterPx = (ext->second[0] + ext->second[1]) / 2;
        }
    }

    auto loop = boolAt(entry, "loop");
    if (!loop && base) loop = boolAt(*base, "loop");
    clip.loop = loop.value_or(false);
    clip.offsetPx = numberAt(entry, "offsetPx").value_or(0);
    // An entry can enlarge the layer's height but not reduce it: with a default of 200, 260 is
    // taken and 150 becomes 200. The width below follows the same rule.
    clip.heightPx = std::max(ctx.defaults.height, numberAt(entry, "heightPx").value_or(ctx.defaults.height));
    clip.padTopPx = std::max(0.0, numberAt(entry, "padTopPx").value_or(0));
    clip.walkFrameAfter = intAt(entry, "walkFrameAfter");
    clip.shiftPx = numberAt(entry, "shiftPx");

    // The caller's flag overrides both files. Otherwise engine.json is asked before sprite.json,
    // and a clip with no alpha word counts as not premultiplied.
    if (ctx.assumePremultiplied) {
        clip.premultiplied = true;
    } else {
        auto alpha = engine ? engine->alpha : std::nullopt;
        if (!alpha) alpha = stringAt(entry, "alpha");
        clip.premultiplied = alpha == "premultiplied";
    }
    clip.root = RootCurve(rootList, frames);
    clip.width = std::max(ctx.defaults.width, numberAt(entry, "widthPx").value_or(ctx.defaults.width));
    clip.joinOut = intAt(entry, "joinOut");
    clip.joinIn = intAt(entry, "joinIn");

    if (const json* joins = member(entry, "joins"); joins && joins->is_object()) {
        for (const auto& [other, join] : joins->items()) {
            if (!join.is_object()) continue;
            const auto out = intAt(join, "joinOut");
            const auto in = intAt(join, "joinIn");
            // A join needs both frames; half a pair is dropped. The verdict is read independently,
            // so a failed join is recorded in joinFail even when its frames are missing.
            if (out && in) clip.joins.emplace(other, ClipJoin{*out, *in});
            if (stringAt(join, "verdict") == "FAIL") clip.joinFail.insert(other);
        }
    }
    if (auto travel = numbersOf(member(entry, "travelPx"))) clip.travelPx = std::move(*travel);
    clip.travelNetPx = numberAt(entry, "travelNetPx").value_or(0);

    // These come from the clip's own layer, so clips of one sheet may differ in foot row, mirror
    // line and scale.
    clip.footRow = ctx.defaults.footRow;
    clip.mirrorPx = ctx.defaults.mirrorPx;
    clip.pxPerPt = ctx.defaults.pxPerPt;
    return clip;
}

// Root lists and alpha modes from every search folder's engine.json; the first file wins.
std::expected<std::map<std::string, EngineClip>, SpriteError> readEngineClips(
    std::string_view cat, const std::vector<fs::path>& searchDirs) {
    std::map<std::string, EngineClip> out;
    for (const auto& dir : searchDirs) {
        const fs::path path = dir / std::string(cat) / "engine.json";
        const auto text = readFile(path);
        // Any read failure skips the folder, because engine.json is optional. A file that can be
        // read but does not parse ends the load instead.
        if (!text) continue;
        auto doc = parseJson(path, *text);
        if (!doc) return std::unexpected(fileError(doc.error()));
        const json* clips = member(*doc, "clips");
        if (!isObjectOfObjects(clips)) continue;
        for (const auto& [name, entry] : clips->items()) {
            EngineClip& slot = out[name];
            // Precedence is settled per field: if the first file gives just an alpha mode, a later
            // one can still supply the root list. A malformed list leaves the slot open too.
            if (!slot.rootPx) slot.rootPx = numbersOf(member(entry, "rootPx"));
            if (!slot.alpha) slot.alpha = stringAt(entry, "alpha");
        }
    }
    return out;
}

// Checks the nesting of joinsFrom, where the leaving clip maps to following clips and each of
// those to a join. One misplaced value rejects the layer's whole table.
bool isObjectOfObjectsOfObjects(const json* v) {
    if (!isObjectOfObjects(v)) return false;
    for (const auto& [_, inner] : v->items()) {
        if (!isObjectOfObjects(&inner)) return false;
    }
    return true;
}

// Adds joins from the sheet-wide tables to clips already built. It must run after the last layer's
// clips are in, since both ends are looked up and their frame counts bound the join.
void addSheetJoins(const std::vector<Layer>& layers, std::map<std::string, ClipInfo>& clips) {
    for (const auto& layer : layers) {
        const json* joinsFrom = member(layer.doc, "joinsFrom");
        if (!isObjectOfObjectsOfObjects(joinsFrom)) continue;
        for (const auto& [from, targets] : joinsFrom->items()) {
            const auto a = clips.find(from);
            if (a == clips.end()) continue;
            for (const auto& [to, join] : targets.items()) {
                const auto b = clips.find(to);
                // Joins already on the clip win, whether from its own entry or an earlier layer's
                // table.
                if (b == clips.end() || a->second.joins.contains(to)) continue;
                const auto out = intAt(join, "joinOut");
                const auto in = intAt(join, "joinIn");
                // Both frames must exist in their clips: with 24 frames, 0 to 23 are accepted. A
                // rejected join stores nothing, so a later layer can still provide that pair.
                if (out && in && *out >= 0 && *out < a->second.frames && *in >= 0 && *in < b->second.frames) {
                    a->second.joins.emplace(to, ClipJoin{*out, *in});
                }
            }
        }
    }
}

std::map<std::string, std::vector<std::string>> storiesOf(const std::vector<Layer>& layers,
                                                           const std::map<std::string, ClipInfo>& clips) {
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& layer : layers) {
        const json* stories = member(layer.doc, "stories");
        if (!stories || !stories->is_object()) continue;
        for (const auto& [story, value] : stories->items()) {
            // The first usable version of a story wins. Rejected ones are not entered, so a later
            // layer may supply the same name.
            if (out.contains(story)) continue;
            // A story is either a plain array of clip names or an object holding that array under
            // "links".
            auto names = value.is_object() ? stringsOf(member(value, "links")) : stringsOf(&value);
            if (!names || names->empty()) continue;
            bool known = true;
            // A single unknown clip drops the whole story, so the names in a kept story can be
            // looked up in the sheet's clips.
            for (const auto& clip : *names) known = known && clips.contains(clip);
            if (known) out.emplace(story, std::move(*names));
        }
    }
    return out;
}

}  // namespace

std::string SpriteError::description() const {
    switch (kind) {
        case Kind::missing: return "missing: " + message;
        case Kind::invalid: return "invalid: " + message;
        case Kind::file: break;
    }
    return message;
}

// Works in passes: parse each sprite.json into a layer, take the sheet's geometry from one base
// layer, read the engine.json files, build the clips layer by layer, then add joins and stories.
// Earlier folders win on equal names, so the order of searchDirs matters.
std::expected<SpriteSheet, SpriteError> SpriteSheet::load(std::string_view name,
                                                          const std::vector<fs::path>& searchDirs,
                                                          bool assumePremultiplied) {
    const std::string cat(name);
    std::vector<Layer> layers;
    for (const auto& dir : searchDirs) {
        const fs::path path = dir / cat / "sprite.json";
        // A folder without sprite.json is passed over, but one whose file exists and cannot be
        // read or parsed ends the load, even if other folders are fine.
        if (!fileExists(path)) continue;
        const auto text = readFile(path);
        if (!text) return std::unexpected(fileError(text.error()));
        auto doc = parseJson(path, *text);
        if (!doc) return std::unexpected(fileError(doc.error()));
        if (!doc->is_object() || doc->empty() || !isObjectOfObjects(member(*doc, "clips"))) {
            return std::unexpected(invalid(path.string() + ": no clips"));
        }
        layers.push_back({dir, std::move(*doc)});
    }
    if (layers.empty()) return std::unexpected(SpriteError{SpriteError::Kind::missing,
                                                           cat + "/sprite.json in " + quotedList(searchDirs)});

    // The first layer that has a "walk" entry sets the sheet's geometry; if none has one, the
    // first layer does. The pointer relies on `layers` not growing any more.
    const Layer* baseLayer = &layers.front();
    for (const auto& layer : layers) {
        if (layer.doc["clips"].contains("walk")) {
            baseLayer = &layer;
            break;
        }
    }
    const auto width = numberAt(baseLayer->doc, "width");
    const auto height = numberAt(baseLayer->doc, "height");
    const auto footRow = numberAt(baseLayer->doc, "footRow");
    // These three are required of the base layer alone; other layers may omit them and take the
    // sheet's values.
    if (!width || !height || !footRow) return std::unexpected(invalid(cat + "/sprite.json: width/height/footRow"));

    SpriteSheet sheet;
    sheet.name = cat;
    sheet.width = *width;
    sheet.height = *height;
    sheet.footRow = *footRow;
    sheet.pxPerPt = numberAt(baseLayer->doc, "pxPerPt").value_or(2);
    // Without a value the mirror line is the middle of the frame: a width of 400 gives 200.
    sheet.mirrorPx = numberAt(baseLayer->doc, "mirrorPx").value_or(*width / 2);
    for (const auto& layer : layers) {
        // emplace keeps an existing key, so the earliest layer's extents for a clip stay.
        for (auto& [clip, list] : extentsOf(layer.doc)) sheet.extents.emplace(clip, std::move(list));
    }

    auto engineClips = readEngineClips(cat, searchDirs);
    if (!engineClips) return std::unexpected(engineClips.error());

    for (const auto& layer : layers) {
        const double layerWidth = numberAt(layer.doc, "width").value_or(sheet.width);
        const LayerDefaults defaults{
            layerWidth,
            numberAt(layer.doc, "height").value_or(sheet.height),
            numberAt(layer.doc, "footRow").value_or(sheet.footRow),
            numberAt(layer.doc, "pxPerPt").value_or(sheet.pxPerPt),
            numberAt(layer.doc, "mirrorPx").value_or(layerWidth / 2),
            extentsOf(layer.doc),
        };
        const ClipContext ctx{name, searchDirs, layer, defaults, *engineClips, assumePremultiplied};
        for (const auto& [clipName, entry] : layer.doc["clips"].items()) {
            // An earlier layer's clip shadows this one completely; fields of the two entries are
            // not merged.
            if (sheet.clips.contains(clipName)) continue;
            auto clip = buildClip(ctx, clipName, entry);
            if (!clip) return std::unexpected(clip.error());
            // An empty result means the entry was left out, which leaves the name open for the
            // following layers.
            if (*clip) sheet.clips.emplace(clipName, std::move(**clip));
        }
    }
    // Both steps look clips up by name across layers, so they have to wait until the clip map is
    // complete.
    addSheetJoins(layers, sheet.clips);
    sheet.stories = storiesOf(layers, sheet.clips);
    return sheet;
}

}  // namespace zephrane
