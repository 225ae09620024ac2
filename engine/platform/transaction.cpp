// The one transaction stack of the main thread: changes are gathered per layer and handed
// to every host when the outermost transaction commits (or at once outside transactions).
#include "engine/platform/transaction.hpp"

#include <algorithm>

namespace zephrane::platform {

namespace {

struct State {
    std::vector<bool> disable;  // one entry per open transaction, innermost last
    Commit pending;
    std::vector<LayerHost*> hosts;
    long long published = 0;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void Transaction::begin() {
    auto& s = state();
    // A nested transaction starts with its enclosing one's choice.
    s.disable.push_back(!s.disable.empty() && s.disable.back());
}

void Transaction::setDisableActions(bool disable) {
    auto& s = state();
    if (!s.disable.empty()) s.disable.back() = disable;
}

bool Transaction::disableActions() {
    auto& s = state();
    return !s.disable.empty() && s.disable.back();
}

int Transaction::depth() { return static_cast<int>(state().disable.size()); }

long long Transaction::published() { return state().published; }

void Transaction::record(Layer& layer, std::uint32_t what) {
    auto& s = state();
    const bool disabled = disableActions();
    if (layer.changes_ == 0) {
        layer.pendingSlot_ = static_cast<int>(s.pending.updates.size());
        s.pending.updates.push_back(LayerUpdate{layer.shared_from_this(), what, disabled});
    } else {
        auto& u = s.pending.updates[static_cast<std::size_t>(layer.pendingSlot_)];
        u.changes |= what;
        u.actionsDisabled = u.actionsDisabled && disabled;
    }
    layer.changes_ |= what;
    if (s.disable.empty()) commit();
}

void Transaction::commit() {
    auto& s = state();
    if (!s.disable.empty()) s.disable.pop_back();
    if (!s.disable.empty() || s.pending.updates.empty()) return;
    Commit c;
    c.updates.swap(s.pending.updates);
    for (auto& u : c.updates) {
        u.layer->changes_ = 0;
        u.layer->pendingSlot_ = -1;
    }
    ++s.published;
    // A host may come or go while it is told.
    auto hosts = s.hosts;
    for (auto* h : hosts) {
        if (std::find(s.hosts.begin(), s.hosts.end(), h) != s.hosts.end()) h->published(c);
    }
}

void Transaction::addHost(LayerHost* host) {
    auto& s = state();
    if (std::find(s.hosts.begin(), s.hosts.end(), host) == s.hosts.end()) s.hosts.push_back(host);
}

void Transaction::removeHost(LayerHost* host) { std::erase(state().hosts, host); }

}  // namespace zephrane::platform
