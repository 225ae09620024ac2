// Sprite sheets: a cat's folder of clip movies with sprite.json and engine.json, found in an
// ordered list of search folders that act as layers, read into one SpriteSheet value.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/root_curve.hpp"

namespace zephrane {

struct ClipJoin {
    int out = 0;  // leave this clip at this frame
    int in = 0;   // enter the following clip at this frame
};

struct ClipInfo {
    std::string name;
    std::filesystem::path file;
    int frames = 1;
    double fps = 0;
    bool loop = false;
    bool facingRight = true;
    std::optional<bool> endsFacingRight;
    double offsetPx = 0;
    double heightPx = 0;
    double padTopPx = 0;
    std::vector<int> restFrames;
    std::optional<int> walkFrameAfter;
    std::optional<double> shiftPx;
    bool premultiplied = false;
    RootCurve root;
    std::optional<std::string> variantOf;
    double variantRatio = 1;
    double width = 0;
    double footRow = 0;
    double mirrorPx = 0;
    double pxPerPt = 2;
    std::optional<std::string> startsIn;
    std::optional<std::string> endsIn;
    std::optional<double> endCenterPx;
    std::optional<int> joinOut;
    std::optional<int> joinIn;
    std::map<std::string, ClipJoin> joins;
    std::vector<double> travelPx;
    double travelNetPx = 0;
    std::set<std::string> joinFail;

    // Travel before a virtual frame: travelPx[v - 1] held to the list, else travelNetPx.
    double travel(long long beforeVirtual) const;
};

struct StageRoom {
    double above = 0;  // points above the ground line
    double below = 0;  // points below it
};

struct SpriteError {
    enum class Kind { missing, invalid, file };
    Kind kind = Kind::invalid;
    std::string message;

    // "missing: ..." or "invalid: ..."; a file read or JSON error is passed on as it came.
    std::string description() const;
};

struct SpriteSheet {
    std::string name;
    double width = 0;
    double height = 0;
    double pxPerPt = 2;
    double footRow = 0;
    double mirrorPx = 0;
    std::map<std::string, std::vector<double>> extents;
    std::map<std::string, ClipInfo> clips;
    std::map<std::string, std::vector<std::string>> stories;

    // Runs on the caller's thread; a failed load yields no sheet.
    static std::expected<SpriteSheet, SpriteError> load(
        std::string_view name, const std::vector<std::filesystem::path>& searchDirs,
        bool assumePremultiplied);

    double ptPerPx() const;
    // Uses only the clip's fields: its shiftPx plus how far mirroring moves its frame.
    static double turnShiftPx(const ClipInfo& clip);
    StageRoom stageRoom() const;
};

}  // namespace zephrane
