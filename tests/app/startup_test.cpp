// Start-up on the in-memory shell: the setup step's settings, status item, pinned
// place and login-item migration, the heartbeat, and the Exit and Reopen events.
#include <sys/wait.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

#include <gtest/gtest.h>

#include "windows/window_values.hpp"
#include "app/heartbeat.hpp"
#include "app/login_migration.hpp"
#include "app/setup.hpp"
#include "core/files.hpp"
#include "core/process.hpp"
#include "core/version.hpp"
#include "providers/claude_child.hpp"
#include "shell/memory/memory_shell.hpp"
#include "test_env.hpp"
#include "windows/launch_agent.hpp"
#include "windows/tray_icon.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// Runs the start-up code against a MemoryShell, which records what the app asks of the desktop,
// can be told to fail an operation, and can simulate clicks. A typical test writes its input files
// under the shell's app data folder, calls setup_app() or on_run_event() with a LaterSteps holding
// its own callbacks, then reads the shell's state or log. Some state outlives a shell:
// on_top_setting, panel_pinned, claude_child_pid, HOME, the poll log and the old agent file under
// the shared home. Tests that touch these set them before the call and put them back or clear
// them.
void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(write_file_atomic(path, text));
}

// Matches a substring of a line, not the whole line, so callers can name an operation without its
// arguments. An empty log gives false.
bool contains(const std::vector<std::string>& log, std::string_view part) {
  for (const auto& line : log) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// First in this file: it unsets HOME for a moment, before any setup has started
// threads that might read the environment.
TEST(Setup, TheLoginItemMigrationFollowsItsTable) {
  // Worked out while HOME is still set, because the cases with OldAgent::none unset it and the
  // path is still needed there for clean-up and checks.
  const fs::path agent = *launch_agent_plist_path(AppHandle());
  ASSERT_EQ(agent, test::env_root() / "home/.config/systemd/user" /
                       (std::string(kAppIdentifier) + ".service"));
  // The old file outweighs the marker: with the marker set, a present file still migrates and
  // logs, while none or missing does nothing. Without the marker the login item is enabled in all
  // three agent states, but the log line appears just for a present file.
  struct Case {
    bool marker;
    OldAgent old;
    bool migrates;
    bool logs;
  } cases[] = {
      {false, OldAgent::none, true, false},    {false, OldAgent::missing, true, false},
      {false, OldAgent::present, true, true},  {true, OldAgent::present, true, true},
      {true, OldAgent::none, false, false},    {true, OldAgent::missing, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "marker " << c.marker << ", agent " << int(c.old));
    const char* home = std::getenv("HOME");
    // A copy, because the pointer from getenv() may no longer be valid once the variable is unset
    // or set again.
    std::string saved_home = home;
    if (c.old == OldAgent::none) ::unsetenv("HOME");
    std::error_code ec;
    // Clears what an earlier row may have left, as the agent path is the same for all rows. The
    // error_code form keeps a failing removal from throwing.
    fs::remove(agent, ec);
    if (c.old == OldAgent::present) write_text(agent, "[Unit]\n");
    test::clear_poll_log();

    MemoryShell shell;
    auto app = shell.app();
    const fs::path marker = app.paths().app_data_dir() / "autostart-set";
    fs::create_directories(marker.parent_path());  // setup makes the folder first
    if (c.marker) write_text(marker, "1");
    migrate_login_item(app, app.paths().app_data_dir());
    ::setenv("HOME", saved_home.c_str(), 1);

    EXPECT_EQ(shell.login_item_enabled(), c.migrates);
    // The || binds before the ?:, so "1" is expected when the marker was there already or the
    // migration has just written it, and no file otherwise.
    EXPECT_EQ(read_file(marker), c.marker || c.migrates ? std::optional<std::string>("1") : std::nullopt);
    // Holds in all rows: the file was either absent from the start or has been removed by the
    // migration.
    EXPECT_FALSE(fs::exists(agent));
    EXPECT_EQ(test::poll_log_text().find(kMigrationLogLine) != std::string::npos, c.logs);
  }
}

TEST(Setup, BuildsTheMainStatusItemWithTheNeutralPictureAndCreatesTheDataFolder) {
  MemoryShell shell;
  auto app = shell.app();
  // Guards the last check of this test: the folder must be absent now, or finding it later would
  // not show that the setup made it.
  ASSERT_FALSE(fs::exists(app.paths().app_data_dir()));
  ASSERT_TRUE(setup_app(app, LaterSteps{}));

  auto item = shell.status_item("main");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->tooltip, "Brimvane Zorovoz");
  EXPECT_EQ(item->title, "\u2026");
  EXPECT_EQ(item->icon.width, 44u);
  EXPECT_EQ(item->icon.height, 44u);
  // Compares with a fresh rendering instead of stored bytes, so a change to the drawing itself
  // does not break this test, but a start-up picture drawn from other arguments does.
  EXPECT_EQ(item->icon.rgba, render_tray_icon(false, 0, std::nullopt, false, false, std::nullopt));
  EXPECT_TRUE(fs::is_directory(app.paths().app_data_dir()));
}

TEST(Setup, AStatusItemThatCannotBeBuiltFailsTheSetup) {
  MemoryShell shell;
  // Makes the named shell operation fail with this text. The setup has to stop and hand the same
  // text back unchanged as its error.
  shell.fail("status.create", "no tray host");
  auto done = setup_app(shell.app(), LaterSteps{});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "no tray host");
}

TEST(Setup, OnTopAndDockAreTrueUnlessTheSettingHoldsTheBooleanFalse) {
  // The type matters as well as the value. In {"dock":0,"onTop":false} the 0 is a number, so the
  // taskbar entry stays, while the real boolean turns on-top off. The string "false", unreadable
  // JSON and a missing file leave both true.
  struct Case {
    std::optional<const char*> settings;
    bool on_top;
    bool taskbar;
  } cases[] = {
      {std::nullopt, true, true},
      {R"({"dock":false})", true, false},
      {R"({"dock":"false"})", true, true},
      {R"({"dock":0,"onTop":false})", false, true},
      {R"({"onTop":"false"})", true, true},
      {"not json", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings.value_or("(no file)"));
    MemoryShell shell;
    auto app = shell.app();
    if (c.settings) write_text(app.paths().app_data_dir() / "settings.json", *c.settings);
    // Starts from the opposite of the expected value, so the check passes only if the setup has
    // written the setting.
    on_top_setting = !c.on_top;
    // Called apart from setup_app(), and after the file is written, since it takes its value from
    // the settings.
    apply_dock_setting(app);
    ASSERT_TRUE(setup_app(app, LaterSteps{}));
    EXPECT_EQ(on_top_setting.load(), c.on_top);
    EXPECT_EQ(shell.taskbar_entries(), c.taskbar);
  }
}

TEST(Setup, OnlyNumbersUnderLxAndLyOrElseXAndYPinThePanel) {
  // The two pairs are tried whole and not mixed: {"lx":10,"y":20} does not pin. A pair of strings
  // counts as absent, so {"lx":"10","ly":"20","x":1,"y":2} falls back to x and y and pins.
  // Fractions and negative numbers are accepted.
  struct Case {
    std::optional<const char*> file;
    bool pinned;
  } cases[] = {
      {R"({"x":10,"y":20})", true},
      {R"({"lx":10.5,"ly":-3})", true},
      {R"({"lx":"10","ly":"20","x":1,"y":2})", true},
      {R"({"lx":10})", false},
      {R"({"lx":10,"y":20})", false},
      {R"({"lx":"10","ly":"20"})", false},
      {R"({"x":null,"y":1})", false},
      {R"([10,20])", false},
      {"{", false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.value_or("(no file)"));
    MemoryShell shell;
    auto app = shell.app();
    if (c.file) write_text(app.paths().app_data_dir() / "panel-position.json", *c.file);
    // The flag is global, so without this a row that pins would make the next one look pinned.
    panel_pinned = false;
    ASSERT_TRUE(setup_app(app, LaterSteps{}));
    EXPECT_EQ(panel_pinned.load(), c.pinned);
  }
  panel_pinned = false;
}

TEST(Setup, AFailedMigrationLeavesTheMarkerAndTheOldFileForTheNextStart) {
  const fs::path agent = *launch_agent_plist_path(AppHandle());
  write_text(agent, "[Unit]\n");
  test::clear_poll_log();
  MemoryShell shell;
  // The failure comes at the enabling step. The marker and the removal of the old file have to
  // come after it, or the next start would find nothing left to retry.
  shell.fail("login.enable", "autostart folder is read-only");
  auto app = shell.app();
  migrate_login_item(app, app.paths().app_data_dir());
  EXPECT_FALSE(fs::exists(app.paths().app_data_dir() / "autostart-set"));
  EXPECT_TRUE(fs::exists(agent));
  EXPECT_EQ(test::poll_log_text().find(kMigrationLogLine), std::string::npos);
  // This file lies in the home shared by the whole program, not in the shell, so it would
  // otherwise reach later tests.
  fs::remove(agent);
}

TEST(Setup, AClickOnTheStatusItemReachesItsHandlerWithThePosition) {
  MemoryShell shell;
  std::optional<PhysicalPosition> clicked;
  LaterSteps steps;
  steps.on_tray_icon_event = [&](const AppHandle&, const StatusClick& click) { clicked = click.position; };
  ASSERT_TRUE(setup_app(shell.app(), steps));
  shell.click_status_item("main", {12, 34});
  shell.drain_main();
  EXPECT_EQ(clicked, (PhysicalPosition{12, 34}));
}

TEST(Setup, AClickOnANotificationShowsThePanelWithoutAnAnchorOnceTheSetupHasRun) {
  MemoryShell shell;
  int shown = 0;
  LaterSteps steps;
  steps.position_popover = [&](const AppHandle&, std::optional<PhysicalRect> anchor) {
    EXPECT_FALSE(anchor);
    ++shown;
  };
  // Wraps the panel step in the step that stores the click action. Building it here does nothing
  // yet: the click before setup_app() leaves the count at 0, and the one after raises it to 1.
  steps.install_notification_delegate = notification_click_step(steps.position_popover);
  shell.click_notification();
  EXPECT_EQ(shown, 0);
  ASSERT_TRUE(setup_app(shell.app(), steps));
  shell.click_notification();
  EXPECT_EQ(shown, 1);
  // The wired steps always store the action, whether the panel step is wired yet or not.
  EXPECT_TRUE(wired_later_steps().install_notification_delegate);
}

// Counts the cycles the heartbeat runs, and what the poll log held at the first.
struct CycleProbe {
  // Guards cycles and log_at_first, which a runtime thread writes and the test thread reads.
  std::mutex mu;
  std::condition_variable changed;
  int cycles = 0;
  std::string log_at_first;
};

TEST(Heartbeat, LogsStartedThenRunsOneCycleAfterAnother) {
  test::clear_poll_log();
  // Shared, because the heartbeat is not stopped here and may run another cycle after the test
  // body has returned.
  auto probe = std::make_shared<CycleProbe>();
  AppTaskBody cycle = [probe](AppHandle) -> Task<void> {
    // Held to the end of the cycle, which is fine because nothing is awaited in between: the
    // thread that locks is the one that unlocks.
    std::lock_guard lock(probe->mu);
    // Reads the log during the first cycle, so the check at the end proves that the line was
    // written before any cycle ran, not merely at some point.
    if (probe->cycles++ == 0) probe->log_at_first = test::poll_log_text();
    probe->changed.notify_all();
    co_return;
  };
  MemoryShell shell;
  spawn("heartbeat", start_heartbeat(shell.app(), cycle, std::chrono::milliseconds(5)));
  std::unique_lock lock(probe->mu);
  // Three cycles at a 5 ms interval take a moment; the 30 seconds are just a limit for a slow
  // machine.
  ASSERT_TRUE(probe->changed.wait_for(lock, std::chrono::seconds(30), [&] { return probe->cycles >= 3; }));
  EXPECT_NE(probe->log_at_first.find(" started\n"), std::string::npos);
}

TEST(RunEvents, ReopenBringsTheStripForwardOnlyWhenOnTopIsOffAndTheStripIsVisible) {
  struct Case {
    bool on_top;
    bool strip;
    bool visible;
    bool panel;
    const char* expected;  // the strip's change in the shell's log, "" for none
  } cases[] = {
      {true, true, true, false, ""},
      {false, false, false, false, ""},
      {false, true, false, false, ""},
      {false, true, true, false, "strip.set_always_on_top"},
      {false, true, true, true, "panel.strip.order_front"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.on_top << c.strip << c.visible << c.panel);
    MemoryShell shell;
    auto app = shell.app();
    if (c.strip) {
      auto strip = app.windows().create({.label = "strip", .page = "strip.html", .visible = c.visible});
      ASSERT_TRUE(strip);
      if (c.panel) {
        // Turning the strip into a panel changes how it is brought forward: it is ordered to the
        // front instead of having its on-top flag switched.
        ASSERT_TRUE(app.panels().make_panel(*strip, true));
      }
    }
    int shown = 0;
    LaterSteps steps;
    steps.position_popover = [&](const AppHandle&, std::optional<PhysicalRect> anchor) {
      EXPECT_FALSE(anchor);
      ++shown;
    };
    on_top_setting = c.on_top;
    // Creating the strip may have logged lines with its name, which would be counted as changes
    // made by the event.
    shell.clear_log();
    on_run_event(app, RunEvent::reopen, steps);
    shell.drain_main();
    // The panel is shown once in each row, whatever happens to the strip.
    EXPECT_EQ(shown, 1);
    std::vector<std::string> strip_changes;
    for (const auto& line : shell.log()) {
      if (line.find("strip") != std::string::npos) strip_changes.push_back(line);
    }
    if (*c.expected == '\0') {
      // The streamed part is evaluated only when the check fails, so front() is not called on an
      // empty list.
      EXPECT_TRUE(strip_changes.empty()) << strip_changes.front();
    } else {
      EXPECT_TRUE(contains(strip_changes, c.expected));
    }
    if (std::string_view(c.expected) == "strip.set_always_on_top") {
      // Two changes and a final state of off: the flag is raised to lift the strip above other
      // windows and dropped at once, so the user's setting still holds.
      ASSERT_EQ(strip_changes.size(), 2u);  // on, and at once off again
      EXPECT_FALSE(shell.window_state("strip")->always_on_top);
    }
  }
  // Back to the value the setting has by default, for the tests that follow.
  on_top_setting = true;
}

TEST(RunEvents, ExitStopsARunningClaudeChildWithTerm) {
  auto child = Command("/bin/sleep").arg("30").spawn();
  ASSERT_TRUE(child);
  // Stands in for the app starting the child itself: the exit event finds its target through this
  // global.
  claude_child_pid = static_cast<std::uint32_t>(child->pid());
  MemoryShell shell;
  on_run_event(shell.app(), RunEvent::exit, LaterSteps{});
  // Cleared before the wait reaps the child, since the system may give the number to another
  // process afterwards.
  claude_child_pid = 0;
  auto ended = child->wait_blocking();
  ASSERT_EQ(ended.status, Child::WaitStatus::exited);
  // The raw status tells a death by signal from a normal end. Without the signal, sleep would
  // finish by itself after 30 seconds and fail here.
  ASSERT_TRUE(WIFSIGNALED(ended.raw));
  EXPECT_EQ(WTERMSIG(ended.raw), SIGTERM);
}

TEST(RunEvents, TheKillProgramGetsThePidAsItsOnlyArgumentAndRunsNotAtAllWithoutAChild) {
  const fs::path dir = test::env_root() / "kill-probe";
  const fs::path script = dir / "kill";
  const fs::path seen = dir / "seen";
  // The script appends each argument followed by a bar, so "4242|" shows one argument and one run;
  // a signal option before the pid would add a second field.
  write_text(script, "#!/bin/sh\nprintf '%s|' \"$@\" >> \"" + seen.string() + "\"\n");
  fs::permissions(script, fs::perms::owner_all);

  // A pid of 0 means that there is no child, so the script must not start and its output file must
  // not appear.
  kill_claude_child(0, script);
  EXPECT_FALSE(fs::exists(seen));
  kill_claude_child(4242, script);
  // Read straight after the call, so kill_claude_child() has to wait for the program to finish.
  EXPECT_EQ(read_file(seen), "4242|");
}

}  // namespace
}  // namespace bv
