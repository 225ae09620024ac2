// One temporary home for the whole test program, put into the environment before any
// thread starts: HOME, the XDG state folder (the poll log) and no XDG config folder.
#pragma once
#include <filesystem>
#include <string>

namespace bv::test {

const std::filesystem::path& env_root();
// The poll log's lines so far; clear_poll_log() empties it.
std::string poll_log_text();
void clear_poll_log();

}  // namespace bv::test
