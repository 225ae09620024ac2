// Transactions of the layer tree: changes made between begin() and the outermost commit()
// reach the views together; changes made outside any transaction reach them at once.
// Main thread only, like every layer operation.
#pragma once

#include "engine/platform/layer.hpp"

#include <vector>

namespace zephrane::platform {

// One changed layer of a publication, with the change bits it carried and whether the
// caller had switched actions off when it made the change.
struct LayerUpdate {
    LayerRef layer;
    std::uint32_t changes = 0;
    bool actionsDisabled = false;
};

struct Commit {
    std::vector<LayerUpdate> updates;  // in the order the layers first changed
};

// Something that shows a layer tree (a view): told of every publication.
class LayerHost {
public:
    virtual ~LayerHost() = default;
    virtual void published(const Commit& commit) = 0;
};

class Transaction {
public:
    Transaction() = delete;
    static void begin();
    // For the innermost open transaction (and those it opens).
    static void setDisableActions(bool disable);
    static bool disableActions();
    // Closes the innermost transaction; the outermost one publishes. Without an open
    // transaction nothing happens.
    static void commit();
    static int depth();
    // Publications so far, process-wide.
    static long long published();

    static void addHost(LayerHost* host);
    static void removeHost(LayerHost* host);

private:
    friend class Layer;
    static void record(Layer& layer, std::uint32_t what);
};

// A transaction for the life of a scope, actions disabled unless asked otherwise.
class TransactionScope {
public:
    explicit TransactionScope(bool disableActions = true) {
        Transaction::begin();
        Transaction::setDisableActions(disableActions);
    }
    ~TransactionScope() { Transaction::commit(); }
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;
};

}  // namespace zephrane::platform
