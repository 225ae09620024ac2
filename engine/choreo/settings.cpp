// The settings store: built-in tables, the world replacement rules, the environment.
#include "engine/choreo/settings.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace zephrane::choreo {
namespace {

// Keeps one process-wide store of planner tables, environment values, the current world and the
// environment lookup. The tables are filled with the built-in values on first use;
// applyWorldSettings() then overwrites them in place for another world. Environment values are
// parsed through the lookup on first request and cached until setEnvironmentLookup() or
// resetSettings() drops them. The mutex guards filling and resetting, not later use of the
// references handed out.
struct Store {
    std::mutex lock;
    std::optional<Settings> settings;
    std::optional<EnvironmentSettings> environment;
    World world;
    EnvironmentLookup lookup;
};

Store& store() {
    static Store s;
    return s;
}

// The name is copied because getenv needs a terminating null, which a string_view does not
// promise. A variable set to nothing gives an empty string, not none.
std::optional<std::string> processEnvironment(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

Settings& mutableSettings() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    if (!s.settings) s.settings = Settings::builtIn();
    return *s.settings;
}

// The whole piece must be a finite number. from_chars skips no blanks, so "60" is read but " 60"
// is refused.
std::optional<double> number(std::string_view piece) {
    double v = 0;
    const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
    if (ec != std::errc{} || end != piece.data() + piece.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

Settings Settings::builtIn() {
    Settings s;
    s.moodPrefs = {
        {"duvedo",
         {{"ready", {"groomFace", "groomShoulder", "groomChest", "pawOverEdge"}},
          {"normal", {"groomChest", "groomFace", "groomShoulder", "pawOverEdge"}},
          {"low", {"pawDown", "groomChest"}},
          {"critical", {"holdOn"}},
          {"empty", {}},
          {"stale", {"groomChest"}},
          {"free", {}}}},
        {"vido",
         {{"ready", {"groomFace", "groomShoulder", "pawPatEdge", "yawn"}},
          {"normal", {"pawPatEdge", "groomFace", "groomShoulder", "yawn"}},
          {"low", {"pawPatEdge", "groomShoulder"}},
          {"critical", {}},
          {"empty", {}},
          {"free", {}},
          {"stale", {"pawPatEdge", "groomFace"}}}},
    };
    s.moodFillerS = {{"ready", {1, 3.5}},    {"normal", {1.5, 4.5}}, {"low", {1, 3.5}}, {"critical", {5, 10}},
                     {"empty", {6, 12}},     {"stale", {2, 5}},      {"free", {4, 9}}};
    s.lookPrefixes = {"vaatab", "look"};
    s.rareGapS = {{"pawDown", 600}, {"holdOn", 60}};
    s.resetActions = {{"duvedo", {"happyPaw"}}, {"vido", {"pawPatEdge", "groomFace"}}};
    s.clickLadder = {{"duvedo", {"lookAtYouSit", "happyPaw", "groomFace"}},
                     {"vido", {"lookAtYouSit", "pawPatEdge", "yawn", "groomFace"}}};
    // actionRoute() refuses a standing clip not listed here for the cat, apart from slipOverEdge.
    s.standActions = {{"vido", {"standLook", "leanOverEdge"}}, {"duvedo", {"standLook", "stretch"}}};
    s.excluded = {{"vido", {"loaf", "groomChest", "standLook", "leanOverEdge", "flyHunt", "slipOverEdge"}},
                  {"duvedo", {"loaf", "tailOverEdge"}}};
    s.dozeNames = {"sitSleepIn", "sitSleep", "sitWake", "sitWakeLook"};
    s.stops = {{"vido", {{"idle", 181}}}, {"duvedo", {{"lookAtYou", 181}}}};
    // Maps a playing clip to those that must not follow it directly; settle() puts sitIdle between
    // them.
    s.badJoins = {{"pawOverEdge", {"sitCurl"}}};
    s.hoverLook = {"duvedo"};
    s.allowed24 = {"sitDown", "sitUp", "slipOverEdge", "flyHunt"};
    s.special = {"flyHunt", "slipOverEdge", "happyPaw", "holdOn"};
    s.onlyInMoods = {{"yawn", {"ready", "normal"}}};
    s.peekShare = 0.33;
    return s;
}

const Settings& settings() { return mutableSettings(); }

void applyWorldSettings(std::string_view worldName, const WorldSettings& from) {
    // The built-in name returns early, so it does not bring the built-in tables back after another
    // world; resetSettings() does that.
    if (worldName == kBuiltInWorld) return;
    Settings& s = mutableSettings();
    // Assigns just the base part: each table in it is replaced, and becomes empty where the world
    // gives none. The pauses, look prefixes and peek share lie outside it and are handled below.
    static_cast<ReplacedTables&>(s) = from;
    for (const auto& [mood, range] : from.moodFillerS) {
        // Pauses are merged mood by mood. A range such as 5 to 2 is skipped and the mood keeps
        // what it had.
        if (std::isfinite(range.lower) && std::isfinite(range.upper) && range.lower <= range.upper) {
            s.moodFillerS[mood] = range;
        }
    }
    if (!from.lookPrefixes.empty()) s.lookPrefixes = from.lookPrefixes;
    // Both bounds are exclusive: 0.39 is taken, 0.4 is ignored and the old share stays.
    if (from.peekShare && *from.peekShare > 0 && *from.peekShare < 0.4) s.peekShare = *from.peekShare;
}

const World& currentWorld() { return store().world; }
void setCurrentWorld(World world) { store().world = std::move(world); }

void setEnvironmentLookup(EnvironmentLookup lookup) {
    auto& s = store();
    std::lock_guard guard(s.lock);
    s.lookup = std::move(lookup);
    // Dropping the cache makes the next read use the new lookup. A reference from
    // environmentSettings() must not be kept across this call.
    s.environment.reset();
}

const EnvironmentLookup& environmentLookup() {
    auto& s = store();
    static const EnvironmentLookup process = processEnvironment;
    return s.lookup ? s.lookup : process;
}

// Pieces that are empty or not numbers are skipped, and exactly two numbers in order must remain:
// "60,180" and "60,,180" give 60 to 180, while "180,60", "60" and "1,2,3" give none.
std::optional<SecondsRange> environmentRange(std::string_view variable) {
    const std::string text = environmentLookup()(variable).value_or("");
    std::vector<double> numbers;
    std::string_view rest = text;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) {
            if (const auto v = number(piece)) numbers.push_back(*v);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (numbers.size() != 2 || numbers[0] > numbers[1]) return std::nullopt;
    return SecondsRange{numbers[0], numbers[1]};
}

// The lookup runs with the lock released, so one that itself calls settings() does not block on
// the same mutex.
const EnvironmentSettings& environmentSettings() {
    auto& s = store();
    {
        std::lock_guard guard(s.lock);
        if (s.environment) return *s.environment;
    }
    EnvironmentSettings e;
    e.walkGap = environmentRange("ZEPHID_WALK_GAP").value_or(e.walkGap);
    e.exitGap = environmentRange("ZEPHID_EXIT_GAP").value_or(e.exitGap);
    e.awayTime = environmentRange("ZEPHID_AWAY").value_or(e.awayTime);
    e.d1Old = environmentLookup()("ZEPHID_D1_OLD") == std::optional<std::string>("1");
    std::lock_guard guard(s.lock);
    // Checked again because another first reader may have stored its result meanwhile; that one is
    // kept, so references to it stay good.
    if (!s.environment) s.environment = e;
    return *s.environment;
}

void resetSettings() {
    auto& s = store();
    std::lock_guard guard(s.lock);
    // Assigned directly, because mutableSettings() would take the lock already held here.
    s.settings = Settings::builtIn();
    s.environment.reset();
    s.world = World{};
    s.lookup = nullptr;
}

}  // namespace zephrane::choreo
