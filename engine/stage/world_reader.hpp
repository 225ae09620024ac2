// The world reader: turns a world description (JSON text) into the current world record
// and the planner's world tables, and answers with a short report of what it stored.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace zephrane {

struct WorldError {
    std::string domain;  // "zephrane.world", or "json" for the JSON reader's own errors
    int code = 0;
    std::string message;
};

// Main thread only. On success the world and the tables are replaced and the report is
// {"actors", "entry", "poseAliases", "sidestep", "world"}; on failure nothing changes.
std::expected<nlohmann::json, WorldError> parseWorld(std::string_view text);

}  // namespace zephrane
