// The world reader: its rules key by key, its errors, and the built-in parrot world.
#include "engine/choreo/settings.hpp"
#include "engine/core/pose_words.hpp"
#include "engine/stage/world_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace zephrane;
using nlohmann::json;

namespace {

// parseWorld writes to global settings and pose aliases, so both are reset before and after each
// test; otherwise a table set in one test would reach the next.
class WorldReader : public ::testing::Test {
protected:
    void SetUp() override { choreo::resetSettings(); setPoseAliases({}); }
    void TearDown() override { choreo::resetSettings(); setPoseAliases({}); }

    // Wraps the given keys as the engine section of a world named "w" and returns the parsed
    // result. A failure is reported with EXPECT because gtest's fatal checks can't be used in a
    // function that returns a value; the caller then gets a null object.
    static json read(const json& engine) {
        json doc = {{"world", "w"}, {"engine", engine}};
        auto r = parseWorld(doc.dump());
        EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
        return r ? *r : json();
    }
};

TEST_F(WorldReader, ErrorsChangeNothing) {
    const struct {
        const char* text;
        std::string domain;
        // A code of -1 means that only the domain is compared.
        int code;
    } cases[] = {
        {R"({"world": "zephid"})", "zephrane.world", 2},
        {R"({"world": ""})", "zephrane.world", 2},
        {R"({"world": 5})", "zephrane.world", 2},
        {R"({})", "zephrane.world", 2},
        {R"({"world": "zephid", "engine": {"world": "x"}})", "zephrane.world", 2},
        {R"([1, 2])", "zephrane.world", 1},
        {R"({"world": )", "json", -1},
        {R"(7)", "json", -1},
    };
    // Gives the settings a known state first. Each bad text below must leave this name and this
    // excluded list as they are, which shows that nothing is applied before the whole text is
    // accepted.
    ASSERT_TRUE(parseWorld(R"({"world": "first", "engine": {"excluded": {"a": ["x"]}}})"));
    for (const auto& c : cases) {
        auto r = parseWorld(c.text);
        // Fatal, since asking a successful result for its error would be undefined.
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().domain, c.domain) << c.text;
        if (c.code >= 0) {
            EXPECT_EQ(r.error().code, c.code) << c.text;
        }
        if (c.code == 1) {
            EXPECT_EQ(r.error().message, "not a JSON object");
        }
        if (c.code == 2) {
            EXPECT_EQ(r.error().message, "no world name (or the cats': they need none)");
        }
        EXPECT_EQ(choreo::currentWorld().name, "first") << c.text;
        EXPECT_EQ(choreo::settings().excluded.at("a"), choreo::NameSet{"x"}) << c.text;
    }
}

TEST_F(WorldReader, FlatObjectIsTheEngineSection) {
    // With no "engine" key the top level is read as that section, so "entry" is found there, while
    // "stage" still supplies the homes that make "a" an actor.
    auto r = parseWorld(R"({"world": "x", "entry": "appear", "stage": {"homes": {"a": 0.5}}})");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["entry"], "appear");
    EXPECT_EQ((*r)["actors"], json({"a"}));
    EXPECT_EQ(choreo::currentWorld().entry, "appear");
}

TEST_F(WorldReader, RangesAndStageValues) {
    const struct {
        json stepGap;
        // In turn: a reversed pair is put in order, a string between two numbers is skipped, equal
        // ends are kept, three numbers are refused, and true counts as 1. The refused list gives
        // the default 60 to 180 and not the 7 to 7 of the call before it.
        double lower, upper;
    } gaps[] = {{{180, 60}, 60, 180}, {{5, "x", 10}, 5, 10}, {{7, 7}, 7, 7}, {{1, 2, 3}, 60, 180}, {{true, 4}, 1, 4}};
    for (const auto& g : gaps) {
        read({{"stepGapS", g.stepGap}});
        EXPECT_EQ(choreo::currentWorld().stepGap, (choreo::SecondsRange{g.lower, g.upper})) << g.stepGap;
    }
    json doc = {{"world", "w"},
                {"stage",
                 {{"homes", {{"a", 0}, {"b", 1}, {"c", 0.5}}},
                  {"facing", {{"a", 0}, {"b", -3}, {"c", 0.2}}},
                  {"front", {"b", 3, "a"}},
                  {"sizeShare", 5}}}};
    ASSERT_TRUE(parseWorld(doc.dump()));
    const auto& w = choreo::currentWorld();
    // Homes must lie strictly between 0 and 1, so "a" at 0 and "b" at 1 are dropped.
    EXPECT_EQ(w.homes, (std::map<std::string, double>{{"c", 0.5}}));
    // Only the sign of a facing counts: -3 becomes -1, 0.2 becomes 1, and 0 has no direction and
    // is dropped.
    EXPECT_EQ(w.facing, (std::map<std::string, double>{{"b", -1}, {"c", 1}}));
    EXPECT_EQ(w.front, (choreo::Names{"b", "a"}));
    EXPECT_EQ(w.sizeShare, 5);
    for (double bad : {0.0, -1.0}) {
        doc["stage"]["sizeShare"] = bad;
        ASSERT_TRUE(parseWorld(doc.dump()));
        // A share that isn't positive leaves the value unset and doesn't keep the 5 from the call
        // before.
        EXPECT_FALSE(choreo::currentWorld().sizeShare.has_value()) << bad;
    }
}

TEST_F(WorldReader, ListsJoinsAndAliases) {
    // The same join in its two accepted forms: a bare pair, or an object with the pair under "at".
    const json self[] = {{{"a", {{"elab", {10, 2}}}}}, {{"a", {{"elab", {{"at", {10, 2}}}}}}}};
    for (const auto& s : self) {
        read({{"selfJoins", s}});
        EXPECT_EQ(choreo::currentWorld().selfJoins.at("a").at("elab"), (choreo::JoinFrames{10, 2}));
    }
    // A pair with one number leaves no entry, not even an empty table for "a". The "_" note is
    // skipped as well.
    for (const json& s : {json{{"a", {{"elab", {{"at", {10}}}}}}}, json{{"_", "note"}}}) {
        read({{"selfJoins", s}});
        EXPECT_TRUE(choreo::currentWorld().selfJoins.empty()) << s;
    }
    // In restClips the "_" note is not skipped but becomes a key with an empty list. For aliases
    // the pose is stored in lower case and a value that isn't text is dropped.
    read({{"restClips", {{"a", {"x", 3, "y"}}, {"_", "note"}}}, {"poseAliases", {{"Perch", "sit"}, {"Lie", 2}}}});
    EXPECT_EQ(choreo::currentWorld().restClips,
              (std::map<std::string, choreo::Names>{{"a", {"x", "y"}}, {"_", {}}}));
    EXPECT_EQ(poseAliases(), (PoseAliases{{"perch", "sit"}}));
    // A stop loses its fraction, 12.9 to 12, and one that isn't a number is dropped. A bird whose
    // value is no object keeps an empty table.
    read({{"stops", {{"a", {{"x", 12.9}, {"y", "n"}}}, {"b", 3}}}});
    EXPECT_EQ(choreo::settings().stops,
              (std::map<std::string, std::map<std::string, int>>{{"a", {{"x", 12}}}, {"b", {}}}));
}

TEST_F(WorldReader, LaterCallsKeepMergedTablesAndEmptyTheOthers) {
    read({{"moodFillerS", {{"ready", {4, 10}}, {"low", {9, 1}}}}, {"excluded", {{"a", {"x"}}}},
          {"lookPrefixes", {"Vaatab", "Ülev"}}});
    EXPECT_EQ(choreo::settings().moodFillerS.at("ready"), (choreo::SecondsRange{4, 10}));
    // Unlike stepGapS, a reversed range is not turned round here: 9 and 1 do not become 1 to 9.
    EXPECT_EQ(choreo::settings().moodFillerS.at("low"), (choreo::SecondsRange{1, 3.5}));
    EXPECT_EQ(choreo::settings().lookPrefixes, (choreo::Names{"vaatab", "ulev"}));
    // A list without any text leaves the earlier prefixes in place. The same call doesn't mention
    // the other two tables: moodFillerS keeps its values and excluded is emptied.
    read({{"lookPrefixes", json::array({1, 2})}});
    EXPECT_EQ(choreo::settings().moodFillerS.at("ready"), (choreo::SecondsRange{4, 10}));
    EXPECT_TRUE(choreo::settings().excluded.empty());
    EXPECT_EQ(choreo::settings().lookPrefixes, (choreo::Names{"vaatab", "ulev"}));
}

TEST_F(WorldReader, ActorsAreHomesAndRestClipKeys) {
    auto r = parseWorld(R"({"world": "w", "stage": {"homes": {"b": 0.5}}, "engine": {"restClips": {"a": [], "b": []}}})");
    ASSERT_TRUE(r);
    // The keys of both tables are joined, sorted and listed once each; an empty rest list still
    // makes its bird an actor.
    EXPECT_EQ((*r)["actors"], json({"a", "b"}));
}

TEST_F(WorldReader, PeekShareFollowsTheSettingsRule) {
    // Read from the settings and not written as a number, so the test holds whatever the default
    // is. 0.4 is refused and leaves it alone, while 0.25 is taken.
    const double before = choreo::settings().peekShare;
    read({{"peekShare", 0.4}});
    EXPECT_EQ(choreo::settings().peekShare, before);
    read({{"peekShare", 0.25}});
    EXPECT_EQ(choreo::settings().peekShare, 0.25);
}

TEST_F(WorldReader, BuiltInParrotWorld) {
    // If the file can't be opened the text stays empty, and the parse fails at the assertion
    // below.
    std::ifstream in(BV_WORLD_FILE);
    std::stringstream text;
    text << in.rdbuf();
    auto r = parseWorld(text.str());
    ASSERT_TRUE(r) << r.error().message;
    const json sidestep = {"nihkubParemale", "nihkubVasakule"};
    // Comparing the whole dump also catches a key too many. The library keeps object keys sorted,
    // so the order written here doesn't matter; the order inside the lists does.
    EXPECT_EQ(r->dump(), json({{"actors", {"emane", "isane"}},
                               {"entry", "appear"},
                               {"poseAliases", {{"perch", "sit"}}},
                               {"sidestep", {{"emane", sidestep}, {"isane", sidestep}}},
                               {"world", "revazeru"}})
                             .dump());
    const auto& w = choreo::currentWorld();
    EXPECT_EQ(w.stepGap, (choreo::SecondsRange{60, 180}));
    EXPECT_EQ(w.stepMoods, (choreo::NameSet{"ready", "normal", "stale"}));
    EXPECT_EQ(w.homes, (std::map<std::string, double>{{"isane", 0.36}, {"emane", 0.64}}));
    EXPECT_EQ(w.facing, (std::map<std::string, double>{{"isane", 1}, {"emane", -1}}));
    EXPECT_EQ(w.sizeShare, 0.2316);
    EXPECT_TRUE(w.reportFrames);
    // Leaving picture first, then the one returned to.
    EXPECT_EQ(w.selfJoins.at("isane").at("elab"), (choreo::JoinFrames{462, 13}));
    EXPECT_EQ(w.selfJoins.at("emane").at("elab"), (choreo::JoinFrames{460, 9}));
    EXPECT_EQ(choreo::settings().lookPrefixes, (choreo::Names{"vaatab", "look", "hiirule"}));
}

}  // namespace
