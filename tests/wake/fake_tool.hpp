// Fake assistant tools for the wake tests: /bin/sh scripts in a temporary folder that
// record their arguments, start environment, working folder and stdin beside themselves,
// then act out their case; and a poll-log sink that keeps the lines.
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "wake/tool_run.hpp"

namespace bv::testing {

class FakeTools {
 public:
  FakeTools() : dir_("fake-wake") {}
  const std::filesystem::path& folder() const { return dir_.path(); }

  // A tool `name` whose case is the shell text `body`; each start appends its record
  // under <folder>/<name>.calls/<n>/.
  std::filesystem::path add(const std::string& name, const std::string& body) const {
    const auto path = dir_.path() / name;
    const std::string script =
        "#!/bin/sh\n"
        "base=\"$(dirname \"$0\")/" + name + ".calls\"\n"
        "mkdir -p \"$base\"\n"
        "n=$(ls \"$base\" | wc -l)\n"
        "rec=\"$base/$n\"; mkdir \"$rec\"\n"
        "printf '%s\\0' \"$@\" > \"$rec/args\"\n"
        "cat /proc/$$/environ > \"$rec/env\"\n"
        "pwd -P > \"$rec/dir\"\n"
        "readlink /proc/$$/fd/0 > \"$rec/stdin\"\n" +
        body + "\n";
    (void)write_file_atomic(path, script);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  size_t calls(const std::string& name) const {
    const auto base = dir_.path() / (name + ".calls");
    if (!std::filesystem::exists(base)) return 0;
    size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(base); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
  }
  std::vector<std::string> args(const std::string& name, int call = 0) const {
    return split0(record(name, call, "args"));
  }
  std::vector<std::string> env(const std::string& name, int call = 0) const {
    return split0(record(name, call, "env"));
  }
  std::string record(const std::string& name, int call, const std::string& what) const {
    std::string text = read_file(dir_.path() / (name + ".calls") / std::to_string(call) / what).value_or("");
    if (!text.empty() && text.back() == '\n' && what != "args" && what != "env") text.pop_back();
    return text;
  }

 private:
  static std::vector<std::string> split0(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
      const size_t end = text.find('\0', start);
      out.push_back(text.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return out;
  }
  TempDir dir_;
};

// Keeps the poll-log lines of the code under test, in order.
class LogLines {
 public:
  LogSink sink() {
    return [this](std::string_view line) {
      std::lock_guard lock(mu_);
      lines_.emplace_back(line);
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
};

}  // namespace bv::testing
