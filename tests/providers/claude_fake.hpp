// The fake Claude Code of the provider tests: a copy of the script in a test's own
// folder, a scenario beside it, and what each run of it noted down.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace bv::testing {

class FakeClaude {
 public:
  explicit FakeClaude(const std::string& prefix = "fake-claude") : dir_(prefix) {
    std::filesystem::copy_file(BV_FAKE_CLAUDE, tool());
    std::filesystem::permissions(tool(), std::filesystem::perms::owner_all);
  }
  std::filesystem::path tool() const { return dir_.path() / "claude"; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // Shell lines the fake sources after noting its start.
  void scenario(const std::string& lines) const { write("scenario", lines); }
  // A scenario that prints `answer` as the tool's stdout.
  void answers(const std::string& answer) const {
    write("answer", answer);
    scenario("cat \"$here/answer\"\n");
  }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(dir_.path() / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_.path() / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int runs() const {
    const std::string n = read("runs");
    return n.empty() ? 0 : std::stoi(n);
  }
  // The arguments of run n (from 1), one per element.
  std::vector<std::string> argv(int n) const { return lines(read("argv." + std::to_string(n))); }
  std::vector<std::string> env(int n) const { return lines(read("env." + std::to_string(n))); }
  int niceness(int n) const { return std::stoi(read("nice." + std::to_string(n))); }
  int pid(int n) const { return std::stoi(read("pid." + std::to_string(n))); }

 private:
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) out.push_back(line);
    return out;
  }
  TempDir dir_;
};

}  // namespace bv::testing
