// The two main-thread window steps: the strip's keep-on-top switch and the panel's
// show-and-focus when it is opened from the strip.
#include <gtest/gtest.h>

#include "shell/memory/memory_shell.hpp"
#include "windows/panel_window.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

class WindowSteps : public ::testing::Test {
 protected:
  // The setting is shared by the whole process, so it is put back to true for whichever test runs
  // next.
  void TearDown() override { on_top_setting = true; }
  void make(const char* label, bool visible) {
    ASSERT_TRUE(app.windows().create(WindowSpec{.label = label, .visible = visible}));
  }
  MemoryShell shell;
  // Must stay below shell, since members are initialised in the order they are declared.
  AppHandle app = shell.app();
};

TEST_F(WindowSteps, OnTopOffWithAHiddenStripPanelClearsFloatingWithoutFronting) {
  make("strip", false);
  ASSERT_TRUE(app.panels().make_panel(app.window("strip"), true));
  on_top_setting = false;
  // With the strip hidden, the floating state still has to change, but the window must not be
  // brought forward.
  apply_strip_on_top(app, false);
  shell.drain_main();
  const auto strip = shell.window_state("strip");
  EXPECT_EQ(strip->panel_floating, false);
  EXPECT_EQ(strip->fronted, 0);

  // The same call on a visible strip does front it, so visibility is what decides.
  shell.set_visible("strip", true);
  apply_strip_on_top(app, false);
  shell.drain_main();
  EXPECT_GE(shell.window_state("strip")->fronted, 1);
}

TEST_F(WindowSteps, WithoutStripOrPanelNothingHappens) {
  for (bool on : {true, false}) {
    on_top_setting = on;
    shell.clear_log();
    apply_strip_on_top(app, on);
    // A count of zero means that no step was even queued for the main thread.
    EXPECT_EQ(shell.drain_main(), 0u);
    EXPECT_TRUE(shell.log().empty());
  }
}

TEST_F(WindowSteps, PanelFromTheStripShowsOnlyAfterTheCurrentWork) {
  make("strip", true);
  make("popover", false);
  show_panel_from_strip(app, false);
  // The show is queued rather than done inside the call, so nothing changes until the main queue
  // is drained.
  EXPECT_FALSE(shell.window_state("popover")->visible);
  shell.drain_main();
  EXPECT_TRUE(shell.window_state("popover")->visible);
  EXPECT_TRUE(shell.window_state("popover")->focused);
}

}  // namespace
}  // namespace bv
