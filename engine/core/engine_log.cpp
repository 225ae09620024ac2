// Engine log: a file of JSON lines, one tick line per cat per tick plus free lines (timing
// notes, clip switches, the host's own lines). Producers only append under a lock; the log's
// own serial queue formats and writes the batch four times a second.
#include "engine/core/engine_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "engine/core/tick_guard.hpp"
#include "engine/platform/platform.hpp"

namespace zephrane {

namespace fs = std::filesystem;
using nlohmann::json;

// Carries log entries from their producers to the file without making them wait for the disk. tick
// and line append to pending under the lock; on the serial queue, the timer or flush runs drain,
// which swaps that list for its empty batch, formats it and writes it. State is shared so that a
// flush or close holds on to it, while the timer refers to it weakly. fd doubles as the on/off
// switch: below zero, entries are refused or discarded, so close has to flush before it gives up
// the descriptor.
struct EngineLog::State {
    std::mutex lock;
    std::vector<Entry> pending;  // guarded by lock
    std::atomic<int> fd{-1};
    std::atomic<long long> linesWritten{0};
    // Touched only on the log's queue: the drained batch and its text, both kept for reuse.
    std::vector<Entry> batch;
    std::string text;

    ~State() {
        if (const int f = fd.exchange(-1); f >= 0) ::close(f);
    }
};

namespace {

constexpr double kFlushInterval = 0.25;
constexpr std::size_t kReservedEntries = 1024;
// A first guess for the text's reservation, not a limit; longer lines make the string grow.
constexpr std::size_t kBytesPerEntry = 200;

// r(v * scale) / scale with r rounding half away from zero.
double rounded(double v, double scale) { return std::round(v * scale) / scale; }

void appendJsonString(std::string& out, std::string_view s) {
    out += '"';
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
                else out += c;
        }
    }
    out += '"';
}

const char* boolText(bool b) { return b ? "true" : "false"; }

// JSON has no form for NaN or the infinities; a line holding one is not written.
bool allFinite(const json& v) {
    if (v.is_number_float()) return std::isfinite(v.get<double>());
    // Objects and arrays are searched at any depth; integers, strings, booleans and null pass.
    if (v.is_structured()) {
        for (const auto& e : v) {
            if (!allFinite(e)) return false;
        }
    }
    return true;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted
        // by a signal is repeated, and another error ends the write with false.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// On the log's queue: takes the whole pending list and writes it in one go. A failed write
// drops that batch; the log goes on.
void drain(EngineLog::State& s) {
    {
        // The lock covers just the swap, so producers do not wait for formatting or disk. pending
        // receives the batch vector, cleared by the previous run but with its capacity kept.
        std::lock_guard guard(s.lock);
        s.pending.swap(s.batch);
    }
    const int fd = s.fd.load();
    if (s.batch.empty() || fd < 0) {
        s.batch.clear();
        return;
    }
    s.text.clear();
    s.text.reserve(s.batch.size() * kBytesPerEntry);
    for (const auto& entry : s.batch) {
        if (const auto* record = std::get_if<TickRecord>(&entry)) appendTickLine(s.text, *record);
        else s.text += std::get<std::string>(entry);
        s.text += '\n';
    }
    s.linesWritten += static_cast<long long>(s.batch.size());
    s.batch.clear();
    writeAll(fd, s.text);
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        // The lead byte gives the length and the first bits of the code point. Starting the
        // two-byte leads at 0xC2 rules out 0xC0 and 0xC1, which could only encode ASCII in a
        // longer form.
        if (lead < 0x80) len = 1, cp = lead;
        else if (lead >= 0xC2 && lead <= 0xDF) len = 2, cp = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF) len = 3, cp = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4) len = 4, cp = lead & 0x07;
        else return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        // Rejects forms longer than needed, such as E0 80 80 for zero, as well as surrogates and
        // values above 0x10FFFF.
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

}  // namespace

bool allFiniteNumbers(const json& v) { return allFinite(v); }

void appendTickLine(std::string& out, const TickRecord& r) {
    // The iterator refers to the string itself and not to a position in it, so the direct appends
    // to out in between do not invalidate it.
    auto it = std::back_inserter(out);
    fmt::format_to(it, R"({{"t":"tick","n":{},"ts":{:.5f},"dt":{:.3f},"cat":)", r.tick, r.ts, r.dtMs);
    appendJsonString(out, r.cat);
    out += R"(,"clip":)";
    appendJsonString(out, r.clip);
    fmt::format_to(it,
                   R"(,"frame":{},"pass":{},"pts":{:.5f},"x":{:.3f},"col":{:.3f},"f":{},"q":{},"new":{},"late":{},)"
                   R"("rep":{},"slip":{:.2f},"lag":{:.2f})",
                   r.frame, r.pass, r.pts, r.x, r.col, r.facing, r.depth, boolText(r.isNew), boolText(r.late),
                   boolText(r.repeated), r.slipMs, r.lagMs);
    if (r.glide < 1) fmt::format_to(it, R"(,"sr":{:.3f})", r.glide);
    out += '}';
}

std::optional<fs::path> engineLogPathFromEnvironment() {
    const char* value = std::getenv("ZEPHRANE_LOG");
    if (!value || !*value || !validUtf8(value)) return std::nullopt;
    return fs::path(value);
}

EngineLog::EngineLog(std::optional<fs::path> url)
    : url_(std::move(url)),
      state_(std::make_shared<State>()),
      queue_(platform::makeSerialQueue("zephrane.log", platform::QualityOfService::utility)) {
    if (!url_) return;
    // A folder error is not looked at here: if the path is unusable, open fails and the log stays
    // disabled.
    std::error_code ec;
    if (url_->has_parent_path()) fs::create_directories(url_->parent_path(), ec);
    const int fd = ::open(url_->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    state_->fd = fd;
    // Both vectors get room because drain keeps exchanging them.
    state_->pending.reserve(kReservedEntries);
    state_->batch.reserve(kReservedEntries);
    std::weak_ptr<State> weak = state_;
    timer_ = platform::current().makeTimer(queue_, kFlushInterval, kFlushInterval, [weak] {
        if (const auto s = weak.lock()) drain(*s);
    });
}

EngineLog::~EngineLog() {
    if (timer_) timer_->cancel();
}

bool EngineLog::enabled() const { return state_->fd.load() >= 0; }

long long EngineLog::linesWritten() const { return state_->linesWritten.load(); }

void EngineLog::tick(const TickRecord& record) {
    if (!enabled()) return;
    std::lock_guard guard(state_->lock);
    state_->pending.emplace_back(record);
}

void EngineLog::line(const json& dictionary) {
    if (!enabled() || !dictionary.is_object() || !allFinite(dictionary)) return;
    std::string text;
    // Serialised before the lock is taken, to keep the locked part short; dump throws on text that
    // is not valid UTF-8, which drops the line.
    try {
        text = dictionary.dump();
    } catch (const json::exception&) {
        return;
    }
    std::lock_guard guard(state_->lock);
    state_->pending.emplace_back(std::move(text));
}

// Durations come from the unrounded times: requested at 1.0 and armed at 1.01234 gives armMs
// 12.34, while the times themselves keep four decimals.
void EngineLog::switched(const SwitchRecord& r) {
    line(json{
        {"t", "switch"},
        {"cat", r.cat},
        {"from", r.from},
        {"to", r.to},
        {"fromFrame", r.fromFrame},
        {"toFrame", r.toFrame},
        {"tick", r.tick},
        {"waitTicks", r.waitTicks},
        {"facingBefore", r.facingBefore},
        {"facingAfter", r.facingAfter},
        {"requestedAt", rounded(r.requestedAt, 10000)},
        {"armedAt", rounded(r.armedAt, 10000)},
        {"committedAt", rounded(r.committedAt, 10000)},
        {"armMs", std::round((r.armedAt - r.requestedAt) * 1000 * 100) / 100},
        {"leadMs", std::round((r.committedAt - r.armedAt) * 1000 * 100) / 100},
        {"xBefore", rounded(r.xBefore, 100)},
        {"xAfter", rounded(r.xAfter, 100)},
    });
}

void EngineLog::flush() {
    TickGuard::fileCall("EngineLog.flush");
    // Running drain on the queue keeps it from overlapping the timer's run, since batch and text
    // have no lock of their own.
    queue_->sync([s = state_] { drain(*s); });
}

void EngineLog::close() {
    flush();
    if (timer_) timer_->cancel();
    // Closing on the queue cannot cut into a running drain, and the exchange to -1 leaves a second
    // close with nothing to do.
    queue_->sync([s = state_] {
        if (const int fd = s->fd.exchange(-1); fd >= 0) ::close(fd);
    });
}

}  // namespace zephrane
