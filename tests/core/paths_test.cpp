/*
 * Checks how the home folder and the data, log and cache folders follow from five environment
 * variables. Each table row is applied whole, so a variable the row leaves null is removed rather
 * than carried over from the row before. The fixture records the real values before a test and
 * puts them back afterwards, which keeps these changes from other tests in the process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "core/paths.hpp"

using namespace bv;

namespace {
struct Env {
  const char* home;  // nullptr: unset
  const char* profile;
  const char* data;
  const char* state;
  const char* cache;
};

void set(const char* name, const char* value) {
  if (value)
    ::setenv(name, value, 1);
  else
    ::unsetenv(name);
}

void apply(const Env& e) {
  set("HOME", e.home);
  set("USERPROFILE", e.profile);
  set("XDG_DATA_HOME", e.data);
  set("XDG_STATE_HOME", e.state);
  set("XDG_CACHE_HOME", e.cache);
}

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values are copied into strings because a pointer from getenv may stop being valid once
    // the variable is set again.
    for (const char* n : {"HOME", "USERPROFILE", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
      if (const char* v = std::getenv(n)) saved_.emplace_back(n, v);
      else saved_.emplace_back(n, std::nullopt);
  }
  void TearDown() override {
    for (auto& [n, v] : saved_) set(n.c_str(), v ? v->c_str() : nullptr);
  }
  // nullopt marks a variable that was unset, so restoring removes it instead of leaving it empty.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};
}  // namespace

TEST_F(Paths, HomeDir) {
  struct Case {
    Env env;
    std::optional<std::string> home;
  };
  // HOME wins when it is non-empty and valid UTF-8; the byte 0xFF makes it invalid, and then
  // USERPROFILE is tried. An empty USERPROFILE is still returned as "", unlike an empty HOME.
  const Case cases[] = {
      {{"/h", "/u", nullptr, nullptr, nullptr}, "/h"},
      {{"", nullptr, nullptr, nullptr, nullptr}, std::nullopt},
      {{"", "/u", nullptr, nullptr, nullptr}, "/u"},
      {{nullptr, "", nullptr, nullptr, nullptr}, ""},
      {{nullptr, nullptr, nullptr, nullptr, nullptr}, std::nullopt},
      {{"/bad\xff", nullptr, nullptr, nullptr, nullptr}, std::nullopt},
      {{"/bad\xff", "/u", nullptr, nullptr, nullptr}, "/u"},
  };
  for (const auto& c : cases) {
    apply(c.env);
    EXPECT_EQ(home_dir(), c.home) << (c.env.home ? c.env.home : "(unset)");
  }
}

TEST_F(Paths, XdgFolders) {
  struct Case {
    Env env;
    const char* data;
    const char* log;
    const char* cache;
  };
  // With neither a usable home nor an absolute XDG value the folder is an empty path, not one
  // relative to the working directory. The last row shows that each XDG value counts on its own:
  // "/d" gives a data folder while the other two stay empty.
  const Case cases[] = {
      {{"/h", nullptr, nullptr, nullptr, nullptr}, "/h/.local/share/app.brimvane.brimvane.zorovoz",
       "/h/.local/state/Brimvane Zorovoz", "/h/.cache"},
      {{"/h", nullptr, "/d", "/s", "/c"}, "/d/app.brimvane.brimvane.zorovoz",
       "/s/Brimvane Zorovoz", "/c"},
      // Relative or empty XDG values are ignored.
      {{"/h", nullptr, "rel", "", "x/y"}, "/h/.local/share/app.brimvane.brimvane.zorovoz",
       "/h/.local/state/Brimvane Zorovoz", "/h/.cache"},
      {{"", nullptr, nullptr, nullptr, nullptr}, "", "", ""},
      {{nullptr, "", nullptr, nullptr, nullptr}, "", "", ""},
      {{nullptr, nullptr, "/d", nullptr, nullptr}, "/d/app.brimvane.brimvane.zorovoz", "", ""},
  };
  for (const auto& c : cases) {
    apply(c.env);
    EXPECT_EQ(app_data_dir().string(), c.data);
    EXPECT_EQ(log_dir().string(), c.log);
    EXPECT_EQ(cache_dir().string(), c.cache);
  }
}
