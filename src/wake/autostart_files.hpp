// The auto-start's two files in the data folder: the state of past runs and attempts,
// and the last claimed slot, the guard against running one scheduled start twice.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wake/vocab.hpp"

namespace bv {

inline constexpr std::string_view kAutostartStateFile = "autostart-state.json";
inline constexpr std::string_view kAutostartSlotFile = "autostart-slot.json";
inline constexpr std::string_view kAutostartLockFile = "autostart-slot.lock";

// Failed attempts of one daily window (date) or one repeat step (base).
struct Attempts {
  std::string date;  // daily only
  int64_t base = 0;  // repeat only
  uint32_t count = 0;
  int64_t last_ms = 0;
  std::vector<WakeTarget> retry;
  std::vector<std::string> retry_accounts;
  bool operator==(const Attempts&) const = default;
};

struct LastRun {
  int64_t at = 0;
  std::vector<TargetResult> results;
  bool counted = false;
  bool retry = false;
  bool operator==(const LastRun&) const = default;
};

struct AutoStartState {
  std::string last_run_date;
  int64_t last_start_ms = 0;
  std::optional<Attempts> daily;
  std::optional<Attempts> repeat;
  std::optional<LastRun> last;
  std::string last_remind_date;
  bool operator==(const AutoStartState&) const = default;
};

OrderedJson last_run_json(const LastRun& last);
std::string autostart_state_text(const AutoStartState& state);
// The empty state for a file that is missing, unreadable or of the wrong shape.
AutoStartState parse_autostart_state(std::string_view text);
AutoStartState load_autostart_state(const std::filesystem::path& data_dir);
std::expected<void, std::string> save_autostart_state(const std::filesystem::path& data_dir,
                                                      const AutoStartState& state);

// The file-level claim, under an exclusive lock on the lock file so that two processes
// cannot both see "not claimed": false when the file names this slot, otherwise it
// writes {at, slot} and answers true (also when that write fails).
bool claim_slot_file(const std::filesystem::path& data_dir, std::string_view slot, int64_t now_ms);
// The claim the scheduler uses: a slot this process claimed once is never claimed
// again, so a data folder that cannot be written does not let one start repeat.
bool claim_autostart_slot(const std::filesystem::path& data_dir, std::string_view slot, int64_t now_ms);

}  // namespace bv
