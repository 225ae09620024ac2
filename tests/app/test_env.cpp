// The test program's environment.
#include "test_env.hpp"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "tests/support/program_end.hpp"

namespace bv::test {
namespace {

// Gives the test program its own home and removes it at the end. Initialising g_root runs
// make_root(), which creates the folder and points the environment into it; the clean-up is
// registered just after, in the same source file, so g_root is ready by then.
std::filesystem::path make_root() {
  std::string pattern = (std::filesystem::temp_directory_path() / "bv-app-test-XXXXXX").string();
  // Replaces the X characters in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  std::filesystem::path root = pattern;
  std::filesystem::create_directories(root / "home");
  ::setenv("HOME", (root / "home").c_str(), 1);
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "xdg-data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  std::filesystem::create_directories(root / "state");
  return root;
}

// Set while the program loads, before main and before any runtime thread.
const std::filesystem::path g_root = make_root();

// The program ends with _Exit, past every static destructor.
const bool g_root_removed_at_end = (bv::testing::at_program_end([] {
                                      // With an error_code, a failed removal is ignored instead of
                                      // throwing during the program's end.
                                      std::error_code ec;
                                      std::filesystem::remove_all(g_root, ec);
                                    }),
                                    true);

}  // namespace

const std::filesystem::path& env_root() { return g_root; }

std::string poll_log_text() { return read_file_or(poll_log_path(), ""); }

// A missing log is no error here, and poll_log_text() then gives an empty string.
void clear_poll_log() {
  std::error_code ec;
  std::filesystem::remove(poll_log_path(), ec);
}

}  // namespace bv::test
