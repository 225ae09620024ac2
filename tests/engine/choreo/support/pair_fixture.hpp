// Pair-clip tests: two seated birds on the test stage, a pair sheet written into a temporary
// sprite root (tiny real movies beside every clip it describes), and a pair player wired the
// way a stage wires it, with a measurer that gives every pair picture the same body.
#pragma once

#include "engine/choreo/pair_player.hpp"
#include "tests/engine/choreo/support/choreo_test.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zephrane::choreo::testing {

using nlohmann::json;

// Writes root/paar/sprite.json with these clip entries (each gets "hevc", "frames" and
// "fps" unless it has them) and a movie for each: a real one, or an empty file.
inline void writePairSheet(const std::filesystem::path& root, const json& entries, bool realMovies,
                           double pxPerPt = 2, int width = 200) {
    const auto dir = root / "paar";
    std::filesystem::create_directories(dir);
    json doc{{"width", width}, {"height", 48}, {"footRow", 44}, {"pxPerPt", pxPerPt}, {"clips", json::object()}};
    for (const auto& [name, given] : entries.items()) {
        json e = given;
        if (!e.contains("frames")) e["frames"] = 10;
        if (!e.contains("fps")) e["fps"] = 50;
        const std::string file = name + "." + testclips::clipExtension();
        e["hevc"] = file;
        if (realMovies) {
            testclips::ClipRequest r;
            r.width = width;
            r.height = 48;
            r.frames = e["frames"].get<int>();
            r.fps = e["fps"].get<double>();
            const auto ok = testclips::makeClip(dir / file, r);
            if (!ok) throw std::runtime_error(ok.error());
        } else {
            std::ofstream(dir / file) << "";
        }
        doc["clips"][name] = e;
    }
    std::ofstream(dir / "sprite.json") << doc.dump(1);
}

class PairTest : public ChoreoTest {
protected:
    // A sit loop at 50 fps that the pair clips name as their rest clip.
    static std::vector<ClipSpec> seatedClips(int restFrames = 20, double restFps = 50) {
        auto c = walkingClips();
        c.push_back({.name = "rest", .frames = restFrames, .fps = restFps, .loop = true, .startsIn = "sit",
                     .endsIn = "sit"});
        return c;
    }

    // Two birds sitting at their homes in the rest loop, ready for a pair clip.
    void seatBirds(int restFrames = 20, double restFps = 50) {
        duvedo = stage.add(makeBird({.name = "duvedo", .clips = seatedClips(restFrames, restFps)}), 0.29, 1);
        vido = stage.add(makeBird({.name = "vido", .clips = seatedClips(restFrames, restFps)}), 0.71, -1);
        stage.layout(0, 380);
        for (const auto& b : {duvedo, vido}) {
            b->entered = true;
            b->pose = "sit";
            b->random = std::make_shared<SeededRandom>(7);
            showNow(*b, "rest", *b->layoutHomeX, b->layoutFacing);
        }
    }

    // The seat of a bird in a pair picture drawn at k = 1 whose pixel column 0 stands at
    // `origin`: its body exactly where the bird's body is at its rest picture.
    json seatOf(const Choreographer& b, int frame, double origin = 40, double shiftPx = 0, double widenPx = 0) {
        const auto& rest = b.cat->sheet().clips.at("rest");
        const auto r = b.cat->ranges(rest, frame, b.cat->x(), b.cat->facing());
        const double lower = r->body->lower - origin + shiftPx - widenPx / 2;
        const double width = r->body->upper - r->body->lower + widenPx;
        json s{{"rest", {{"clip", "rest"}, {"frame", frame}}},
               {"bodyPx", {lower, lower + width - 1}},
               {"footRow", 44}};
        if (b.layoutFacing < 0) s["facing"] = "left";
        return s;
    }

    json pairOf(int duvedoFrame, int vidoFrame, json extra = json::object()) {
        json p{{"cats", {{"duvedo", seatOf(*duvedo, duvedoFrame)}, {"vido", seatOf(*vido, vidoFrame)}}}};
        p.update(extra);
        return p;
    }

    // Ticks the engine `n` times at `perSecond`, as a display of that rate would.
    void ticksAt(double perSecond, int n) {
        for (int i = 0; i < n; ++i) {
            fake.runUntilIdle();
            stage.engine().offlineTick(fake.mediaTime() + 1 / perSecond);
            fake.advance(1 / perSecond);
            fake.runUntilIdle();
        }
    }

    // Makes the player from the sheet written into `root`, fills its hooks and measures it.
    void makePlayer(bool measure = true) {
        player = PairPlayer::create(stage.engine(), stage.engine().host(), {root.path()});
        ASSERT_TRUE(player);
        player->brains = [this] { return stage.planners; };
        player->containerOf = [](const Choreographer& b) {
            return std::static_pointer_cast<LayerRenderer>(b.cat->renderer())->layer();
        };
        player->running = [this] { return onScreen; };
        player->emit = [this](const Event& e) { stage.events.push_back(e); };
        player->replay = [this](const std::string& cat, const std::string& intent) {
            replayed.emplace_back(cat, intent);
        };
        player->measureClip = [this](const ClipInfo& c) {
            ExtentsTable t;
            for (int f = 0; f < c.frames; ++f) t.push_back(extentsRow(pairBody));
            return std::optional<ExtentsTable>(t);
        };
        std::weak_ptr<PairPlayer> weak = player;
        stage.engine().beforeCommit = [weak] {
            if (const auto p = weak.lock()) p->checkStarted();
        };
        if (measure) {
            player->measure([] {});
            fake.runUntilIdle();
        }
    }

    // Starts a clip and ticks until its first picture is on screen.
    void showNow(Choreographer& b, const std::string& clip, double x, double facing) {
        b.cat->play(clip, 0, x, facing);
        for (int i = 0; i < 20 && !b.cat->currentV(); ++i) stage.tick();
        ASSERT_TRUE(b.cat->currentV()) << clip;
    }

    // Events named t, in order.
    std::vector<Event> eventsNamed(const std::string& t) const {
        std::vector<Event> out;
        for (const auto& e : stage.events) {
            if (e.value("t", "") == t) out.push_back(e);
        }
        return out;
    }
    std::string lastWhy() const {
        const auto u = eventsNamed("unavailable");
        return u.empty() ? std::string("(none)") : u.back().value("why", "");
    }
    // Ticks until the pair player's phase is `want`, at most n ticks.
    bool tickUntil(PairPlayer::Phase want, int n = 400) {
        for (int i = 0; i < n && player->phase != want; ++i) stage.tick();
        return player->phase == want;
    }

    testclips::TempDir root;
    std::shared_ptr<Choreographer> duvedo, vido;
    std::shared_ptr<PairPlayer> player;
    bool onScreen = true;
    Body pairBody{.feetL = 40, .feetR = 160, .bodyL = 20, .bodyR = 179};
    std::vector<std::pair<std::string, std::string>> replayed;
};

}  // namespace zephrane::choreo::testing
