// How the stage takes orders and news: intents a page sends for one bird, the perch list,
// the engine's clip events, and the sink that carries planner and pair events to the log
// and the page.
#include "engine/stage/stage.hpp"

#include "engine/choreo/wording.hpp"
#include "engine/platform/platform.hpp"

namespace zephrane {

using nlohmann::json;

namespace {

constexpr std::string_view kPairPrefix = "pair:";

// The head box of the picture the bird shows now; none while it shows nothing.
std::optional<HostRect> shownHead(const Cat& cat) {
    const auto& clip = cat.shownClip();
    if (!clip) return std::nullopt;
    return cat.headRect(*clip, cat.shownFrame(), cat.shownX(), cat.shownFacing());
}

}  // namespace

// The cat's name is checked before the intent, so even the motion intents, which act on the whole
// stage, need the name of a loaded cat. Whatever no earlier branch claims goes to that cat's
// planner.
bool Stage::playIntent(const std::string& cat, const std::string& intent) {
    std::shared_ptr<choreo::Choreographer> brain;
    for (const auto& b : brains) {
        if (b->name == cat) {
            brain = b;
            break;
        }
    }
    // Gives back false so that a refusal can be reported and returned in one statement.
    const auto unavailable = [&](const std::string& why) {
        onEvent(json{{"t", "unavailable"}, {"cat", cat}, {"intent", intent}, {"why", why}});
        return false;
    };
    if (!brain) return unavailable("no such cat");

    if (intent.starts_with(kPairPrefix)) {
        if (!pair) return unavailable("no pair clips " + std::string(choreo::kOnThisComputer));
        return pairPlay(intent.substr(kPairPrefix.size()), cat);
    }

    if (intent == "motion:still" || intent == "motion:live") {
        const bool wanted = intent == "motion:still";
        // Asking for the state already in force counts as success, without a log line or a new
        // visibility pass.
        if (still == wanted) return true;
        still = wanted;
        log_->line(json{{"t", "still"}, {"on", still}});
        applyVisibility();
        return true;
    }

    // An empty answer means the pair player leaves the intent to the single cat; true or false is
    // final.
    if (auto decided = pairHandle(intent, cat)) return *decided;

    if (intent == "tap") {
        auto head = shownHead(*brain->cat);
        if (!head) return false;
        // Clicks the centre of the head box: x 100 to 140 and y 50 to 70 give (120, 60). The
        // intent succeeds only if the click test names this cat and not another one at that point.
        const platform::Point middle{(head->x.lower + head->x.upper) / 2, (head->y.lower + head->y.upper) / 2};
        return clickTest(middle) == cat;
    }

    if (intent == "rest") {
        auto head = shownHead(*brain->cat);
        if (!head) return false;
        // Six points beyond the head on the side the cat faces: a head from 100 to 140 gives 146
        // when facing is 1 and 94 when it is -1.
        const double x = brain->cat->shownFacing() >= 0 ? head->x.upper + 6 : head->x.lower - 6;
        const Probe fixed{{x, (head->y.lower + head->y.upper) / 2}, false};
        // The probe source keeps returning the same point, so the scheduled check does not read
        // the real pointer. The result below comes from an immediate test and does not wait for
        // that check.
        scheduleHoverCheck(fixed.at, fixed.outside, [fixed] { return fixed; }, false);
        return hoverTarget(fixed.at, fixed.outside) == brain;
    }

    return brain->handle(intent);
}

void Stage::setPerches(const json& list) {
    // "top" belongs to the stage geometry, so it is saved across the clear, and entries in the
    // list that use its name are skipped.
    std::optional<Perch> top;
    if (auto it = perches.find("top"); it != perches.end()) top = it->second;
    perches.clear();
    if (top) perches["top"] = *top;

    if (list.is_array()) {
        for (const json& entry : list) {
            if (!entry.is_object()) continue;
            const auto id = entry.find("id");
            if (id == entry.end() || !id->is_string() || *id == "top") continue;
            const auto number = [&](const char* key) -> std::optional<double> {
                auto v = entry.find(key);
                if (v == entry.end() || !v->is_number()) return std::nullopt;
                return v->get<double>();
            };
            auto left = number("left"), topY = number("top"), width = number("width");
            // Written as a negated comparison so that a NaN width is refused too. A width of 40 is
            // dropped, 41 is kept.
            if (!left || !topY || !width || !(*width > 40)) continue;
            bool shown = true;
            if (auto v = entry.find("shown"); v != entry.end() && v->is_boolean()) shown = v->get<bool>();
            // When an id occurs twice, the later entry wins.
            perches[id->get<std::string>()] = Perch{*left, *topY, *width, shown};
        }
    }
    // Runs for an empty list as well, so the perches just removed also leave the layout.
    relayout();
}

void Stage::handleEngineEvents(const std::vector<CatEvent>& events) {
    const auto brainOf = [&](const std::string& name) -> std::shared_ptr<choreo::Choreographer> {
        for (const auto& b : brains) {
            if (b->name == name) return b;
        }
        return nullptr;
    };
    // Handled in the order given. Switches and ends go to the planner of the named cat and are
    // dropped if there is none; a failed clip is reported to the page instead.
    for (const CatEvent& event : events) {
        if (const auto* record = std::get_if<SwitchRecord>(&event)) {
            if (auto b = brainOf(record->cat)) b->clipSwitched(*record);
        } else if (const auto* failed = std::get_if<ClipFailed>(&event)) {
            onEvent(json{{"t", "error"}, {"cat", failed->cat}, {"clip", failed->clip}, {"error", "decode failed"}});
        } else if (const auto* ended = std::get_if<ClipEnded>(&event)) {
            if (auto b = brainOf(ended->cat)) b->clipEnded(ended->clip);
        }
    }
}

void Stage::emitFrom(const std::string& source, json event) {
    json copy = event;
    copy["src"] = source;
    copy["now"] = platform::mediaTime();
    // Logged before it is sent, so whatever the page sets off in answer appears later in the log.
    // The page gets the event without the two added fields.
    log_->line(copy);
    onEvent(event);
}

}  // namespace zephrane
