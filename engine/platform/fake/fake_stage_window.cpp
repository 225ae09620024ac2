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

std::unique_ptr<StageWindow> FakeStageWindows::make(void*) {
    auto w = std::make_unique<FakeStageWindow>();
    made_.push_back(w.get());
    records_.push_back(w->record());
    return w;
}

}  // namespace zephrane::platform
