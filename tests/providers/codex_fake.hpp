// A fake codex in a folder of its own: the Python script under fakes/, its scenario
// beside it, and what it recorded (the chunks it read, its calls).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/json.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv::testing {

class FakeCodex {
 public:
  explicit FakeCodex(const Json& scenario, std::string_view name = "codex")
      : dir_("fake-codex"), tool_(dir_.path() / std::string(name)) {
    std::filesystem::copy_file(std::filesystem::path(BV_PROVIDERS_TEST_DIR) / "fakes" / "codex",
                               tool_);
    set(scenario);
  }
  void set(const Json& scenario) const { (void)write_json_file(dir_.path() / "scenario", scenario); }
  const std::filesystem::path& tool() const { return tool_; }
  const std::filesystem::path& folder() const { return dir_.path(); }

  // Each stdin chunk the fake read, in order.
  std::vector<std::string> chunks() const { return lines("chunks"); }
  // Each start's {"argv": [...], "home": CODEX_HOME or null}.
  std::vector<Json> calls() const {
    std::vector<Json> out;
    for (const std::string& l : raw_lines("calls")) out.push_back(Json::parse(l));
    return out;
  }

 private:
  std::vector<std::string> raw_lines(const char* file) const {
    std::vector<std::string> out;
    const std::string text = read_file(dir_.path() / file).value_or("");
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      out.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
  }
  std::vector<std::string> lines(const char* file) const {
    std::vector<std::string> out;
    for (const std::string& l : raw_lines(file)) out.push_back(Json::parse(l).get<std::string>());
    return out;
  }

  TempDir dir_;
  std::filesystem::path tool_;
};

}  // namespace bv::testing
