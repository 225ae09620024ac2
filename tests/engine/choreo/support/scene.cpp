/*
 * Puts two birds on one test stage, lets each ask about the other, and records what they emit. The
 * birds are created before the hooks are set, because each hook needs its partner to exist.
 * Ticking the stage drives the planners, whose events reach the log stamped with fake media time;
 * the matchers then search that log by index. The hooks hold the scene's address, so it must stay
 * in place for as long as its birds are ticked.
 */
#include "tests/engine/choreo/support/scene.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zephrane::choreo::testing {
namespace {

// A subset test: extra keys in the event are ignored, so an empty pattern matches any event.
bool matches(const Event& e, const Event& pattern) {
    for (const auto& [k, v] : pattern.items()) {
        if (!e.contains(k) || e[k] != v) return false;
    }
    return true;
}

}  // namespace

BirdShape sceneBird(const std::string& name, bool exitClip, bool joined) {
    BirdShape b{.name = name, .clips = walkingClips(50)};
    b.clips.push_back({.name = "groom", .frames = 15, .startsIn = "sit", .endsIn = "sit"});
    b.clips.push_back({.name = "sleepIn", .frames = 10, .startsIn = "stand", .endsIn = "lie"});
    b.clips.push_back({.name = "lieLoop", .frames = 20, .loop = true, .startsIn = "lie", .endsIn = "lie"});
    b.clips.push_back({.name = "wake", .frames = 10, .startsIn = "lie", .endsIn = "stand"});
    if (exitClip) {
        b.clips.push_back({.name = "sitIdle", .frames = 10, .loop = true, .startsIn = "sit", .endsIn = "sit"});
        b.clips.push_back({.name = "exitRight", .frames = 20, .startsIn = "sit", .endsIn = "stand", .slidePx = 8});
    }
    // Captures by value, since the edit is called after this function has returned. A join leaves
    // on the last frame and enters at 0: the 15-frame "groom" leaves at 14.
    b.edit = [exitClip, joined](std::map<std::string, ClipInfo>& clips) {
        if (joined) {
            for (auto& [from, c] : clips) {
                for (const auto& [to, unused] : clips) c.joins[to] = ClipJoin{c.frames - 1, 0};
            }
        }
        if (exitClip) clips.at("sitIdle").joins["exitRight"] = ClipJoin{9, 0};
    };
    return b;
}

Scene::Scene(platform::FakePlatform& fake, TestStage& stage, std::shared_ptr<RandomSource> random, double width,
             bool joined)
    : fake_(fake), stage_(stage) {
    const std::vector<std::tuple<std::string, double, double>> homes{{"vido", 0.29, 1}, {"duvedo", 0.71, -1}};
    for (const auto& [name, home, facing] : homes) {
        auto p = stage.add(makeBird(sceneBird(name, name == "vido", joined)), home, facing);
        p->random = random;
        // Weak, because the bird itself stores this callback; a strong pointer would keep it alive
        // for good.
        std::weak_ptr<Choreographer> self = p;
        p->emit = [this, self](const Event& e) {
            if (!self.lock()) return;
            log.emplace_back(fake_.mediaTime(), e);
            stage_.events.push_back(e);
        };
        birds.push_back(p);
    }
    for (std::size_t i = 0; i < birds.size(); ++i) {
        // With exactly two birds, 1 - i turns 0 into 1 and 1 into 0.
        const std::weak_ptr<Choreographer> other = birds[1 - i];
        birds[i]->otherActing = [this, other] {
            Choreographer::OtherActing a;
            const auto o = other.lock();
            if (!o) return a;
            // A clip whose end equals the current time no longer counts, but the last start is
            // still reported.
            if (!o->actingClip.empty() && o->actingUntil > fake_.mediaTime()) a.clips.insert(o->actingClip);
            a.lastStart = o->actionStartAt;
            return a;
        };
        birds[i]->otherWantsMove = [this, other] {
            const auto o = other.lock();
            if (!o) return false;
            const double now = fake_.mediaTime();
            // Away until 100, a bird wants to move from 85 on.
            if (o->away) return o->awayUntil - 15 <= now;
            return !o->walking && o->entered && o->want == Choreographer::Want::sit && !o->peek &&
                   (o->walkAsked || o->exitAsked || (o->roomMode && o->exitDueAt > 0 && o->exitDueAt <= now));
        };
    }
    stage.layout(0, width);
}

void Scene::enter() {
    for (const auto& p : birds) p->enterRoom();
}

bool Scene::run(double seconds, const std::function<bool()>& until) {
    // Rounds to the nearest tick: 0.25 s gives 12.5, hence 13 ticks.
    const int ticks = static_cast<int>(seconds * 50 + 0.5);
    for (int i = 0; i < ticks; ++i) {
        if (until && until()) return true;
        stage_.tick();
    }
    // Asked once more so that the last tick's effect counts; without a condition the answer is
    // false.
    return until && until();
}

std::optional<std::size_t> Scene::expectInOrder(const std::vector<Event>& patterns, std::size_t from) const {
    std::size_t i = from;
    for (const auto& pattern : patterns) {
        while (i < log.size() && !matches(log[i].second, pattern)) ++i;
        if (i == log.size()) {
            std::string seen;
            for (std::size_t k = from; k < log.size(); ++k) seen += "\n  " + log[k].second.dump();
            ADD_FAILURE() << "not found in order: " << pattern.dump() << "\nevents:" << seen;
            return std::nullopt;
        }
        // Steps past the match, so two equal patterns need two events.
        ++i;
    }
    return i;
}

std::optional<double> Scene::timeOf(const Event& pattern, std::size_t from) const {
    for (std::size_t i = from; i < log.size(); ++i) {
        if (matches(log[i].second, pattern)) return log[i].first;
    }
    return std::nullopt;
}

std::vector<std::string> Scene::lines() const {
    std::vector<std::string> out;
    out.reserve(log.size());
    // "now" first, as readers of these lines expect.
    for (const auto& [now, e] : log) out.push_back("{\"now\":" + Event(now).dump() + ",\"event\":" + e.dump() + "}");
    return out;
}

void writeScenarioEvents(const std::vector<std::string>& lines) {
    const char* file = std::getenv("BV_SCENARIO_EVENTS");
    if (!file || !*file) return;
    // Opening truncates, so a later call replaces the earlier lines.
    std::ofstream out(file);
    for (const auto& l : lines) out << l << '\n';
}

}  // namespace zephrane::choreo::testing
