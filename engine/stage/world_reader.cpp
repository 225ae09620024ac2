// Reads a world description key by key; values of the wrong form fall back silently, only
// an unreadable text or a missing name is an error.
#include "engine/stage/world_reader.hpp"

#include "core/text.hpp"
#include "engine/choreo/settings.hpp"
#include "engine/core/pose_words.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace zephrane {
namespace {

using nlohmann::json;
using choreo::Names;
using choreo::NameSet;
using choreo::SecondsRange;

// Stands in for a missing stage section, so the readers below need no special case.
const json kEmptyObject = json::object();

// JSON true and false count as 1 and 0 wherever a number is read.
std::optional<double> number(const json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    return std::nullopt;
}

// Truncated toward zero, held inside int's range.
int integer(double d) {
    // The limits are tested before the cast, because casting a double beyond int's range is
    // undefined. 2.7 gives 2, -2.7 gives -2 and 3e9 gives 2147483647.
    const double t = std::trunc(d);
    if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(t);
}

// Gives a shared null value when the key is missing or the holder is no object, so the callers'
// type tests simply fail and the fallback applies. The result is a reference into the holder and
// must not outlive it.
const json& member(const json& object, const char* key) {
    static const json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// Entries that are not strings are skipped one by one; the rest of the list is kept.
Names texts(const json& v) {
    Names out;
    if (!v.is_array()) return out;
    for (const auto& e : v) {
        if (e.is_string()) out.push_back(e.get<std::string>());
    }
    return out;
}

NameSet textSet(const json& v) {
    const Names list = texts(v);
    return {list.begin(), list.end()};
}

// Name -> list of texts; a member that is no array (a "_" note, say) gives an empty list.
std::map<std::string, Names> listMap(const json& v) {
    std::map<std::string, Names> out;
    if (!v.is_object()) return out;
    for (const auto& [key, value] : v.items()) out[key] = texts(value);
    return out;
}

// A key whose value is no array stays in the map with an empty set, as in listMap.
std::map<std::string, NameSet> setMap(const json& v) {
    std::map<std::string, NameSet> out;
    for (auto& [key, list] : listMap(v)) out[key] = NameSet(list.begin(), list.end());
    return out;
}

// Skipped entries leave no gap, so later numbers move up: ["x", 1, 2] gives {1, 2}. Callers that
// check the length see the shortened list.
std::vector<double> numbers(const json& v) {
    std::vector<double> out;
    if (!v.is_array()) return out;
    for (const auto& e : v) {
        if (const auto n = number(e)) out.push_back(*n);
    }
    return out;
}

// Needs exactly two numbers in rising order; equal ends are allowed. [3, 5] is a range, while [5,
// 3] and [3] give nothing.
std::optional<SecondsRange> range(const json& v) {
    const auto n = numbers(v);
    if (n.size() != 2 || n[1] < n[0]) return std::nullopt;
    return SecondsRange{n[0], n[1]};
}

// Unlike listMap, a member of the wrong form is left out altogether.
std::map<std::string, double> numberMap(const json& v) {
    std::map<std::string, double> out;
    if (!v.is_object()) return out;
    for (const auto& [key, value] : v.items()) {
        if (const auto n = number(value)) out[key] = *n;
    }
    return out;
}

// Cat name, then clip name, to a pair of frames. A clip's value is either the pair itself or an
// object holding it under "at".
std::map<std::string, std::map<std::string, choreo::JoinFrames>> selfJoins(const json& v) {
    std::map<std::string, std::map<std::string, choreo::JoinFrames>> out;
    if (!v.is_object()) return out;
    for (const auto& [cat, clips] : v.items()) {
        if (!clips.is_object()) continue;
        std::map<std::string, choreo::JoinFrames> joins;
        for (const auto& [clip, value] : clips.items()) {
            // Both branches refer to existing values, so nothing is copied. The contains test must
            // come first, because indexing a constant object with a missing key is not allowed.
            const json& at = value.is_object() && value.contains("at") ? value["at"] : value;
            const auto n = numbers(at);
            if (n.size() == 2) joins[clip] = {integer(n[0]), integer(n[1])};
        }
        // A cat without a single usable pair gets no entry, whereas stops() below keeps such a cat
        // with an empty map.
        if (!joins.empty()) out[cat] = std::move(joins);
    }
    return out;
}

std::map<std::string, std::map<std::string, int>> stops(const json& v) {
    std::map<std::string, std::map<std::string, int>> out;
    if (!v.is_object()) return out;
    for (const auto& [cat, clips] : v.items()) {
        // Creates the cat's entry before its clips are read, so it exists even if none of them is
        // a number.
        auto& frames = out[cat];
        for (const auto& [clip, frame] : numberMap(clips)) frames[clip] = integer(frame);
    }
    return out;
}

std::map<std::string, std::map<std::string, Names>> moodPrefs(const json& v) {
    std::map<std::string, std::map<std::string, Names>> out;
    if (!v.is_object()) return out;
    for (const auto& [cat, moods] : v.items()) out[cat] = listMap(moods);
    return out;
}

// Keys are lowered for ASCII letters only, and values stay as written. If two keys differ only in
// case, the later one in the object's sorted order wins, so "sit" replaces "Sit".
PoseAliases poseAliasTable(const json& v) {
    PoseAliases out;
    if (!v.is_object()) return out;
    for (const auto& [key, value] : v.items()) {
        if (!value.is_string()) continue;
        std::string lowered = key;
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        out[lowered] = value.get<std::string>();
    }
    return out;
}

// Fields are overwritten only by usable values; for the optional settings a missing or malformed
// member leaves the default of a fresh World.
choreo::World readWorld(std::string name, const json& engine, const json& stage) {
    choreo::World w;
    w.name = std::move(name);
    if (const json& entry = member(engine, "entry"); entry.is_string()) w.entry = entry.get<std::string>();
    w.restClips = listMap(member(engine, "restClips"));
    w.breaths = listMap(member(engine, "breaths"));
    w.sidestep = listMap(member(engine, "sidestep"));
    if (const auto gap = range(member(engine, "stepGapS"))) w.stepGap = *gap;
    w.stepMoods = textSet(member(engine, "stepMoods"));
    if (const json& frames = member(engine, "reportFrames"); frames.is_boolean()) w.reportFrames = frames.get<bool>();
    w.selfJoins = selfJoins(member(engine, "selfJoins"));
    for (const auto& [cat, home] : numberMap(member(stage, "homes"))) {
        // Only shares strictly between 0 and 1 are kept; 0, 1 and anything beyond leave the cat
        // without a home entry.
        if (home > 0 && home < 1) w.homes[cat] = home;
    }
    for (const auto& [cat, facing] : numberMap(member(stage, "facing"))) {
        // Only the sign counts: 0.3 becomes 1 and -4 becomes -1. Zero gives no direction and is
        // left out.
        if (facing != 0) w.facing[cat] = facing > 0 ? 1.0 : -1.0;
    }
    w.front = texts(member(stage, "front"));
    if (const auto share = number(member(stage, "sizeShare")); share && *share > 0) w.sizeShare = *share;
    return w;
}

// Builds the tables in a local value without touching the planner; parseWorld applies them later.
choreo::WorldSettings readTables(const json& engine) {
    choreo::WorldSettings t;
    t.excluded = setMap(member(engine, "excluded"));
    t.standActions = listMap(member(engine, "standActions"));
    t.dozeNames = textSet(member(engine, "dozeNames"));
    t.stops = stops(member(engine, "stops"));
    t.badJoins = setMap(member(engine, "badJoins"));
    t.hoverLook = textSet(member(engine, "hoverLook"));
    t.allowed24 = textSet(member(engine, "allowed24"));
    t.special = textSet(member(engine, "special"));
    t.onlyInMoods = setMap(member(engine, "onlyInMoods"));
    t.moodPrefs = moodPrefs(member(engine, "moodPrefs"));
    t.clickLadder = listMap(member(engine, "clickLadder"));
    t.rareGapS = numberMap(member(engine, "rareGapS"));
    t.resetActions = listMap(member(engine, "resetActions"));
    if (const json& fillers = member(engine, "moodFillerS"); fillers.is_object()) {
        for (const auto& [mood, value] : fillers.items()) {
            if (const auto r = range(value)) t.moodFillerS[mood] = *r;
        }
    }
    // Prefixes are stored in folded form, not as the text spells them.
    for (const auto& prefix : texts(member(engine, "lookPrefixes"))) t.lookPrefixes.push_back(foldedName(prefix));
    // Stays empty when the member is missing or not a number, so that "not given" remains distinct
    // from zero.
    t.peekShare = number(member(engine, "peekShare"));
    return t;
}

// Actors are the cats named in homes or restClips, each listed once. The aliases come from the
// global table rather than the parsed text, so this must run after setPoseAliases.
json report(const choreo::World& w) {
    NameSet actors;
    for (const auto& [cat, _] : w.homes) actors.insert(cat);
    for (const auto& [cat, _] : w.restClips) actors.insert(cat);
    json aliases = json::object();
    for (const auto& [word, alias] : poseAliases()) aliases[word] = alias;
    json sidestep = json::object();
    for (const auto& [cat, clips] : w.sidestep) sidestep[cat] = clips;
    return json{{"world", w.name},
                {"entry", w.entry},
                {"actors", Names(actors.begin(), actors.end())},
                {"poseAliases", std::move(aliases)},
                {"sidestep", std::move(sidestep)}};
}

}  // namespace

// Every test that can reject the text comes before the three calls that store something, which is
// how a rejected text leaves the present world untouched. Keep new checks above those calls.
std::expected<nlohmann::json, WorldError> parseWorld(std::string_view text) {
    json top;
    try {
        top = json::parse(bv::utf8_lossy(text));
    } catch (const json::exception& e) {
        return std::unexpected(WorldError{"json", e.id, e.what()});
    }
    // The reader takes only an array or an object at the top, as a strict JSON reader does.
    if (!top.is_structured()) {
        return std::unexpected(WorldError{"json", 1, "the JSON text does not start with an array or an object"});
    }
    // An array passes the test above, since it is valid at the top of a JSON text, and is turned
    // away here under the other domain.
    if (!top.is_object()) return std::unexpected(WorldError{"zephrane.world", 1, "not a JSON object"});

    // Without an "engine" object the top level itself is read as the engine part, so a flat
    // description works too.
    const json& engine = member(top, "engine").is_object() ? top["engine"] : top;
    // The top level's name wins, and the engine part's is asked only if that is no string. A
    // pointer is used because a reference could not be pointed elsewhere.
    const json* nameValue = &member(top, "world");
    if (!nameValue->is_string()) nameValue = &member(engine, "world");
    // The order matters: get_ref throws on a value that is not a string, so the type is tested
    // first.
    if (!nameValue->is_string() || nameValue->get_ref<const std::string&>().empty() ||
        nameValue->get_ref<const std::string&>() == choreo::kBuiltInWorld) {
        return std::unexpected(WorldError{"zephrane.world", 2, "no world name (or the cats': they need none)"});
    }
    // Looked for at the top level, then inside the engine part; failing both, the empty object
    // leaves the stage's values at their defaults.
    const json* stage = &kEmptyObject;
    if (member(top, "stage").is_object()) stage = &top["stage"];
    else if (member(engine, "stage").is_object()) stage = &engine["stage"];

    choreo::World world = readWorld(nameValue->get<std::string>(), engine, *stage);
    const choreo::WorldSettings tables = readTables(engine);
    setPoseAliases(poseAliasTable(member(engine, "poseAliases")));
    // Must precede setCurrentWorld, which takes the world by move; its name could not be relied on
    // afterwards. For the same reason the report reads the stored world, not the local one.
    choreo::applyWorldSettings(world.name, tables);
    choreo::setCurrentWorld(std::move(world));
    return report(choreo::currentWorld());
}

}  // namespace zephrane
