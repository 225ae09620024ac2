// The nine exported functions. Each checks in a fixed order and answers with a code;
// nothing is thrown across the interface.
#include "engine/stage/c_interface.hpp"

#include "core/text.hpp"
#include "engine/platform/platform.hpp"
#include "engine/stage/world_reader.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace zephrane {

using nlohmann::json;

namespace {
// Atomic, so the gate can be switched from another thread while an exported function reads it.
// Closing it makes usable() refuse handles that already exist, not only new ones.
std::atomic<bool> gate{true};

std::string text(const char* s) { return bv::utf8_lossy(s); }

// Empty pieces are dropped: "a::b:" split at ':' gives "a" and "b", and an empty string gives an
// empty list.
std::vector<std::string> pieces(const std::string& s, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        // Past the last separator find() returns npos; min() turns that into the end of the
        // string, so the final piece takes the same path and start then passes size(), which ends
        // the loop.
        const std::size_t end = std::min(s.find(separator, start), s.size());
        if (end > start) out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Copies as much as fits and always ends with a NUL inside the capacity.
void copyOut(const std::string& s, char* out, intptr_t capacity) {
    // Also keeps capacity - 1 below from going negative, which the cast to an unsigned size would
    // turn into a huge length.
    if (out == nullptr || capacity < 1) return;
    // One byte is held back for the NUL: a capacity of 4 turns "hello" into "hel". The cut counts
    // bytes, not characters.
    const std::size_t n = std::min(static_cast<std::size_t>(capacity - 1), s.size());
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
}

// Callers test for null first, since the box is read unchecked. The result is borrowed and lives
// only as long as something owns the Handle.
Handle* handleOf(void* handle) { return static_cast<HandleBox*>(handle)->handle.get(); }

bool usable(const Handle* h) { return gate.load() && h->stage != nullptr; }
}  // namespace

void setSystemGate(bool open) { gate.store(open); }
bool systemGateOpen() { return gate.load(); }

// Non-finite numbers are refused up front because dump() would write them as null without
// reporting anything.
std::optional<std::string> writeJson(const json& value) {
    if (!allFiniteNumbers(value)) return std::nullopt;
    try {
        return value.dump();
    } catch (...) {
        return std::nullopt;  // text that is not UTF-8
    }
}

// The callback runs synchronously inside this call, and the text is freed when it returns, so a
// receiver that keeps it must copy it.
void Handle::sendEvent(const json& event) const {
    if (callback == nullptr) return;
    const auto written = writeJson(event);
    if (!written) return;
    callback(context, written->c_str());
}

}  // namespace zephrane

using zephrane::Handle;
using zephrane::HandleBox;
using nlohmann::json;
namespace platform = zephrane::platform;

extern "C" {

void* zephrane_create(void* window, const char* log_path, zephrane_event_callback callback, void* context) noexcept {
    try {
        if (!platform::isMainThread() || window == nullptr) return nullptr;
        if (!zephrane::systemGateOpen()) return nullptr;
        auto* windows = platform::stageWindows();
        if (windows == nullptr || !windows->isHostWindow(window)) return nullptr;
        std::optional<std::filesystem::path> url;
        // A null and an empty path both leave url unset, and the log is then made without a file
        // path.
        if (log_path != nullptr && *log_path != '\0') url = std::filesystem::path(bv::utf8_lossy(log_path));
        auto stage = zephrane::Stage::make(window, std::make_unique<zephrane::EngineLog>(url));
        if (!stage) return nullptr;
        auto handle = std::make_shared<Handle>(Handle{stage, callback, context});
        // The handle owns the stage and the stage owns onEvent, so a strong capture here would
        // form a cycle that keeps both alive after zephrane_destroy().
        std::weak_ptr<Handle> weak = handle;
        stage->onEvent = [weak](const json& event) {
            if (auto h = weak.lock()) h->sendEvent(event);
        };
        // From here the caller owns the box, and zephrane_destroy() is what deletes it.
        return new HandleBox{std::move(handle)};
    } catch (...) {
        return nullptr;
    }
}

int32_t zephrane_set_world(const char* json_text, char* out, intptr_t out_capacity) noexcept {
    try {
        if (!platform::isMainThread()) return -2;
        if (json_text == nullptr) return -1;
        if (!zephrane::systemGateOpen()) return -3;
        auto parsed = zephrane::parseWorld(zephrane::text(json_text));
        // A world that does not parse still produces a report, {"error": message}, next to the
        // code -4.
        const int32_t code = parsed ? 0 : -4;
        const json report = parsed ? *parsed : json{{"error", parsed.error().message}};
        // The report is optional: without a buffer, or when it cannot be written as JSON, the
        // return code alone carries the result.
        if (out != nullptr && out_capacity >= 1) {
            if (const auto written = zephrane::writeJson(report)) zephrane::copyOut(*written, out, out_capacity);
        }
        return code;
    } catch (...) {
        return -4;
    }
}

int32_t zephrane_load_sprites(void* handle, const char* roots, const char* cats) noexcept {
    try {
        if (!platform::isMainThread()) return -2;
        if (handle == nullptr || roots == nullptr || cats == nullptr) return -1;
        Handle* h = zephrane::handleOf(handle);
        if (!zephrane::usable(h)) return -3;
        std::vector<std::filesystem::path> dirs;
        json rootList = json::array();
        for (const auto& piece : zephrane::pieces(zephrane::text(roots), ':')) {
            dirs.emplace_back(piece);
            rootList.push_back(piece);
        }
        const auto names = zephrane::pieces(zephrane::text(cats), ',');
        auto stage = h->stage;  // the stage lives through its own events
        auto loaded = stage->loadSprites(names, dirs);
        if (loaded) {
            // The event reaches the callback before this function returns, so the caller sees
            // "loaded" or "error" ahead of the code.
            h->sendEvent(json{{"t", "loaded"}, {"cats", std::move(*loaded)}, {"roots", rootList}});
            return 0;
        }
        h->sendEvent(json{{"t", "error"}, {"error", loaded.error().description()}, {"roots", rootList}});
        return -4;
    } catch (...) {
        return -4;
    }
}

int32_t zephrane_set_stage_geometry(void* handle, double left, double top, double width, double scale) noexcept {
    try {
        if (!platform::isMainThread()) return -2;
        if (handle == nullptr) return -1;
        Handle* h = zephrane::handleOf(handle);
        if (!zephrane::usable(h)) return -3;
        // Other values leave the earlier geometry in place and still answer 0. A width of exactly
        // 40 is ignored, 40.5 is taken.
        if (std::isfinite(left) && std::isfinite(top) && std::isfinite(width) && width > 40) {
            auto stage = h->stage;
            stage->edge = zephrane::Stage::Edge{left, top, width};
            // The edge and the "top" perch are written together so that they describe the same
            // line; setPerches() carries "top" over when it replaces the others.
            stage->perches["top"] = zephrane::Stage::Perch{left, top, width, true};
            stage->askedScale = scale;
            stage->relayout();
        }
        return 0;
    } catch (...) {
        return -4;
    }
}

int32_t zephrane_set_perches(void* handle, const char* perches_json) noexcept {
    try {
        if (!platform::isMainThread()) return -2;
        if (handle == nullptr || perches_json == nullptr) return -1;
        // With exceptions off, malformed text comes back as a discarded value and answers -1
        // instead of landing in the catch with -4. The text is checked before the handle's state,
        // so bad JSON gives -1 even where -3 would follow.
        const json list = json::parse(zephrane::text(perches_json), nullptr, false);
        if (list.is_discarded() || !list.is_array()) return -1;
        // One entry that is not an object rejects the whole list before the stage is touched.
        for (const auto& e : list) {
            if (!e.is_object()) return -1;
        }
        Handle* h = zephrane::handleOf(handle);
        if (!zephrane::usable(h)) return -3;
        auto stage = h->stage;
        stage->setPerches(list);
        return 0;
    } catch (...) {
        return -4;
    }
}

int32_t zephrane_play_intent(void* handle, const char* cat, const char* intent) noexcept {
    try {
        if (!platform::isMainThread()) return -2;
        if (handle == nullptr || cat == nullptr || intent == nullptr) return -1;
        Handle* h = zephrane::handleOf(handle);
        if (!zephrane::usable(h)) return -3;
        auto stage = h->stage;
        return stage->playIntent(zephrane::text(cat), zephrane::text(intent)) ? 0 : -4;
    } catch (...) {
        return -4;
    }
}

int32_t zephrane_set_visible(void* handle, int32_t visible) noexcept {
    try {
        if (!platform::isMainThread()) return -2;
        if (handle == nullptr) return -1;
        Handle* h = zephrane::handleOf(handle);
        if (!zephrane::usable(h)) return -3;
        auto stage = h->stage;
        stage->wantVisible = visible != 0;
        stage->applyVisibility();
        return 0;
    } catch (...) {
        return -4;
    }
}

// Returns the full length in bytes without the NUL, even when the copy was cut short or out is
// null. A caller can ask for the size first: an answer of 120 needs a capacity of 121. A wrong
// thread and a null handle share the code -1 here.
intptr_t zephrane_stats(void* handle, char* out, intptr_t out_capacity) noexcept {
    try {
        if (!platform::isMainThread() || handle == nullptr) return -1;
        Handle* h = zephrane::handleOf(handle);
        if (!zephrane::usable(h)) return -3;
        const auto written = zephrane::writeJson(h->stage->statsReport());
        if (!written) return -4;
        zephrane::copyOut(*written, out, out_capacity);
        return static_cast<intptr_t>(written->size());
    } catch (...) {
        return -4;
    }
}

void zephrane_destroy(void* handle) noexcept {
    try {
        // Off the main thread nothing is freed, so the handle remains and can still be destroyed
        // from the main thread.
        if (!platform::isMainThread() || handle == nullptr) return;
    } catch (...) {
        return;
    }
    auto* box = static_cast<HandleBox*>(handle);
    try {
        if (zephrane::usable(box->handle.get())) {
            auto stage = box->handle->stage;
            stage->teardown();
        }
    } catch (...) {
        // The handle is given back all the same.
    }
    // Once the last owner lets go, the weak reference in onEvent no longer locks and later events
    // are dropped. An event being delivered at this moment holds its own reference until it ends.
    delete box;
}

}  // extern "C"
