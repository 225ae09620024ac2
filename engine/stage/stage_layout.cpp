// Where the stage window and the birds go: the layout over the parent, its settle pass,
// the clip layers, when the engine runs and the window shows, the face statistics of each
// tick and the statistics report.
#include "engine/stage/stage.hpp"

#include "engine/choreo/settings.hpp"
#include "engine/core/layer_renderer.hpp"
#include "engine/platform/platform.hpp"
#include "engine/platform/transaction.hpp"

#include <algorithm>
#include <cmath>

namespace zephrane {

using nlohmann::json;

namespace {

// std::round takes halves away from zero, as the window frame wants.
platform::Rect wholeFrame(double x, double y, double width, double height) {
    return {{std::round(x), std::round(y)}, {std::round(width), std::round(height)}};
}

// Not-a-number elements never compare equal, so such a shape always counts as changed.
bool sameShape(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

json frameList(const platform::Rect& r) { return json{r.origin.x, r.origin.y, r.size.width, r.size.height}; }

// The same frame measured from the top of the first screen.
json topLeftFrame(const platform::Rect& r, double screenHeight) {
    // Turns a frame whose y grows upward into one measured downward: on a screen 900 high, y 100
    // and height 200 give a top of 600.
    return json{r.origin.x, screenHeight - (r.origin.y + r.size.height), r.size.width, r.size.height};
}

}  // namespace

// Lays everything out in dependent steps: scales decide the room around the edge, the room decides
// the window frame, and the frame decides the cats' coordinates, which homes and clip layers then
// use. Without an edge or a parent content area it leaves everything as it was.
void Stage::relayout() {
    if (!edge) return;
    const auto content = child_->parentContentRect();
    if (!content) return;

    applyScale(edge->width);

    Room r;
    double largestScale = 0;
    for (const auto& brain : brains) {
        const Cat& cat = *brain->cat;
        const SpriteSheet& sheet = cat.sheet();
        r.above = std::max(r.above, sheet.stageRoom().above * cat.scale);
        r.below = std::max(r.below, sheet.stageRoom().below * cat.scale);
        // A whole scaled sheet width is kept free on either side, since cats may reach past the
        // panel's ends. A sheet without a pixel density is left out to avoid dividing by zero.
        if (sheet.pxPerPt > 0) r.side = std::max(r.side, sheet.width / sheet.pxPerPt * cat.scale);
        largestScale = std::max(largestScale, cat.scale);
    }
    // The pair's room is given for scale 1, so it is multiplied by the largest cat scale.
    if (auto pr = pairRoom()) {
        const double k = brains.empty() ? 1.0 : largestScale;
        r.above = std::max(r.above, pr->first * k);
        r.below = std::max(r.below, pr->second * k);
    }
    r.above += 8;
    r.below += 4;
    room = r;

    const double contentMinX = content->origin.x;
    const double contentMaxY = content->origin.y + content->size.height;
    contentHeight = content->size.height;
    // The edge's top counts down from the content's top while screen y grows upward: content from
    // y 100 with height 600 and a top of 50 give 650.
    edgeScreen = {contentMinX + edge->left, contentMaxY - edge->top};
    const double ex = edgeScreen.x, ey = edgeScreen.y;

    // The window spans the edge plus the room around it. An edge at x 300, 400 wide, with 80 at
    // the sides gives x 220 and width 560.
    const platform::Rect frame =
        wholeFrame(ex - room.side, ey - room.below, 2 * room.side + edge->width, (ey + room.above) - (ey - room.below));
    if (!(frame == child_->frame())) child_->setFrame(frame);

    const bool d1Old = choreo::environmentSettings().d1Old;
    for (const auto& brain : brains) {
        auto found = perches.find(brain->perchId);
        if (found == perches.end()) found = perches.find("top");
        const Perch perch = found != perches.end() ? found->second : Perch{edge->left, edge->top, edge->width, true};
        Cat& cat = *brain->cat;
        // Subtracting the rounded frame origin, not the unrounded one, keeps the ground line on
        // the perch; rounding the window would otherwise shift the cats by a fraction.
        cat.groundY = (contentMaxY - perch.top) - frame.origin.y;
        const double panelLeft = contentMinX + perch.left - frame.origin.x;
        // Carries a cat on stage along with its panel: if the left edge goes from 80 to 95, it
        // moves by 15. This must come before panelLeft is overwritten, and the first layout has no
        // old position to move from.
        if (brain->entered && !lastShape.empty() && !d1Old) cat.translate(panelLeft - brain->panelLeft);
        brain->panelLeft = panelLeft;
        brain->panelWidth = perch.width;
        cat.feetLimits = HostRange{brain->panelLeft, brain->panelLeft + brain->panelWidth};
        // A cat waiting to fade in is left out here, as its opacity belongs to the fade that
        // applyVisibility starts.
        if (brain->entered && !brain->fadeInOnShow && !perch.shown) brain->setOpacity(0);
    }

    // Needs the scales and panel edges set above; updateClipLayers in turn reads the same panel
    // edges.
    layoutHomes();
    updateClipLayers();
    pairRelayout();
    enterIfReady();

    child_->view().layer()->setContentsScale(child_->parentBackingScale());
    child_->stayAboveParent();

    // Holds what makes old spots invalid: widths, scales and the edge's inset in the window. A
    // perch that merely moves is not in it, so the cats are carried along by the translation above
    // and keep their spots.
    std::vector<double> shape{edge->width, ex - frame.origin.x};
    for (const auto& brain : brains) {
        shape.push_back(brain->cat->scale);
        shape.push_back(brain->panelWidth);
    }
    if (!sameShape(shape, lastShape)) {
        // The first layout only records the shape; there are no earlier spots to throw away.
        const bool laidOutBefore = !lastShape.empty();
        lastShape = std::move(shape);
        if (laidOutBefore) {
            for (const auto& brain : brains) {
                brain->spot.reset();
                brain->rehome(!running, false);
            }
        }
    }

    // Comes last because it can show or hide the stage, and hiding may switch perches and lay out
    // again from inside this call. The inner pass then finds running and stillShown already false,
    // so it does not hide a second time.
    applyVisibility();
    if (stillShown && primed) startStillRefresh();
}

// Lays out once more 0.25 after the call. The timer holds the stage weakly, so a pending one does
// not keep it alive, and settleWork is already empty when the layout runs.
void Stage::scheduleSettle() {
    std::weak_ptr<Stage> weak = weak_from_this();
    settleWork = platform::current().makeMainTimer(0.25, 0, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->settleWork.reset();
        s->relayout();
    });
}

// Clipping is switched off by a huge rectangle, so the layer tree stays the same either way. The
// loop stops at the shorter list, and a missing flag counts as off.
void Stage::updateClipLayers() {
    platform::TransactionScope transaction;
    for (std::size_t i = 0; i < brains.size() && i < clips.size(); ++i) {
        const auto& brain = *brains[i];
        const bool on = i < clipOn.size() && clipOn[i];
        const platform::Rect rect = on ? platform::Rect{{brain.panelLeft, -100000}, {brain.panelWidth, 200000}}
                                       : platform::Rect{{-100000, -100000}, {200000, 200000}};
        clips[i]->setBounds(rect);
        // Placing the layer at the middle of its own bounds keeps inner coordinates equal to outer
        // ones for a layer anchored at its centre. A panel at 80 with width 400 gives x 280, and y
        // comes out as 0.
        clips[i]->setPosition({rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2});
    }
}

bool Stage::parentCountsVisible() const { return child_->parentVisible() && child_->parentUnobscured(); }

// A closing parent still counts as visible while it closes; the perch switch of the hide
// step lays out again, and that must not bring the stage back.
bool Stage::canShow() const {
    return !parentClosed && parentCountsVisible() && wantVisible && edge.has_value() && !brains.empty();
}

// Brings the stage into one of three states: shown still with the engine stopped, shown running,
// or hidden. It acts on changes between them, so it can be called after any layout without
// starting or hiding twice.
void Stage::applyVisibility() {
    if (canShow() && still) {
        // Going still stops the engine but leaves the window attached, and is reported as not
        // running with its own reason.
        if (running) {
            running = false;
            engine_->stop();
            log_->line(json{{"t", "hide"}, {"why", "still"}});
            onEvent(json{{"t", "state"}, {"running", false}, {"why", "still"}});
        }
        if (!child_->attached()) child_->attach();
        // Cats that were away when the stage went still are brought home once, on the way in;
        // without a running engine they could not walk back.
        if (!stillShown) {
            stillShown = true;
            bool rehomed = false;
            for (const auto& brain : brains) {
                if (!brain->away) continue;
                brain->rehome(true, false);
                rehomed = true;
            }
            enterIfReady();
            if (rehomed && primed) startStillRefresh();
        } else {
            enterIfReady();
        }
        return;
    }
    if (canShow()) {
        stillShown = false;
        // Already running means nothing to start. A fade flag set meanwhile therefore waits for
        // the next start.
        if (running) return;
        running = true;
        if (!child_->attached()) child_->attach();
        primeTimer.reset();
        engine_->start(child_->view(), 60);
        log_->line(json{{"t", "show"}});
        std::weak_ptr<Stage> weak = weak_from_this();
        for (const auto& brain : brains) {
            if (!brain->fadeInOnShow) continue;
            // Cleared before the timer is made, so one perch switch gives one fade.
            brain->fadeInOnShow = false;
            std::weak_ptr<Cat> cat = brain->cat;
            // The number lets the handler remove exactly its own timer from the map, even when
            // several cats fade at once.
            const int id = nextFadeIn++;
            fadeIns[id] = platform::current().makeMainTimer(0.4, 0, [weak, cat, id] {
                auto s = weak.lock();
                if (!s) return;
                auto c = cat.lock();
                if (c) {
                    if (auto renderer = std::dynamic_pointer_cast<LayerRenderer>(c->renderer())) renderer->fade(1, 0.5);
                }
                s->fadeIns.erase(id);  // done: the timer goes (its handler stays alive until it returns)
            });
        }
        enterIfReady();
        onEvent(json{{"t", "state"}, {"running", true}});
        return;
    }
    // Remembered before the flag is cleared, because a still stage has running false and would
    // otherwise look hidden already and stay on screen.
    const bool wasShown = stillShown;
    stillShown = false;
    if (!wasShown && !running) return;
    running = false;
    // The reason tells the two cases apart: "page" when the parent itself still counts as visible,
    // "panel hidden" when it does not.
    hide(parentCountsVisible() ? "page" : "panel hidden");
}

// The order matters: running is false and the engine stopped before perches switch, so the layout
// inside that step sees a resting stage. The cats are then sent home from their new perches, and
// the window goes last.
void Stage::hide(const std::string& why) {
    running = false;
    engine_->stop();
    log_->line(json{{"t", "hide"}, {"why", why}});
    applyWantedPerches();
    for (const auto& brain : brains) brain->rehome(true, false);
    if (child_->parentVisible()) child_->detachAndOrderOut();
    onEvent(json{{"t", "state"}, {"running", false}, {"why", why}});
}

// Compares the two cats' shown bodies and keeps running maxima for statsReport. Nothing is counted
// while a pair is showing, with gateOff set on either cat, or until both bodies are known, so
// faceChecks is the number of real comparisons.
void Stage::checkFaces() {
    if (brains.size() != 2 || pairShowing()) return;
    const Cat& a = *brains[0]->cat;
    const Cat& b = *brains[1]->cat;
    if (a.gateOff || b.gateOff) return;
    const bool secondInFront = brains[1]->inFront;
    const Cat& front = secondInFront ? b : a;
    const Cat& back = secondInFront ? a : b;
    const auto& fb = front.shownBody();
    const auto& bb = back.shownBody();
    if (!fb || !bb) return;
    ++faceChecks;
    // Negative when the bodies are apart: 100 to 200 against 180 to 260 gives 20, against 230 to
    // 300 gives -30.
    const double overlap = std::min(fb->upper, bb->upper) - std::max(fb->lower, bb->lower);
    bodyOverlapMaxPt = std::max(bodyOverlapMaxPt, overlap);
    const double covered = front.coversFaceOf(back);
    // Coverage of up to 0.5 is not counted as a hidden face.
    if (covered > 0.5) {
        ++headHiddenFrames;
        headHiddenMaxPt = std::max(headHiddenMaxPt, covered);
    }
}

// Adds the stage's own figures to the engine's summary without changing any state.
json Stage::statsReport() const {
    json report = engine_->summary();
    report["running"] = running;
    json brainReports = json::array();
    for (const auto& brain : brains) brainReports.push_back(brain->report());
    report["brains"] = std::move(brainReports);

    const double screenHeight = child_->firstScreenHeight();
    const platform::Rect frame = child_->frame();
    json facing = json::array(), scales = json::array(), perchList = json::object(), catPerch = json::object();
    for (const auto& brain : brains) {
        // The spot's facing is the current one; the layout's stands in until the cat has a spot.
        facing.push_back(json{brain->name, brain->spot ? brain->spot->facing : brain->layoutFacing});
        // Height and width are those at scale 1, with 0 where the seat is not measured; multiply
        // by the scale beside them for the size on the panel.
        scales.push_back(json{brain->name, brain->cat->scale, sitHeight(*brain).value_or(0.0),
                              sitWidth(*brain).value_or(0.0)});
        catPerch[brain->name] = brain->perchId;
    }
    for (const auto& [id, p] : perches) perchList[id] = json{p.left, p.top, p.width, p.shown ? 1 : 0};
    // The first cat stands for the stage in the single values further down; with no cats they
    // become 0 or an empty list.
    const auto* first = brains.empty() ? nullptr : brains.front().get();
    report["window"] = json{
        {"frame", frameList(frame)},
        {"frameCG", topLeftFrame(frame, screenHeight)},
        {"parentCG", topLeftFrame(child_->parentFrame(), screenHeight)},
        {"parentVisible", child_->parentVisible()},
        {"parentOcclusionVisible", child_->parentUnobscured()},
        {"number", child_->number()},
        {"visible", child_->isVisible()},
        {"isChild", child_->attached()},
        {"parentNumber", child_->parentNumber()},
        {"scale", first ? first->cat->scale : 0.0},
        {"overlapShare", first ? first->overlapShareNow : 0.0},
        {"faceToFace", layoutFaceToFace},
        {"headHiddenFrames", headHiddenFrames},
        {"headHiddenMaxPt", headHiddenMaxPt},
        {"bodyOverlapMaxPt", bodyOverlapMaxPt},
        {"faceChecks", faceChecks},
        {"facing", std::move(facing)},
        {"scales", std::move(scales)},
        {"perches", std::move(perchList)},
        {"catPerch", std::move(catPerch)},
        {"room", json{room.above, room.below, room.side}},
        {"panel", first ? json{first->panelLeft, first->panelLeft + first->panelWidth} : json::array()},
        {"measured", measured},
        {"allMeasured", allMeasured},
    };
    if (pair) report["pair"] = pairStats();
    return report;
}

}  // namespace zephrane
