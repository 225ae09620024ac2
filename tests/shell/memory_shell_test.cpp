// The in-memory shell that every later test drives: windows and displays, status
// items, panels, desktop services, failures, the main-thread queue and managed state.
#include <thread>

#include <gtest/gtest.h>

#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

// These tests act on a MemoryShell from two sides: as the application, through the handle from
// shell.app(), and as the desktop, through the shell's own calls that click, send events or plan
// failures. Results come back from the calls or from what the shell recorded. Events caused by the
// application's own window calls wait in the main queue until drain_main() runs them, while those
// the test sends arrive at once. The helper below builds a display whose second rectangle starts
// 50 pixels lower and is 50 shorter; h is unsigned, so it must be at least 50 or the subtraction
// wraps.
Monitor monitor(std::string name, int x, int y, unsigned w, unsigned h, double scale) {
  return Monitor{std::move(name), {{x, y}, {w, h}}, {{x, y + 50}, {w, h - 50}}, scale};
}

TEST(MemoryShell, WindowsMoveInPixelsAndReportTheirEventsThroughTheMainQueue) {
  MemoryShell shell;
  // The displays meet at x = 2880: left covers 0 to 2879 and right covers 2880 to 4799. Their
  // scales differ, so the display a window is on changes how points become pixels.
  shell.set_monitors({monitor("left", 0, 0, 2880, 1800, 2.0), monitor("right", 2880, 0, 1920, 1080, 1.0)});
  auto app = shell.app();
  auto made = app.windows().create({.label = "popover", .page = "index.html", .inner_size = {380, 400},
                                    .visible = false});
  ASSERT_TRUE(made);
  // Labels are unique, so a second window named "popover" is refused while the first exists.
  EXPECT_FALSE(app.windows().create({.label = "popover"}));
  auto window = *made;
  EXPECT_EQ(*window->inner_size(), (PhysicalSize{760, 800}));  // points on a scale-2 display

  std::vector<WindowEvent> seen;
  window->on_event([&](const WindowEvent& e) { seen.push_back(e); });
  // At scale 2 the point (100.25, 20) is (200.5, 40) in pixels. The half is rounded up to 201,
  // where cutting it off would give 200.
  ASSERT_TRUE(window->set_position(LogicalPosition{100.25, 20}));
  EXPECT_EQ(*window->outer_position(), (PhysicalPosition{201, 40}));
  // The position has already changed here, but its event is only queued; the handler sees it after
  // the drain.
  EXPECT_TRUE(seen.empty());
  shell.drain_main();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::get<WindowMoved>(seen[0]).position, (PhysicalPosition{201, 40}));

  // Physical positions are taken without scaling. 3000 lies between 2880 and 4799, so the window
  // is now on the right display and its scale factor follows.
  ASSERT_TRUE(window->set_position(PhysicalPosition{3000, 10}));
  EXPECT_EQ((*window->current_monitor())->name, "right");
  EXPECT_EQ(*window->scale_factor(), 1.0);
  // No display covers x = -5000. The query itself still succeeds, and the value inside it is
  // empty.
  ASSERT_TRUE(window->set_position(PhysicalPosition{-5000, 0}));
  EXPECT_FALSE(*window->current_monitor());

  // A desktop event reaches the handlers at once; visibility is the test's to set.
  shell.drain_main();
  // The drain above delivered both pending moves. No drain follows, so a queued focus event would
  // leave a WindowMoved at the end of seen.
  shell.send_window_event("popover", WindowFocus{false});
  EXPECT_TRUE(std::holds_alternative<WindowFocus>(seen.back()));
  shell.set_visible("popover", true);
  EXPECT_TRUE(*window->is_visible());
  EXPECT_EQ(shell.log().front(), "popover.create index.html");
}

TEST(MemoryShell, FailuresByWindowOrForAll) {
  MemoryShell shell;
  auto app = shell.app();
  auto strip = *app.windows().create({.label = "strip"});
  auto popover = *app.windows().create({.label = "popover"});
  // A key that starts with a window's label breaks that window alone, so popover can still show.
  // The prefix "window." breaks the operation for whichever window asks.
  shell.fail("strip.show", "strip broke");
  shell.fail("window.hide", "hide broke");
  EXPECT_EQ(strip->show().error(), "strip broke");
  EXPECT_TRUE(popover->show());
  EXPECT_EQ(popover->hide().error(), "hide broke");
  shell.fail("monitors", "no displays");
  EXPECT_EQ(app.windows().monitors().error(), "no displays");
  shell.clear_failure("window.hide");
  EXPECT_TRUE(popover->hide());
  // The label "other" is free, so this refusal can only come from the planned failure.
  shell.fail("window.create", "no web view");
  EXPECT_EQ(app.windows().create({.label = "other"}).error(), "no web view");
}

TEST(MemoryShell, StatusItemsAndPanels) {
  MemoryShell shell;
  auto app = shell.app();
  std::vector<PhysicalPosition> clicks;
  StatusIcon icon{2, 1, std::vector<std::uint8_t>(8, 255)};
  // A 2 by 2 icon needs 2 * 2 * 4 = 16 bytes and this one has 3. The refused item does not occupy
  // its id, since the next create with "main" succeeds.
  EXPECT_FALSE(app.status_items().create({.id = "main", .icon = StatusIcon{2, 2, {1, 2, 3}}}));
  ASSERT_TRUE(app.status_items().create({.id = "main", .icon = icon, .tooltip = "Brimvane Zorovoz",
                                         .title = "\u2026",
                                         .on_click = [&](const StatusClick& c) { clicks.push_back(c.position); }}));
  EXPECT_FALSE(app.status_items().create({.id = "main", .icon = icon}));
  auto item = app.status_item("main");
  ASSERT_TRUE(item);
  // An item has no rectangle until a click gives it a position.
  EXPECT_FALSE(item->rect());
  ASSERT_TRUE(item->set_title("42%"));
  shell.click_status_item("main", {1500, 12});
  EXPECT_EQ(clicks, (std::vector<PhysicalPosition>{{1500, 12}}));
  EXPECT_EQ(item->rect()->position, (PhysicalPosition{1500, 12}));
  EXPECT_EQ(shell.status_item("main")->title, "42%");
  EXPECT_EQ(shell.status_item("main")->tooltip, "Brimvane Zorovoz");

  auto strip = *app.windows().create({.label = "strip", .visible = false});
  // A window is not a panel until make_panel() turns it into one; from then on find() returns that
  // same panel.
  EXPECT_FALSE(app.panels().find("strip"));
  auto panel = app.panels().make_panel(strip, false);
  ASSERT_TRUE(panel);
  EXPECT_EQ(app.panels().find("strip"), *panel);
  ASSERT_TRUE((*panel)->set_floating(true));
  ASSERT_TRUE((*panel)->order_front_regardless());
  // This is a copy of the state, so it has to be taken after the panel calls. The window was
  // created hidden, and order_front_regardless() is what made it visible.
  auto state = *shell.window_state("strip");
  EXPECT_EQ(state.panel_floating, true);
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.fronted, 1);
}

TEST(MemoryShell, DesktopServicesRecordWhatTheyWereAsked) {
  MemoryShell shell;
  auto app = shell.app();
  int shown = 0;
  app.notifier().set_default_action([&] { ++shown; });
  ASSERT_TRUE(app.notifier().notify({"Claude", "5% left"}));
  shell.click_notification();
  EXPECT_EQ(shell.notifications(), (std::vector<Notification>{{"Claude", "5% left"}}));
  EXPECT_EQ(shown, 1);

  EXPECT_FALSE(*app.login_item().is_enabled());
  ASSERT_TRUE(app.login_item().enable());
  EXPECT_TRUE(shell.login_item_enabled());
  shell.fail("login.disable", "cannot remove");
  EXPECT_EQ(app.login_item().disable().error(), "cannot remove");

  ASSERT_TRUE(app.links().open("https://example.test/"));
  EXPECT_EQ(shell.opened_links(), (std::vector<std::string>{"https://example.test/"}));
  shell.set_idle_seconds(12.5);
  EXPECT_EQ(app.idle_seconds(), 12.5);

  // The call returns and the test goes on: the shell only records the exit code.
  app.exit(0);
  EXPECT_EQ(shell.exit_code(), 0);
  shell.clear_log();
  EXPECT_FALSE(app.restart().empty());  // a restart that returns is a failure
  EXPECT_EQ(shell.log(), (std::vector<std::string>{"restart"}));
  std::vector<RunEvent> events;
  shell.set_run_handler([&](AppHandle, RunEvent e) { events.push_back(e); });
  shell.send_run_event(RunEvent::reopen);
  EXPECT_EQ(events, (std::vector<RunEvent>{RunEvent::reopen}));
}

TEST(MemoryShell, MainQueueStateAndPaths) {
  // Declared outside the block so that the path outlives the shell, whose destructor removes the
  // folder.
  std::filesystem::path root;
  {
    MemoryShell shell;
    auto app = shell.app();
    root = shell.root();
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_EQ(app.paths().app_data_dir(), root / "data");

    // State is kept by type: a second int is refused and the first stays, and a type that was
    // never stored gives nothing.
    EXPECT_TRUE(app.manage(std::make_shared<int>(1)));
    EXPECT_FALSE(app.manage(std::make_shared<int>(2)));
    EXPECT_EQ(*app.state<int>(), 1);
    EXPECT_FALSE(app.state<double>());

    EXPECT_TRUE(app.is_main_thread());
    bool off_main = true;
    // The join makes the thread's write and its post complete before the main thread reads them.
    std::thread([&, app] {
      off_main = !app.is_main_thread();
      app.post_main([app] { app.post_main([] {}); });
    }).join();
    EXPECT_TRUE(off_main);
    // The inner task is posted only when the outer one runs, so one task is waiting now.
    EXPECT_EQ(shell.pending_main(), 1u);
    EXPECT_EQ(shell.drain_main(), 2u);  // work queued by work runs in the same drain
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace bv
