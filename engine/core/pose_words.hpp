// Pose words: the five canonical body poses, the mapping of a sheet's own pose words onto
// them, the process-wide alias table a world adds words through, and the poses read off a
// clip's name.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zephrane {

// Lowercased pose word -> pose word that normalizedPose understands.
using PoseAliases = std::map<std::string, std::string>;

struct InferredPoses {
    std::string start;
    std::string end;
};

// Case and diacritics dropped (Latin letters to their base letter, combining marks gone),
// without locale rules.
std::string foldedName(std::string_view name);

// "stand", "sit", "lie", "doze", "curl" or none; letter case is ignored.
std::optional<std::string> normalizedPose(std::optional<std::string_view> word);

// As normalizedPose, but a word found in the alias table is replaced by its alias first.
std::optional<std::string> canonicalPose(std::optional<std::string_view> word);

// Start and end pose from the first word of a clip name, or none.
std::optional<InferredPoses> inferredPoses(std::string_view clipName);

// The alias table is read while sheets load and replaced whole when a world is read; both
// happen on the main thread only, so it has no lock.
const PoseAliases& poseAliases();
void setPoseAliases(PoseAliases aliases);

}  // namespace zephrane
