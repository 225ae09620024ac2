// Stage windows for tests: host windows are the addresses the test registers, and the
// test fires the parent's signals by hand.
#pragma once

#include "engine/platform/fake/fake_view.hpp"
#include "engine/platform/stage_window.hpp"

#include <set>
#include <vector>

namespace zephrane::platform {

class FakeStageWindow final : public StageWindow {
public:
    // What a window did, kept by its maker beyond the window's life.
    struct Record {
        bool closed = false;
        int observers = 0;
        bool alive = true;
    };

    FakeStageWindow() : record_(std::make_shared<Record>()) {}
    ~FakeStageWindow() override { record_->alive = false; }
    FakeView& view() override { return view_; }
    void observeParent(ParentSignals signals) override;
    void stopObserving() override {
        signals_.clear();
        record_->observers = 0;
    }
    int observerCount() const override { return static_cast<int>(signals_.size()); }
    bool attached() const override { return attached_; }
    void detachAndClose() override {
        attached_ = false;
        closed_ = true;
        record_->closed = true;
    }
    bool closed() const { return closed_; }
    const std::shared_ptr<Record>& record() const { return record_; }

    std::optional<Rect> parentContentRect() const override { return parentContent; }
    Rect parentFrame() const override;
    bool parentVisible() const override { return parentShown; }
    bool parentUnobscured() const override { return parentUncovered; }
    double parentBackingScale() const override { return backingScale; }
    long long parentNumber() const override { return parentId; }
    double firstScreenHeight() const override { return screenHeight; }
    Rect frame() const override { return frame_; }
    // Sizes the view with the window, as a content view follows its window.
    void setFrame(Rect frame) override;
    bool isVisible() const override { return attached_ && !closed_ && parentShown; }
    long long number() const override { return id; }
    void attach() override { attached_ = true; }
    void detachAndOrderOut() override { attached_ = false; }
    void stayAboveParent() override { ++restacks_; }
    int restacks() const { return restacks_; }
    Point pointerLocation() const override { return pointer; }
    void monitorPointer(PointerSignals signals) override { pointerSignals_.push_back(std::move(signals)); }
    void stopMonitoringPointer() override { pointerSignals_.clear(); }
    int pointerMonitorCount() const override { return static_cast<int>(pointerSignals_.size()); }

    void fireGeometry();
    void fireOcclusion();
    void fireClose();
    // Pointer news at a screen position (the pointer moves there first).
    void pressAt(Point at);
    void releaseAt(Point at);
    void moveTo(Point at);
    // How often setFrame ran.
    int frameSets() const { return frameSets_; }

    // The parent as the test sets it up.
    std::optional<Rect> parentContent = Rect{{500, 600}, {400, 300}};
    bool parentShown = true;
    bool parentUncovered = true;
    double backingScale = 1;
    long long parentId = 7;
    long long id = 8;
    double screenHeight = 1080;
    Point pointer;

private:
    FakeView view_;
    std::shared_ptr<Record> record_;
    std::vector<ParentSignals> signals_;
    std::vector<PointerSignals> pointerSignals_;
    Rect frame_{{0, 0}, {10, 10}};
    int frameSets_ = 0;
    int restacks_ = 0;
    bool attached_ = true;
    bool closed_ = false;
};

class FakeStageWindows final : public StageWindows {
public:
    void addHost(void* native) { hosts_.insert(native); }
    bool isHostWindow(void* native) override { return hosts_.count(native) != 0; }
    std::unique_ptr<StageWindow> make(void* parent) override;
    // Windows made so far (owned by their stages; valid while those live).
    const std::vector<FakeStageWindow*>& made() const { return made_; }
    // Their records, valid for the maker's life.
    const std::vector<std::shared_ptr<FakeStageWindow::Record>>& records() const { return records_; }

private:
    std::set<void*> hosts_;
    std::vector<FakeStageWindow*> made_;
    std::vector<std::shared_ptr<FakeStageWindow::Record>> records_;
};

}  // namespace zephrane::platform
