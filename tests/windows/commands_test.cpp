// The panel, strip and status-item commands on the in-memory shell with scripted
// displays: item lists, the strip's place and events, the status item's click, pinning,
// the panel's width, the drag settle and the watchers.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/dispatch.hpp"
#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/files.hpp"
#include "shell/memory/memory_shell.hpp"
#include "windows/item_lists.hpp"
#include "windows/panel_window.hpp"
#include "windows/place_files.hpp"
#include "windows/tray_icon.hpp"
#include "windows/watchers.hpp"
#include "windows/window_values.hpp"

namespace bv {
namespace {

Monitor display(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, double scale,
                std::int32_t top_bar = 0) {
  return Monitor{"d", {{x, y}, {w, h}},
                 {{x, y + top_bar}, {w, h - static_cast<std::uint32_t>(top_bar)}}, scale};
}

struct Fixture : ::testing::Test {
  Fixture() { reset_window_values(); }
  ~Fixture() override { reset_window_values(); }

  void make_status_item(MemoryShell& shell) {
    StatusItemSpec item;
    item.id = std::string(kMainStatusItemId);
    item.icon = {kGaugeImageSide, kGaugeImageSide,
                 render_tray_icon(false, 0, std::nullopt, false, false, std::nullopt)};
    std::weak_ptr<AppCore> weak = shell.app().core();
    item.on_click = [weak](const StatusClick& click) {
      if (auto core = weak.lock()) on_status_item_click(AppHandle(core), click);
    };
    ASSERT_TRUE(shell.app().status_items().create(std::move(item)));
  }

  // The page's raw message, so that repeated keys reach the command.
  PageAnswer post(MemoryShell& shell, std::string_view command, std::string_view args) {
    static std::uint64_t id = 1000;
    const std::uint64_t mine = ++id;
    shell.post_page_message("popover", fmt::format(R"({{"id":{},"cmd":"{}","args":{}}})", mine, command, args));
    std::optional<PageAnswer> got;
    shell.drain_until([&] { return (got = shell.answer(PageCall{"popover", mine})).has_value(); });
    return got.value_or(PageAnswer{false, "no answer"});
  }

  MemoryShell shell;
  AppHandle app = (shell.set_dispatcher(&dispatch_command), shell.app());
};

using ItemLists = Fixture;

TEST_F(ItemLists, AListWithABadLevelAGaugeWithoutLetterOrARepeatedKeyIsRefusedWhole) {
  const char* bad[] = {
      R"({"items":[{"title":"A","level":42.5}]})",
      R"({"items":[{"title":"A","level":-1}]})",
      R"({"items":[{"title":"A","level":300}]})",
      R"({"items":[{"title":"A","gauges":[{"level":10}]}]})",
      R"({"items":[{"title":"A","title":"B"}]})",
      R"({"items":[{"title":"A","gauges":[{"letter":"S","level":1,"level":2}]}]})",
      R"({"items":[],"items":[]})",
  };
  for (const char* command : {"set_tray_items", "set_strip_items"}) {
    for (const char* args : bad) {
      PageAnswer a = post(shell, command, args);
      EXPECT_FALSE(a.ok) << command << " " << args;
      EXPECT_TRUE(a.error().starts_with(fmt::format("invalid args `items` for command `{}`", command)))
          << a.error();
    }
  }
  EXPECT_TRUE(shell.events_named("strip-items").empty());
}

TEST_F(ItemLists, AChangedListRedrawsOrIsSentAndAnUnchangedOneDoesNothing) {
  make_status_item(shell);
  const char* list = R"({"items":[{"title":"42%","level":42,"tip":"Claude 42%"},
                                   {"title":"S","name":"Codex","gauges":[{"letter":"5","level":7,"text":"7%"}]}]})";
  ASSERT_TRUE(post(shell, "set_tray_items", list).ok);
  shell.drain_main();
  EXPECT_EQ(shell.status_item("main")->tooltip, "Claude 42%\nS");
  EXPECT_EQ(shell.status_item("main")->title, "");
  shell.clear_log();
  ASSERT_TRUE(post(shell, "set_tray_items", list).ok);
  shell.drain_main();
  for (const auto& line : shell.log()) EXPECT_FALSE(line.starts_with("status.")) << line;

  ASSERT_TRUE(post(shell, "set_strip_items", list).ok);
  ASSERT_TRUE(post(shell, "set_strip_items", list).ok);
  auto sent = shell.events_named("strip-items");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].payload[0]["level"], 42);
  EXPECT_FALSE(sent[0].payload[0].contains("pace"));  // absent members are left out
  PageAnswer items = shell.call("popover", "strip_items");
  ASSERT_TRUE(items.ok);
  EXPECT_EQ(items.value, sent[0].payload);
}

using Strip = Fixture;

TEST_F(Strip, FirstShowBuildsItHiddenAtItsDefaultPlaceThenShowsAndSavesMoves) {
  shell.set_monitors({display(0, 0, 2880, 1800, 2)});
  PageAnswer on = shell.call("popover", "strip_set", {{"on", true}});
  ASSERT_TRUE(on.ok) << on.error();
  shell.drain_main();
  auto strip = shell.window_state("strip");
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->desc.title, "Zadevo vevuz");
  EXPECT_EQ(strip->desc.page, "strip.html");
  EXPECT_EQ(strip->desc.inner_size, (LogicalSize{220, 36}));
  EXPECT_FALSE(strip->desc.visible);
  EXPECT_EQ(strip->position, (PhysicalPosition{1220, 1560}));
  EXPECT_TRUE(strip->visible);
  EXPECT_TRUE(strip->panel_floating.has_value());

  shell.send_window_event("strip", WindowMoved{{1001, 3}});
  EXPECT_EQ(read_file(app.paths().app_data_dir() / kStripPositionFile).value_or(""),
            R"({"lx":500.5,"ly":1.5})");

  ASSERT_TRUE(shell.call("popover", "strip_set", {{"on", false}}).ok);
  shell.drain_main();
  EXPECT_FALSE(shell.window_state("strip")->visible);
  auto shown = shell.events_named("strip-shown");
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().payload, false);
  EXPECT_EQ(shown.back().target, std::optional<std::string>("strip"));
}

TEST_F(Strip, ASavedPlaceOnADisplayIsRestoredAndOneOffEveryDisplayIsNot) {
  struct Case {
    const char* saved;
    PhysicalPosition expected;
  };
  const Case cases[] = {
      {R"({"lx":500.5,"ly":1.5})", {1001, 3}},
      {R"({"lx":-5000.0,"ly":-5000.0})", {1220, 1560}},  // nowhere: the default place
      {R"(not json)", {1220, 1560}},
  };
  for (const Case& c : cases) {
    MemoryShell fresh;
    fresh.set_dispatcher(&dispatch_command);
    reset_window_values();
    fresh.set_monitors({display(0, 0, 2880, 1800, 2)});
    ASSERT_TRUE(ensure_dir(fresh.app().paths().app_data_dir()));
    ASSERT_TRUE(write_file_atomic(fresh.app().paths().app_data_dir() / kStripPositionFile, c.saved));
    ASSERT_TRUE(fresh.call("popover", "strip_set", {{"on", true}}).ok);
    fresh.drain_main();
    EXPECT_EQ(fresh.window_state("strip")->position, c.expected) << c.saved;
  }
}

TEST_F(Strip, LayoutAndOrderGoToThePages) {
  ASSERT_TRUE(shell.call("strip", "strip_layout", {{"vertical", true}}).ok);
  EXPECT_EQ(shell.call("strip", "strip_layout_get").value, true);
  ASSERT_TRUE(shell.call("popover", "strip_reorder", {{"ids", {"claude", "codex"}}}).ok);
  EXPECT_EQ(shell.events_named("strip-layout").at(0).payload, true);
  EXPECT_EQ(shell.events_named("strip-order").at(0).payload, Json({"claude", "codex"}));
}

using Panel = Fixture;

TEST_F(Panel, TheStatusItemsClickOpensThePanelAtTheWorkAreasTopAndASecondClickHidesIt) {
  ClockOverride clock(1'000'000);
  shell.set_monitors({display(0, 0, 1440, 900, 1, 25)});
  make_status_item(shell);
  ASSERT_TRUE(create_panel_window(app));
  auto made = shell.window_state("popover");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->desc.title, "Limits");
  EXPECT_FALSE(made->visible);

  shell.click_status_item("main", {700, 10});  // in a top bar above the work area
  shell.drain_main();
  auto open = shell.window_state("popover");
  EXPECT_TRUE(open->visible);
  EXPECT_TRUE(open->focused);
  EXPECT_EQ(open->position.y, 25);
  EXPECT_GE(open->position.x, 0);
  EXPECT_LE(open->position.x + 380, 1440);

  shell.click_status_item("main", {700, 10});
  shell.drain_main();
  EXPECT_FALSE(shell.window_state("popover")->visible);
}

TEST_F(Panel, AClickAtTheOriginStandsForThePointer) {
  shell.set_monitors({display(0, 0, 1440, 900, 1), display(1440, 0, 1440, 900, 1, 30)});
  make_status_item(shell);
  ASSERT_TRUE(create_panel_window(app));
  shell.set_cursor({2000, 10});  // in the second display's top bar
  shell.click_status_item("main", {0, 0});
  shell.drain_main();
  auto open = shell.window_state("popover");
  EXPECT_EQ(open->position, (PhysicalPosition{2000 - 190, 30}));
}

TEST_F(Panel, AFocusLossHideIsNotUndoneByAClickWithin400Ms) {
  ClockOverride clock(1'000'000);
  shell.set_monitors({display(0, 0, 1440, 900, 1, 25)});
  make_status_item(shell);
  ASSERT_TRUE(create_panel_window(app));
  shell.click_status_item("main", {700, 10});
  shell.drain_main();
  shell.send_window_event("popover", WindowFocus{false});
  EXPECT_FALSE(shell.window_state("popover")->visible);
  clock.advance(std::chrono::milliseconds(399));
  shell.click_status_item("main", {700, 10});
  shell.drain_main();
  EXPECT_FALSE(shell.window_state("popover")->visible);
  clock.advance(std::chrono::milliseconds(2));
  shell.click_status_item("main", {700, 10});
  shell.drain_main();
  EXPECT_TRUE(shell.window_state("popover")->visible);
}

TEST_F(Panel, WithoutAWindowTheClickMakesAndShowsItFromAThreadOfItsOwn) {
  // A bar along the bottom: the work area ends 40 pixels above the frame.
  shell.set_monitors({Monitor{"d", {{0, 0}, {1440, 900}}, {{0, 0}, {1440, 860}}, 1}});
  make_status_item(shell);
  shell.click_status_item("main", {700, 880});
  ASSERT_TRUE(shell.drain_until([&] {
    auto w = shell.window_state("popover");
    return w && w->visible;
  }));
  auto w = shell.window_state("popover");
  EXPECT_EQ(w->position.y + static_cast<std::int32_t>(w->size.height), 860);
}

TEST_F(Panel, PinningSavesMovesAndUnpinningForgetsThePlace) {
  shell.set_monitors({display(0, 0, 1440, 900, 1, 25)});
  ASSERT_TRUE(create_panel_window(app));
  EXPECT_EQ(shell.call("popover", "is_pinned").value, false);
  ASSERT_TRUE(shell.call("popover", "set_pinned", {{"on", true}}).ok);
  EXPECT_EQ(shell.call("popover", "is_pinned").value, true);
  shell.send_window_event("popover", WindowMoved{{300, 200}});
  const auto file = app.paths().app_data_dir() / kPanelPositionFile;
  EXPECT_EQ(read_file(file).value_or(""), R"({"lx":300.0,"ly":200.0})");
  ASSERT_TRUE(shell.call("popover", "set_pinned", {{"on", false}}).ok);
  EXPECT_FALSE(std::filesystem::exists(file));
  ASSERT_TRUE(shell.call("popover", "close_panel").ok);
}

TEST_F(Panel, WidthIsKeptWithinItsBoundsAndClearOfTheDisplaysRightEdge) {
  shell.set_monitors({display(0, 0, 1440, 900, 1)});
  ASSERT_TRUE(create_panel_window(app));
  struct Case {
    std::int32_t panel_x;
    double asked;
    double answer;
  };
  const Case cases[] = {
      {100, 300, 380}, {100, 800, 550}, {886, 800, 550}, {1000, 800, 436}, {1300, 800, 380}, {100, 420, 420},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(app.window("popover")->set_position(PhysicalPosition{c.panel_x, 100}));
    EXPECT_EQ(shell.call("popover", "panel_width_set", {{"width", c.asked}}).value, c.answer)
        << c.panel_x << " " << c.asked;
  }
}

TEST_F(Panel, OnTopReachesThePanelAndTheStripsPanel) {
  shell.set_monitors({display(0, 0, 1440, 900, 1)});
  ASSERT_TRUE(create_panel_window(app));
  ASSERT_TRUE(shell.call("popover", "strip_set", {{"on", true}}).ok);
  shell.drain_main();
  ASSERT_TRUE(shell.call("popover", "set_on_top", {{"on", false}}).ok);
  shell.drain_main();
  EXPECT_FALSE(shell.window_state("popover")->always_on_top);
  EXPECT_EQ(shell.window_state("strip")->panel_floating, false);
  ASSERT_TRUE(shell.call("popover", "set_on_top", {{"on", true}}).ok);
  shell.drain_main();
  EXPECT_TRUE(shell.window_state("popover")->always_on_top);
  EXPECT_EQ(shell.window_state("strip")->panel_floating, true);
}

TEST_F(Panel, OpeningBesideTheStripTogglesAndShowOnlyFocusesAnOpenPanel) {
  shell.set_monitors({display(0, 0, 1440, 900, 1, 25)});
  ASSERT_TRUE(create_panel_window(app));
  ASSERT_TRUE(shell.call("popover", "strip_set", {{"on", true}}).ok);
  shell.drain_main();
  ASSERT_TRUE(app.window("strip")->set_position(PhysicalPosition{100, 800}));
  ASSERT_TRUE(shell.call("strip", "strip_open_panel").ok);
  shell.drain_main();
  auto open = shell.window_state("popover");
  EXPECT_TRUE(open->visible);
  EXPECT_EQ(open->position.x, 100);
  EXPECT_EQ(open->position.y + static_cast<std::int32_t>(open->size.height), 800 - 8);
  EXPECT_EQ(shell.call("strip", "strip_panel_shown").value, true);
  ASSERT_TRUE(shell.call("strip", "strip_show_panel").ok);
  shell.drain_main();
  EXPECT_TRUE(shell.window_state("popover")->visible);
  ASSERT_TRUE(shell.call("strip", "strip_open_panel").ok);
  shell.drain_main();
  EXPECT_FALSE(shell.window_state("popover")->visible);
  EXPECT_EQ(shell.call("strip", "strip_panel_shown").value, false);
}

using Settle = Fixture;

// A move as the desktop reports it; the settle task that the move starts (on a real
// sleep) is superseded before it wakes, and the generation it had is the caller's to run.
std::uint64_t move_panel(const AppHandle& app, PhysicalPosition to) {
  on_popover_window_event(app, WindowMoved{to}, runtime_sleep());
  return ++panel_drag_generation;
}

// Sleeps that move the overridden clock instead of waiting, and count themselves.
struct FakeSleep {
  ClockOverride& clock;
  int calls = 0;
  std::function<void(int)> on_call{};
  TaskSleep fn() {
    return [this](std::chrono::milliseconds d) -> Task<void> {
      clock.advance(d);
      ++calls;
      if (on_call) on_call(calls);
      co_return;
    };
  }
};

TEST_F(Settle, APinnedPanelDraggedOffItsDisplaySettlesOnceAfterTheLastMove) {
  ClockOverride clock(5'000'000);
  shell.set_monitors({display(0, 0, 1440, 900, 1, 25)});
  ASSERT_TRUE(create_panel_window(app));
  set_pinned(app, true);
  FakeSleep sleep{clock};
  std::uint64_t second = 0;
  sleep.on_call = [&](int n) {
    // A second move 300 ms into the first task's wait: that task ends, the new one settles.
    if (n == 3) second = move_panel(app, {1300, 850});
  };
  ASSERT_TRUE(app.window("popover")->set_position(PhysicalPosition{1200, 800}));
  block_on(settle_panel_after_drag(app, move_panel(app, {1200, 800}), sleep.fn()));
  EXPECT_EQ(sleep.calls, 3);  // stopped by the newer move
  EXPECT_EQ(shell.window_state("popover")->position, (PhysicalPosition{1200, 800}));

  sleep.calls = 0;
  sleep.on_call = nullptr;
  block_on(settle_panel_after_drag(app, second, sleep.fn()));
  auto settled = shell.window_state("popover")->position;
  EXPECT_LE(settled.x + 380, 1440 - 6 + 1);
  EXPECT_LT(settled.y, 850);
  EXPECT_NE(read_file(app.paths().app_data_dir() / kPanelPositionFile).value_or("").find("\"bt\""),
            std::string::npos);
}

TEST_F(Settle, AHeldButtonDelaysTheSettleUpTo120Seconds) {
  ClockOverride clock(5'000'000);
  shell.set_monitors({display(0, 0, 1440, 900, 1, 25)});
  ASSERT_TRUE(create_panel_window(app));
  set_pinned(app, true);
  shell.set_primary_button(true);
  ASSERT_TRUE(app.window("popover")->set_position(PhysicalPosition{1300, 850}));
  const std::uint64_t generation = move_panel(app, {1300, 850});
  FakeSleep sleep{clock};
  block_on(settle_panel_after_drag(app, generation, sleep.fn()));
  EXPECT_GE(sleep.calls, 1199);
  EXPECT_LE(sleep.calls, 1202);
  EXPECT_NE(shell.window_state("popover")->position, (PhysicalPosition{1300, 850}));
}

using Watchers = Fixture;

TEST_F(Watchers, ClickThroughAndTheHitIndexArePostedOnlyWhenTheyChange) {
  shell.set_monitors({display(0, 0, 1440, 900, 1)});
  ASSERT_TRUE(shell.call("popover", "strip_set", {{"on", true}}).ok);
  shell.drain_main();
  ASSERT_TRUE(app.window("strip")->set_position(PhysicalPosition{100, 100}));
  ASSERT_TRUE(app.window("strip")->set_size(LogicalSize{220, 100}));
  strip_world_height = 60;  // the top 60 points are scene
  const std::array<double, 4> rect{10, 10, 20, 20};
  strip_world_hit(std::span(&rect, 1));
  StripWatcher watcher;
  struct Step {
    PhysicalPosition pointer;
    bool ignore;
    int index;
  };
  const Step steps[] = {
      {{150, 150}, true, -1},  // empty scene: click-through
      {{151, 150}, true, -1},  // no change: nothing posted
      {{115, 115}, false, 0},  // on the character
      {{150, 180}, false, -1}, // below the band: the page's controls
  };
  for (const Step& s : steps) {
    shell.set_cursor(s.pointer);
    const std::size_t posted_before = shell.pending_main();
    const auto events_before = shell.events_named("strip-world-hit").size();
    const bool changed_ignore = s.ignore != watcher.last_ignore;
    const bool changed_index = s.index != watcher.last_index;
    watcher.round(app);
    EXPECT_EQ(shell.pending_main() - posted_before, changed_ignore ? 1u : 0u);
    EXPECT_EQ(shell.events_named("strip-world-hit").size() - events_before, changed_index ? 1u : 0u);
    shell.drain_main();
    EXPECT_EQ(shell.window_state("strip")->ignore_cursor_events, s.ignore);
    EXPECT_EQ(watcher.last_index, s.index);
  }
}

}  // namespace
}  // namespace bv
