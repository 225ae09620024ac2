// The bv_update tool as a real child process against an HTTPS stand-in: its check
// answer, an install, and a restart in place into a newly installed tiny build that
// reports its pid, its arguments and whether the single-instance name was free.
#include "tests/support/tls_loopback_server.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <mutex>

#include "core/json.hpp"
#include "core/process.hpp"
#include "tests/link/update_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {
using namespace update_fixture;
using testing::TempDir;
using testing::TlsLoopbackServer;

// Runs a copy of the real tool as a child process against a local HTTPS server that offers version
// 9.0.0. The offered package holds the probe under the tool's own name, so an install replaces the
// file the tool was started from, and a restart runs the probe. The constructor makes the keys,
// the folder, the routes and the signed release; a test then picks the mode through args() and
// reads the output or the probe's report. Handlers read release and package under mu.
class UpdateToolTest : public ::testing::Test {
 protected:
  UpdateToolTest() : server(tmp.path()) {
    keys = make_keys(tmp.path(), "release");
    folder = tmp.path() / "install" / "app";
    fs::create_directories(folder);
    tool = folder / "bv_update";
    // Installs overwrite this copy, so the built tool stays usable for the next test.
    fs::copy_file(BV_UPDATE_TOOL, tool);
    fs::permissions(tool, fs::perms::owner_all);
    server.server().Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      res.set_content(release, "application/json");
    });
    server.server().Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      res.set_content(package, "application/octet-stream");
    });
    // Started before the release is put together, because that text holds the server's address.
    server.start();
    // The new release holds the probe under the tool's name.
    std::lock_guard lock(mu);
    package = tar({{"bv_update", read_file(BV_UPDATE_PROBE), AE_IFREG, "", 0755}});
    // minisign signs files, so the served bytes are also written to disk; both must be the same.
    const fs::path file = tmp.path() / "package.tar";
    write_file(file, package);
    release = Json{{"version", "9.0.0"},
                   {"platforms",
                    {{"linux-x86_64",
                      {{"url", server.url("/pkg")},
                       {"size", package.size()},
                       {"signature", sign(file, keys, "version:9.0.0 platform:linux-x86_64")}}}}}}
                  .dump();
  }

  std::vector<std::string> args(const char* mode) {
    return {"--endpoint", server.url("/update.json"), "--key", keys.public_b64, "--ca", server.ca_file(),
            "--target", tool.string(), mode};
  }

  // Runs the tool and gives its standard output.
  std::string output_of(const std::vector<std::string>& arguments) {
    // Single quotes keep the shell from splitting or expanding an argument, as long as it holds no
    // single quote itself.
    std::string command = "'" + tool.string() + "'";
    for (const std::string& a : arguments) command += " '" + a + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    if (pipe) ::pclose(pipe);
    return out;
  }

  // Declared before server, whose constructor already needs the folder's path.
  TempDir tmp{"bv-update-tool"};
  TlsLoopbackServer server;
  Keys keys;
  fs::path folder, tool;
  std::mutex mu;
  std::string release, package;
};

TEST_F(UpdateToolTest, ChecksAndInstalls) {
  EXPECT_EQ(output_of(args("--check")), "{\"current\":\"1.0.0\",\"latest\":\"9.0.0\",\"newer\":true}\n");
  auto wrong_key = args("--check");
  // Index 3 in args() is the value after --key.
  wrong_key[3] = "bm90IGEga2V5";
  // The pipe carries standard output alone, so this also fixes where the tool prints its errors.
  EXPECT_EQ(output_of(wrong_key), "update: the public key is malformed\n");
  EXPECT_EQ(output_of(args("--install")), "installed\n");
  // After this install the path holds the probe, so checks with the tool itself have to come
  // earlier.
  EXPECT_EQ(read_file(tool), read_file(BV_UPDATE_PROBE));
}

TEST_F(UpdateToolTest, RestartsInPlaceIntoTheNewBuildWithTheOriginalArgumentsAndAFreeName) {
  const fs::path out = tmp.path() / "probe.txt";
  auto arguments = args("--install");
  arguments.push_back("--restart");
  // The variable must survive the tool's restart, since the probe learns from it where to write.
  auto child = Command(tool.string()).args(arguments).env("BV_PROBE_OUT", out.string()).spawn();
  ASSERT_TRUE(child) << child.error();
  const pid_t pid = child->pid();
  auto ended = child->wait_blocking();
  ASSERT_EQ(ended.status, Child::WaitStatus::exited);
  ASSERT_TRUE(WIFEXITED(ended.raw));
  EXPECT_EQ(WEXITSTATUS(ended.raw), 0);
  std::string expected_args;
  for (const std::string& a : arguments) expected_args += (expected_args.empty() ? "" : " ") + a;
  // The same pid shows that the process was replaced, not followed by a second one. The probe
  // writes "owned" when the bus grants it the name, so the tool must no longer hold it by then.
  EXPECT_EQ(read_file(out), std::to_string(pid) + "\n" + expected_args + "\nowned\n");
}

}  // namespace
}  // namespace bv
