/*
 * Builds the birds and the stage that planner tests run on, with real movies but a fake clock.
 * Clip specs become a sheet with movies and measured extents, then a cat; the stage puts that cat
 * into its engine and gives it a planner whose hooks look at the other planners on the stage.
 * Engine events come back to the planners by cat name. Birds have to be added before layout is
 * called, since it sets homes just for those present. After that, ticks drive the engine and the
 * fake clock in equal steps.
 */
#include "tests/engine/choreo/support/choreo_fixture.hpp"

#include "engine/core/layer_renderer.hpp"

#include <map>
#include <stdexcept>

namespace zephrane::choreo::testing {
namespace {

// The directory and the map are static, so movies outlive a single test and later cases reuse
// them. Zero frames or a rate of 0 still yield a playable file: one picture, or 50 fps. A failed
// make throws before the map is filled, so the next call tries again.
std::filesystem::path movieFor(int frames, double fps) {
    static testclips::TempDir dir;
    static std::map<std::pair<int, double>, std::filesystem::path> made;
    const auto key = std::make_pair(std::max(frames, 1), fps > 0 ? fps : 50);
    if (const auto it = made.find(key); it != made.end()) return it->second;
    const auto file = dir.path() / ("clip-" + std::to_string(key.first) + "-" + std::to_string(static_cast<int>(key.second)) +
                                    "." + testclips::clipExtension());
    testclips::ClipRequest r;
    r.width = 64;
    r.height = 48;
    r.frames = key.first;
    r.fps = key.second;
    if (const auto ok = testclips::makeClip(file, r); !ok) throw std::runtime_error(ok.error());
    made[key] = file;
    return file;
}

}  // namespace

ExtentsRow extentsRow(const Body& b) {
    // Every value starts at -1, so whatever isn't written below reads as an empty band.
    ExtentsRow r(Extents::rowLength, -1.f);
    r[0] = b.feetL;
    r[1] = b.feetR;
    r[2] = b.bodyL;
    r[3] = b.bodyR;
    if (b.headL >= 0) {
        r[6] = b.headL;
        r[7] = b.headR;
        r[8] = 0;
        r[9] = 11;
    }
    // A crown of -2 takes over the head's columns, while -1 keeps the top bands empty even when
    // there is a head. With no head and the default crown, the head's own -1 comes through and the
    // top three bands stay empty.
    const float crownL = b.crownL == -2 ? b.headL : b.crownL;
    const float crownR = b.crownR == -2 ? b.headR : b.crownR;
    for (int j = 0; j < Extents::bands; ++j) {
        const bool top = j < 3;
        if (top && crownL < 0) continue;
        // Bands are stored as left and right pairs from index 10: band 3 fills 16 and 17, and band
        // 11 ends the row at 33.
        r[static_cast<std::size_t>(10 + 2 * j)] = top ? crownL : b.bodyL;
        r[static_cast<std::size_t>(11 + 2 * j)] = top ? crownR : b.bodyR;
    }
    return r;
}

ClipInfo makeClipInfo(const ClipSpec& s) {
    ClipInfo c;
    c.name = s.name;
    c.frames = s.frames;
    c.fps = s.fps;
    c.loop = s.loop;
    c.file = movieFor(s.frames, s.fps);
    c.width = 64;
    c.heightPx = 48;
    c.footRow = 44;
    c.mirrorPx = 32;
    c.pxPerPt = 2;
    c.startsIn = s.startsIn;
    c.endsIn = s.endsIn;
    if (s.turns) c.endsFacingRight = !c.facingRight;
    c.joinIn = s.joinIn;
    c.joinOut = s.joinOut;
    c.walkFrameAfter = s.walkFrameAfter;
    // The same slide for every picture gives a steady pace; a negative frame count is treated as
    // none.
    const std::vector<double> slide(static_cast<std::size_t>(std::max(s.frames, 0)), s.slidePx);
    c.root = RootCurve(slide, std::max(s.frames, 0));
    return c;
}

std::shared_ptr<Cat> makeBird(const BirdShape& bird) {
    SpriteSheet sheet;
    sheet.name = bird.name;
    sheet.width = 64;
    sheet.height = 48;
    for (const auto& cs : bird.clips) sheet.clips[cs.name] = makeClipInfo(cs);
    // The edit has to come before the cat is built from the sheet. The extents below follow the
    // specs, not the edited sheet, so a clip added here stays unmeasured.
    if (bird.edit) bird.edit(sheet.clips);
    auto cat = std::make_shared<Cat>(bird.name, sheet, std::make_shared<LayerRenderer>(2.0), 0, 0.5);
    cat->scale = 2;
    for (const auto& cs : bird.clips) {
        if (bird.unmeasured.contains(cs.name)) continue;
        ExtentsTable t;
        const auto shape = bird.bodies.find(cs.name);
        // A clip with no frames still gets one row, matching its one-picture movie.
        for (int f = 0; f < std::max(cs.frames, 1); ++f) {
            t.push_back(extentsRow(shape == bird.bodies.end() ? bird.body : shape->second(f)));
        }
        cat->extents[cs.name] = t;
    }
    return cat;
}

// The poses form a closed round: sitUp leads from sit to stand, walk, turn and standLook stay
// standing, and sitDown leads back to sit.
std::vector<ClipSpec> walkingClips(int walkFrames) {
    return {
        {.name = "sitUp", .frames = 10, .startsIn = "sit", .endsIn = "stand"},
        {.name = "walk", .frames = walkFrames, .loop = true, .startsIn = "stand", .endsIn = "stand", .slidePx = 2},
        {.name = "turn", .frames = 10, .startsIn = "stand", .endsIn = "stand", .turns = true},
        {.name = "standLook", .frames = 10, .startsIn = "stand", .endsIn = "stand"},
        {.name = "sitDown", .frames = 10, .startsIn = "stand", .endsIn = "sit"},
        {.name = "sitBreathe", .frames = 20, .loop = true, .startsIn = "sit", .endsIn = "sit"},
    };
}

std::vector<std::string> kinds(const std::vector<Choreographer::WalkPlan>& plans) {
    std::vector<std::string> out;
    for (const auto& p : plans) out.push_back(p.kind);
    return out;
}

TestStage::TestStage(platform::FakePlatform& fake)
    : fake_(fake),
      log_(std::make_unique<EngineLog>(logDir_.path() / "engine.jsonl")),
      engine_(std::make_unique<Engine>(view_.layer(), *log_)),
      t_(fake.mediaTime()) {
    // Every event is recorded first; switches and clip ends then also go to each planner whose
    // name matches the cat, so birds sharing a name all hear them.
    engine_->onEvents = [this](const std::vector<CatEvent>& evs) {
        for (const auto& e : evs) {
            catEvents.push_back(e);
            if (const auto* s = std::get_if<SwitchRecord>(&e)) {
                for (const auto& p : planners) {
                    if (p->name == s->cat) p->clipSwitched(*s);
                }
            } else if (const auto* end = std::get_if<ClipEnded>(&e)) {
                for (const auto& p : planners) {
                    if (p->name == end->cat) p->clipEnded(end->clip);
                }
            }
        }
    };
}

TestStage::~TestStage() {
    // The planners' timers are dropped while the engine still exists, and the engine goes before
    // the log and the view it was built on.
    for (const auto& p : planners) {
        p->holdTimer.reset();
        p->awayTimer.reset();
    }
    engine_.reset();
}

std::shared_ptr<Choreographer> TestStage::add(std::shared_ptr<Cat> cat, double home, double facing) {
    engine_->add(cat);
    auto p = std::make_shared<Choreographer>(cat, home, facing);
    // The hooks keep this index for good, so it must go on matching the bird's place in planners.
    const std::size_t index = planners.size();
    planners.push_back(p);
    clipped.push_back(false);
    // The hooks are stored in the planner itself; a strong pointer in them would keep it alive
    // forever.
    std::weak_ptr<Choreographer> self = p;
    p->emit = [this, self](const Event& e) {
        if (self.lock()) events.push_back(e);
    };
    // The list is made anew at each call, so birds added later are seen too.
    const auto others = [this, index] {
        std::vector<std::shared_ptr<Choreographer>> out;
        for (std::size_t i = 0; i < planners.size(); ++i) {
            if (i != index) out.push_back(planners[i]);
        }
        return out;
    };
    p->obstacles = [others, self] {
        std::vector<HostRange> out;
        const auto me = self.lock();
        if (!me) return out;
        for (const auto& o : others()) {
            if (o->perchId != me->perchId) continue;
            // A bird on screen blocks the place where its body is now. One that isn't yet reserves
            // its future seat: the last picture of its sit-down clip, at its spot or else at its
            // home. With the default body, facing 1 and a home at 110.2, that is 126.2 to 158.2.
            // Before layout, a bird without a spot reserves nothing.
            if (o->entered && o->cat->shownBody()) {
                out.push_back(*o->cat->shownBody());
                continue;
            }
            const auto seat = o->standToSitClip();
            const auto place = o->spot ? o->spot : (o->layoutHomeX ? std::optional<Choreographer::Spot>(
                                                                           {*o->layoutHomeX, o->layoutFacing})
                                                                     : std::nullopt);
            if (!seat || !place) continue;
            const auto r = o->cat->ranges(*seat, seat->frames - 1, place->x, place->facing);
            if (r && r->body) out.push_back(*r->body);
        }
        return out;
    };
    p->otherCat = [others] {
        const auto o = others();
        return o.empty() ? std::shared_ptr<Cat>{} : o.front()->cat;
    };
    p->otherNow = [others]() -> std::optional<Choreographer::OtherNow> {
        const auto o = others();
        if (o.empty() || !o.front()->cat->shownBody()) return std::nullopt;
        return Choreographer::OtherNow{*o.front()->cat->shownBody(), o.front()->cat->shownHead()};
    };
    // This just notes the wish; inFront changes at the next layout call. Switching it off clears
    // the note whichever bird had set it.
    p->setFront = [this, index](bool on) {
        if (on) frontBird = index;
        else frontBird.reset();
    };
    p->setBehind = [this, index](bool on) {
        if (!on) frontBird.reset();
        else if (planners.size() > 1) frontBird = index == 0 ? 1 : 0;
    };
    p->otherWalkingUntil = [others] {
        double latest = 0;
        for (const auto& o : others()) latest = std::max(latest, o->walkUntil);
        return latest;
    };
    p->otherSettled = [others] {
        for (const auto& o : others()) {
            // Birds that haven't entered don't hold anyone up, and a lone bird finds the others
            // settled.
            if (o->entered && !o->canStartAction()) return false;
        }
        return true;
    };
    p->otherAway = [others] {
        for (const auto& o : others()) {
            if (o->away) return true;
        }
        return false;
    };
    p->setClip = [this, index](bool on) { clipped[index] = on; };
    return p;
}

void TestStage::layout(double left, double width) {
    for (std::size_t i = 0; i < planners.size(); ++i) {
        auto& p = *planners[i];
        p.panelLeft = left;
        p.panelWidth = width;
        p.layoutHomeX = left + p.home * width;
        // Until a bird has asked for the front, the first one added has it.
        p.inFront = frontBird ? *frontBird == i : i == 0;
    }
}

void TestStage::tick() {
    // Work already queued is finished first, so the engine tick sees its results. The engine's
    // time starts at the fake clock's and both move by 1/50 s, so they agree after each tick as
    // long as nothing else advances the clock.
    fake_.runUntilIdle();
    t_ += 1.0 / 50;
    engine_->offlineTick(t_);
    fake_.advance(1.0 / 50);
    fake_.runUntilIdle();
}

}  // namespace zephrane::choreo::testing
