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

    void fireGeometry();
    void fireOcclusion();
    void fireClose();

private:
    FakeView view_;
    std::shared_ptr<Record> record_;
    std::vector<ParentSignals> signals_;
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
