// Engine log: a file of JSON lines, one tick line per cat per tick plus free lines (timing
// notes, clip switches, the host's own lines). Producers only append under a lock; the log's
// own serial queue formats and writes the batch four times a second.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace zephrane {

namespace platform {
class SerialQueue;
class Timer;
}  // namespace platform

struct TickRecord {
    int tick = 0;
    double ts = 0;    // seconds since the engine's first tick
    double dtMs = 0;  // the frame clock's tick interval
    std::string cat;
    std::string clip;
    int frame = 0;
    int pass = 0;
    double pts = 0;
    double x = 0;
    double col = 0;
    int facing = 0;
    int depth = 0;
    bool isNew = false;  // written as "new"
    bool late = false;
    bool repeated = false;
    double slipMs = 0;
    double lagMs = 0;
    double glide = 1.0;  // written only when below 1
};

struct SwitchRecord {
    std::string cat;
    std::string from;
    std::string to;
    int fromFrame = 0;
    int toFrame = 0;
    int tick = 0;
    double requestedAt = 0;
    double armedAt = 0;
    double committedAt = 0;
    int waitTicks = 0;
    double xBefore = 0;
    double xAfter = 0;
    int facingBefore = 0;
    int facingAfter = 0;
};

// False when the value holds NaN or an infinity anywhere: JSON has no form for them.
bool allFiniteNumbers(const nlohmann::json& value);

// Appends the tick line of a record (no line end), fixed-point numbers in the C locale.
void appendTickLine(std::string& out, const TickRecord& record);

// The value of ZEPHRANE_LOG when it is set, valid UTF-8 and not empty; else no log file.
std::optional<std::filesystem::path> engineLogPathFromEnvironment();

class EngineLog {
public:
    using Entry = std::variant<TickRecord, std::string>;

    // Without a path, or when the file cannot be opened, the log is disabled and every call
    // returns at once. With one, the folders are made and the file starts empty.
    explicit EngineLog(std::optional<std::filesystem::path> url);
    // Pending entries are dropped unless close() ran first.
    ~EngineLog();
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    bool enabled() const;
    const std::optional<std::filesystem::path>& url() const { return url_; }
    long long linesWritten() const;

    void tick(const TickRecord& record);
    // A dictionary (JSON object) written compact with sorted keys; one that cannot be
    // serialised (not an object, a non-finite number, text that is not UTF-8) is dropped.
    void line(const nlohmann::json& dictionary);
    void switched(const SwitchRecord& record);

    // Writes everything pending before it returns. Not to be called from the log's queue.
    void flush();
    // Flushes, stops the timer and closes the file; later entries are dropped.
    void close();

    struct State;

private:
    std::optional<std::filesystem::path> url_;
    std::shared_ptr<State> state_;
    std::shared_ptr<platform::SerialQueue> queue_;
    std::unique_ptr<platform::Timer> timer_;
};

}  // namespace zephrane
