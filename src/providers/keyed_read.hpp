// The read of a key-based source: its regional targets tried in order (or only the one
// key-hosts.json remembers), the errors ranked, and the answering region remembered. The
// key check walks the targets the same way.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/keyed.hpp"

namespace bv {

inline constexpr std::chrono::milliseconds kKeyedTimeout{10000};

// How a walk over targets ended: a reading or an error text, and the label of the target
// that gave the reading or the unexpected answer (none when every target failed).
struct TargetWalk {
  std::expected<Json, std::string> outcome;
  std::optional<std::string> label;
};

// Tries the targets one after the other: a reading or an ": unexpected answer" error ends
// the walk; otherwise the first other error wins, else the last rejection, else
// name + " key not accepted".
Task<TargetWalk> walk_keyed_targets(const KeyedSource& source, std::vector<KeyedTarget> targets,
                                    std::string key, std::chrono::milliseconds timeout);

// The source's reading with this key. Remembers the answering region of a source with two
// or more targets unless the read was pinned to a remembered one.
Task<std::expected<Json, std::string>> read_keyed_source(
    const KeyedSource& source, std::string key, std::filesystem::path data_folder,
    std::int64_t now_ms, std::chrono::milliseconds timeout = kKeyedTimeout);

}  // namespace bv
