// Poll log appends: the file is opened, written once and closed on every call, so
// lines from several threads never interleave.
#include "core/poll_log.hpp"

#include <fmt/format.h>

#include "core/clock.hpp"
#include "core/files.hpp"
#include "core/paths.hpp"

namespace bv {

std::filesystem::path poll_log_path() {
  const auto dir = log_dir();
  if (dir.empty()) return {};
  return dir / "poll.log";
}

void append_poll_log(std::string_view message) {
  const auto path = poll_log_path();
  if (path.empty()) return;
  (void)ensure_dir(path.parent_path());
  (void)append_file(path, fmt::format("{} {}\n", now_millis() / 1000, message));
}

}  // namespace bv
