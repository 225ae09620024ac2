// One read of one source: the table that maps a provider row to its reader (filled by the
// readers at start-up), the one-permit gate of the command-line sources, and the read task
// that stores the outcome in the source's slot and tells its hand-over slot it is done.
#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/json.hpp"
#include "refresh/result_table.hpp"
#include "shell/app.hpp"

namespace bv {

// What the run hands to a read task.
struct ReadRequest {
  std::uint8_t index = 0;          // provider row
  std::optional<std::string> key;  // the API key, for manus and the key-based sources
  std::string data_folder;
};

// A source's raw reading, or a short error text that names the source.
using ReadOutcome = std::expected<Json, std::string>;

// A scheduled source's reader. Readers keep no state between calls.
using SourceReader = std::function<Task<ReadOutcome>(ReadRequest request)>;

// Installs the reader of a scheduled row (manus, grok, the key-based six, copilot, kiro,
// jetbrains), replacing any earlier one; false for the other rows. Call at start-up.
bool register_source_reader(std::size_t index, SourceReader reader);
// A reader that runs `job` on the blocking pool; a job that throws gives `failure_text`.
SourceReader blocking_source_reader(std::function<ReadOutcome()> job, std::string failure_text);

// The dispatch: the registered reader's outcome, or "no reader" for a row without one.
Task<ReadOutcome> read_source(std::size_t index, std::optional<std::string> key,
                              std::string data_folder);

// The gate of the command-line sources: one permit, waiters served in arrival order.
FifoSemaphore& cli_permit();

// One read task: reads through the gate when the row says so, stores the outcome in the
// SourceSlot, logs and reports failures, leaves an empty record in the hand-over slot,
// asks for another run when the run stopped waiting, and clears the in-flight claim.
Task<void> run_source_read(AppHandle app, ReadRequest request, HandOverSlot& slot);

// A background source's reader (antigravity, codex): its outcome goes to the hand-over slot.
using BackgroundReader =
    std::function<Task<ReadOutcome>(AppHandle app, std::filesystem::path data_folder)>;
// Installs the reader of row 1 or 2; false for the other rows.
bool register_background_reader(std::size_t index, BackgroundReader reader);
bool has_background_reader(std::size_t index);
// One background read task: stores the outcome as the slot's record, asks for another run
// when the run stopped waiting, and clears the in-flight claim.
Task<void> run_background_read(AppHandle app, std::filesystem::path data_folder,
                               std::size_t index, HandOverSlot& slot);

// Removes every registered reader; only tests need it.
void clear_readers_for_tests();

}  // namespace bv
