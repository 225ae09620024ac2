// The planner's process-wide settings: the world-keyed tables (built-in values are those of
// the older cat world), the fixed ones, the four read from the environment, and the current
// world record. Main thread only, except the first reads, which are made safe by a lock.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephrane::choreo {

// The older built-in world: its tables are the built-in defaults.
inline constexpr std::string_view kBuiltInWorld = "zephid";

struct SecondsRange {
    double lower = 0;
    double upper = 0;
    friend bool operator==(const SecondsRange&, const SecondsRange&) = default;
};

struct JoinFrames {
    int out = 0;
    int in = 0;
    friend bool operator==(const JoinFrames&, const JoinFrames&) = default;
};

// The current world description as the planner reads it.
struct World {
    std::string name{kBuiltInWorld};
    std::string entry = "walk";
    std::map<std::string, std::vector<std::string>> restClips;
    std::map<std::string, std::vector<std::string>> breaths;
    std::map<std::string, std::vector<std::string>> sidestep;
    SecondsRange stepGap{60, 180};
    std::set<std::string> stepMoods;
    std::map<std::string, double> homes;
    std::map<std::string, double> facing;
    std::vector<std::string> front;
    std::optional<double> sizeShare;
    bool reportFrames = false;
    std::map<std::string, std::map<std::string, JoinFrames>> selfJoins;

    bool isBuiltIn() const { return name == kBuiltInWorld; }
};

using Names = std::vector<std::string>;
using NameSet = std::set<std::string>;

// The world-keyed tables a world replaces whole (left empty where it gives none).
struct ReplacedTables {
    std::map<std::string, std::map<std::string, Names>> moodPrefs;
    std::map<std::string, double> rareGapS;
    std::map<std::string, Names> resetActions;
    std::map<std::string, Names> clickLadder;
    std::map<std::string, Names> standActions;
    std::map<std::string, NameSet> excluded;
    NameSet dozeNames;
    std::map<std::string, std::map<std::string, int>> stops;
    std::map<std::string, NameSet> badJoins;
    NameSet hoverLook;
    NameSet allowed24;
    NameSet special;
    std::map<std::string, NameSet> onlyInMoods;
};

// Every world-keyed table.
struct Settings : ReplacedTables {
    std::map<std::string, SecondsRange> moodFillerS;
    Names lookPrefixes;
    double peekShare = 0.33;

    static Settings builtIn();
};

// What a world's "engine" object gives, already typed by the world reader: the tables that
// are replaced whole, the mood pauses to merge, the look prefixes (empty: keep), and the
// peek share when it was a number.
struct WorldSettings : ReplacedTables {
    std::map<std::string, SecondsRange> moodFillerS;
    Names lookPrefixes;
    std::optional<double> peekShare;
};

// Fixed settings.
inline const NameSet kQuietMoods{"critical", "empty", "free"};
inline const NameSet kRareMoods{"ready", "normal"};
inline const NameSet kWalkMoods{"ready", "normal", "low", "stale"};
inline const std::map<std::string, double> kOneClipExits{{"exitRight", 1.0}};
// The pause after an action in a mood the table has no range for.
inline constexpr SecondsRange kDefaultFiller{1, 3.5};

const Settings& settings();
// The world reader's one call: applies the replacement rules for a world of that name
// ("zephid" changes nothing).
void applyWorldSettings(std::string_view worldName, const WorldSettings& from);

const World& currentWorld();
void setCurrentWorld(World world);

// Environment settings, read once through the lookup (name -> value, none when unset).
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;
struct EnvironmentSettings {
    SecondsRange walkGap{60, 180};
    SecondsRange exitGap{300, 600};
    SecondsRange awayTime{20, 29};
    bool d1Old = false;
};
// The process environment; tests hand in their own.
void setEnvironmentLookup(EnvironmentLookup lookup);
const EnvironmentLookup& environmentLookup();
const EnvironmentSettings& environmentSettings();

// Two numbers in order from a comma-separated value; none otherwise.
std::optional<SecondsRange> environmentRange(std::string_view variable);

// Back to the built-in tables and world, the environment to be read again.
void resetSettings();

}  // namespace zephrane::choreo
