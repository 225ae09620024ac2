// Pose words: the built-in mapping, the alias table and poses read off clip names.
#include "engine/core/pose_words.hpp"

#include <gtest/gtest.h>

namespace zephrane {
namespace {

using Pose = std::optional<std::string>;

class PoseWords : public ::testing::Test {
protected:
    void TearDown() override { setPoseAliases({}); }
};

TEST_F(PoseWords, NormalizedPoseMapsWordsInAnyCase) {
    const struct {
        std::optional<std::string_view> word;
        Pose pose;
    } cases[] = {
        {"Walk", "stand"}, {"STAND", "stand"}, {"sit", "sit"},   {"Loaf", "sit"},  {"sleep", "lie"},
        {"lie", "lie"},    {"DOZE", "doze"},   {"curl", "curl"}, {"perch", {}},    {"", {}},
        {std::nullopt, {}}, {"sit ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalizedPose(c.word), c.pose) << (c.word ? *c.word : "<none>");
    }
}

TEST_F(PoseWords, CanonicalPoseAppliesAliasesFirst) {
    setPoseAliases({{"perch", "sit"}, {"roost", "hover"}, {"sit", "lie"}});
    const struct {
        std::optional<std::string_view> word;
        Pose pose;
    } cases[] = {
        {"Perch", "sit"},
        {"roost", {}},    // alias to a word outside the vocabulary
        {"SIT", "lie"},   // an alias overrides the built-in meaning of a canonical word
        {"stand", "stand"},
        {std::nullopt, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canonicalPose(c.word), c.pose) << (c.word ? *c.word : "<none>");
    }
    EXPECT_EQ(poseAliases().size(), 3u);
    setPoseAliases({});
    EXPECT_EQ(canonicalPose("perch"), std::nullopt);
    EXPECT_EQ(canonicalPose("sit"), "sit");
}

TEST_F(PoseWords, InferredPosesFromTheFirstWordOfAClipName) {
    const struct {
        std::string_view name;
        Pose start;
        Pose end;
    } cases[] = {
        {"sitDown_2", "stand", "sit"},
        {"t\u00f5useb-slow", "sit", "stand"},   // o with tilde, precomposed
        {"to\u0303useb", "sit", "stand"},       // the same letter written as o and a mark
        {"N\u00c4GU", "sit", "sit"},            // capital a with two dots
        {"\u00d5LG_left", "sit", "sit"},
        {"--wake", "lie", "stand"},
        {"walk", "stand", "stand"},
        {"Sleep", "lie", "lie"},
        {"sleepIn-2", "stand", "lie"},
        {"istubmaha", "stand", "sit"},
        {"vaatabsind", "sit", "sit"},
        {"walk2", {}, {}},
        {"", {}, {}},
        {"--", {}, {}},
        {"sitting", {}, {}},
        {"\xff" "walk", {}, {}},  // a stray byte stays and spoils the word
    };
    for (const auto& c : cases) {
        const auto poses = inferredPoses(c.name);
        EXPECT_EQ(poses ? Pose(poses->start) : Pose(), c.start) << c.name;
        EXPECT_EQ(poses ? Pose(poses->end) : Pose(), c.end) << c.name;
    }
}

}  // namespace
}  // namespace zephrane
