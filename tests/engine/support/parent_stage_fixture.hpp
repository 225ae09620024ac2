// A stage on the fake platform over a fake parent window whose place and state the test
// sets, with its engine log in a temporary folder, the environment handed in by the test,
// sprite roots written there and clip extents measured with their cache files there too.
#pragma once

#include "engine/choreo/settings.hpp"
#include "engine/core/pose_words.hpp"
#include "engine/platform/fake/fake_platform.hpp"
#include "engine/platform/fake/fake_stage_window.hpp"
#include "engine/stage/stage.hpp"
#include "tests/engine/support/clip_maker.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zephrane::testing {

class ParentStageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        choreo::resetSettings();
        setPoseAliases({});
        windows.addHost(&parent);
        platform::installStageWindows(&windows);
        fresh();
    }
    // A new stage in place of the current one; the environment is read anew.
    void fresh() {
        if (stage) stage->teardown();
        stage.reset();
        events.clear();
        choreo::setEnvironmentLookup([this](std::string_view name) -> std::optional<std::string> {
            auto it = env.find(std::string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        });
        stage = Stage::make(&parent, std::make_unique<EngineLog>(dir / "engine.log"));
        ASSERT_TRUE(stage);
        stage->onEvent = [this](const nlohmann::json& e) { events.push_back(e); };
        child = windows.made().back();
    }
    void TearDown() override {
        if (stage) stage->teardown();
        stage.reset();
        platform::installStageWindows(nullptr);
        choreo::resetSettings();
    }

    // A sheet's size in pixels and its pixels per point.
    struct SheetSize {
        double width, height, footRow, pxPerPt;
    };
    // 152 x 228 pixels at 3 px per point with the feet at row 190: on a 300 pt line (scale
    // 300 / 380 before measuring) it needs 50 pt above the line, 10 below and 40 beside it.
    static constexpr SheetSize kWorkedSheet{152, 228, 190, 3};

    // Clip files are stand-ins unless `clipsFrom` names real movies (clip name -> file).
    void writeSheet(const std::string& cat, const std::map<std::string, std::filesystem::path>& clipsFrom = {},
                    SheetSize size = kWorkedSheet) {
        std::filesystem::create_directories(dir / "sprites" / cat);
        nlohmann::json clips = nlohmann::json::object();
        const std::map<std::string, std::filesystem::path> stand = {{"sitDown", {}}, {"walk", {}}};
        for (const auto& [name, from] : clipsFrom.empty() ? stand : clipsFrom) {
            const std::string file = name + ".mov";
            clips[name] = {{"hevc", file}, {"frames", 12}, {"fps", 24}, {"loop", true}};
            if (from.empty()) {
                std::ofstream(dir / "sprites" / cat / file) << "x";
            } else {
                std::filesystem::copy_file(from, dir / "sprites" / cat / file,
                                           std::filesystem::copy_options::overwrite_existing);
            }
        }
        std::ofstream(dir / "sprites" / cat / "sprite.json")
            << nlohmann::json{{"width", size.width}, {"height", size.height}, {"footRow", size.footRow},
                              {"pxPerPt", size.pxPerPt}, {"clips", clips}}
                   .dump();
    }
    void load(const std::vector<std::string>& cats) {
        for (const auto& c : cats) {
            if (!std::filesystem::exists(dir / "sprites" / c)) writeSheet(c);
        }
        stage->measureTable = [this](const std::string& cat, const ClipInfo& clip) {
            std::filesystem::create_directories(dir / "extents");
            return Extents::table(cat, clip, dir / "extents" / (cat + "-" + clip.name + ".json"));
        };
        ASSERT_TRUE(stage->loadSprites(cats, {dir / "sprites"}));
    }
    // The stage line as the C interface sets it.
    void place(double left, double top, double width) {
        stage->edge = Stage::Edge{left, top, width};
        stage->perches["top"] = Stage::Perch{left, top, width, true};
        stage->relayout();
    }
    std::vector<nlohmann::json> logLines() {
        stage->log().flush();
        std::vector<nlohmann::json> lines;
        std::ifstream in(dir / "engine.log");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
        }
        return lines;
    }
    // Free log lines of one kind ("t"), in order.
    std::vector<nlohmann::json> logOf(const std::string& t) {
        std::vector<nlohmann::json> out;
        for (auto& l : logLines()) {
            if (l.value("t", "") == t) out.push_back(l);
        }
        return out;
    }
    std::vector<nlohmann::json> eventsOf(const std::string& t) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : events) {
            if (e.value("t", "") == t) out.push_back(e);
        }
        return out;
    }

    platform::FakePlatform fake;
    platform::ScopedPlatform scope{fake};
    platform::FakeStageWindows windows;
    testclips::TempDir dir;
    std::map<std::string, std::string> env;
    int parent = 0;
    std::shared_ptr<Stage> stage;
    platform::FakeStageWindow* child = nullptr;
    std::vector<nlohmann::json> events;
};

}  // namespace zephrane::testing
