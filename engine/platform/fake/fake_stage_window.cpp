/*
 * Plays the parent window and the pointer for stage code under test. Registered signal sets stay
 * in lists, and each fire or pointer call runs the matching handler of every set that has one, in
 * the order they were added. A set removed by an earlier handler of the same round still gets its
 * call, since the round runs over a copy.
 */
#include "engine/platform/fake/fake_stage_window.hpp"

namespace zephrane::platform {

void FakeStageWindow::observeParent(ParentSignals signals) {
    signals_.push_back(std::move(signals));
    record_->observers = observerCount();
}

// Copies first: a handler may stop the observing it was called from.
void FakeStageWindow::fireGeometry() {
    for (auto s : std::vector(signals_)) if (s.geometryChanged) s.geometryChanged();
}
void FakeStageWindow::fireOcclusion() {
    for (auto s : std::vector(signals_)) if (s.occlusionChanged) s.occlusionChanged();
}
void FakeStageWindow::fireClose() {
    for (auto s : std::vector(signals_)) if (s.willClose) s.willClose();
}

// A parent with a title bar of 28 points over its content.
Rect FakeStageWindow::parentFrame() const {
    const Rect c = parentContent.value_or(Rect{});
    // The origin stays put because y grows upwards: 400 by 300 of content gives a frame of 400 by
    // 328.
    return {c.origin, {c.size.width, c.size.height + 28}};
}

void FakeStageWindow::setFrame(Rect frame) {
    frame_ = frame;
    ++frameSets_;
    view_.layer()->setBounds({{0, 0}, frame.size});
}

void FakeStageWindow::pressAt(Point at) {
    pointer = at;
    for (auto s : std::vector(pointerSignals_)) if (s.leftDown) s.leftDown();
}
void FakeStageWindow::releaseAt(Point at) {
    pointer = at;
    for (auto s : std::vector(pointerSignals_)) if (s.leftUp) s.leftUp();
}
void FakeStageWindow::moveTo(Point at) {
    pointer = at;
    for (auto s : std::vector(pointerSignals_)) if (s.moved) s.moved();
}

std::unique_ptr<StageWindow> FakeStageWindows::make(void*) {
    auto w = std::make_unique<FakeStageWindow>();
    made_.push_back(w.get());
    records_.push_back(w->record());
    return w;
}

}  // namespace zephrane::platform
