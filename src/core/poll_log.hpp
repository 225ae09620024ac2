// The poll log: a plain-text diary, one time-stamped line per event, that every
// subsystem appends to. Nothing reads it back.
#pragma once
#include <filesystem>
#include <string_view>

namespace bv {

// log_dir()/"poll.log"; the empty path when no log folder can be resolved.
std::filesystem::path poll_log_path();

// Appends "<unix seconds> <message>\n" in one write. Never fails: every problem makes
// it a silent no-op.
void append_poll_log(std::string_view message);

}  // namespace bv
