// The command bridge through the in-memory shell: permission refusals, dispatch and
// answers, the shell's own event commands, and what reaches which page.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "shell/bridge.hpp"
#include "shell/bridge_script.hpp"
#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

// Grants the shell's event commands to "popover" only; application commands pass
// for local pages.
class PopoverOnly final : public PermissionCheck {
 public:
  // A plugin command needs both the exact window and the event prefix, so "popoverx" and
  // "plugin:process|exit" fail. Other commands depend only on whether the caller is local.
  bool allows(std::string_view command, const CommandCaller& caller) const override {
    if (!command.starts_with("plugin:")) return caller.local;
    return caller.window == "popover" && command.starts_with("plugin:event|");
  }
};

// Returning true means the command was taken; false makes the bridge answer that it was not found.
// Names are compared exactly, so "Echo" is unknown.
CommandDispatcher echo_dispatcher() {
  return [](CommandRequest& request) {
    if (request.command == "echo") {
      request.responder.resolve(request.args);
      return true;
    }
    if (request.command == "fail") {
      request.responder.reject("it broke");
      return true;
    }
    return false;
  };
}

TEST(Bridge, AnswersRefusalsAndUnknownNames) {
  MemoryShell shell;
  shell.set_dispatcher(echo_dispatcher());
  shell.set_permissions(std::make_shared<PopoverOnly>());

  // The value is the answer when ok is true and the error text when it is false. Permission is
  // checked before the name: a known command from a remote page is "not allowed", while an allowed
  // but unknown event command is "not found".
  struct Case {
    const char* window;
    const char* command;
    bool local;
    bool ok;
    Json value;
  };
  const Case cases[] = {
      {"popover", "echo", true, true, Json{{"a", 1}}},
      {"popover", "fail", true, false, "it broke"},
      {"popover", "Echo", true, false, "Command Echo not found"},
      {"popover", "echo", false, false, "Command echo not allowed by ACL"},
      {"popover", "plugin:event|listen", true, true, nullptr},  // value checked below
      {"popoverx", "plugin:event|listen", true, false, "Command plugin:event|listen not allowed by ACL"},
      {"strip", "plugin:process|exit", true, false, "Command plugin:process|exit not allowed by ACL"},
      {"popover", "plugin:event|nonsense", true, false, "Command plugin:event|nonsense not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.command);
    // Listening needs an event name. Any other command gets a small object, which echo hands back
    // unchanged.
    Json args = std::string_view(c.command) == "plugin:event|listen" ? Json{{"event", "x"}} : Json{{"a", 1}};
    auto call = shell.invoke(c.window, c.command, args, c.local);
    auto answer = shell.answer(call);  // main-thread commands answer at once
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ok, c.ok);
    if (std::string_view(c.command) == "plugin:event|listen") {
      // The listener id is chosen by the shell, so only its kind is checked.
      EXPECT_TRUE(!c.ok || answer->value.is_number_unsigned());
    } else {
      EXPECT_EQ(answer->value, c.value);
    }
  }
}

TEST(Bridge, RefusedCommandNeverReachesTheDispatcher) {
  MemoryShell shell;
  int calls = 0;
  // Counts the call and then declines it, so the local call ends as "not found" and the count
  // still shows that it arrived.
  shell.set_dispatcher([&](CommandRequest&) { return ++calls, false; });
  shell.set_permissions(std::make_shared<PopoverOnly>());
  EXPECT_EQ(shell.call("strip", "refresh").error(), "Command refresh not found");
  auto remote = shell.invoke("strip", "refresh", Json::object(), false);
  EXPECT_EQ(shell.answer(remote)->error(), "Command refresh not allowed by ACL");
  EXPECT_EQ(calls, 1);  // only the local call was dispatched
}

TEST(Bridge, TaskAnswersArriveThroughTheMainThread) {
  MemoryShell shell;
  std::vector<std::thread> workers;
  shell.set_dispatcher([&](CommandRequest& request) {
    // The request is moved whole into the worker, responder included, so it can be answered after
    // the dispatcher has returned.
    workers.emplace_back([request = std::move(request)]() mutable {
      request.responder.resolve(Json{{"from", "worker"}, {"args", request.args}});
    });
    return true;
  });
  auto first = shell.invoke("popover", "refresh", Json{{"n", 1}});
  auto second = shell.invoke("popover", "refresh", Json{{"n", 2}});
  // Once the workers are joined both answers have been given, so one that is missing below can
  // only be waiting in the main queue.
  for (auto& w : workers) w.join();
  EXPECT_FALSE(shell.answer(first));  // posted, not yet delivered
  shell.drain_main();
  ASSERT_TRUE(shell.answer(first));
  ASSERT_TRUE(shell.answer(second));
  // The echoed number shows that each answer went to its own call.
  EXPECT_EQ(shell.answer(second)->value["args"]["n"], 2);
}

// A request destroyed without an answer is rejected, so the page is not left waiting. When a
// request is answered twice, the first answer stands.
TEST(Bridge, DroppedResponderRejectsAndLaterAnswersAreIgnored) {
  MemoryShell shell;
  shell.set_dispatcher([](CommandRequest& request) {
    if (request.command == "twice") {
      request.responder.resolve(1);
      request.responder.resolve(2);
    }
    return true;  // "forget" is accepted but never answered
  });
  auto forgotten = shell.call("popover", "forget");
  EXPECT_FALSE(forgotten.ok);
  EXPECT_EQ(forgotten.error(), "command forget ended without an answer");
  EXPECT_EQ(shell.call("popover", "twice").value, 1);
}

TEST(Bridge, DispatcherExceptionBecomesAnErrorAnswer) {
  MemoryShell shell;
  shell.set_dispatcher([](CommandRequest&) -> bool { throw std::runtime_error("bad state"); });
  auto answer = shell.call("popover", "boom");
  EXPECT_FALSE(answer.ok);
  // The exception stops at the bridge, and its text becomes part of the error the page gets.
  EXPECT_EQ(answer.error(), "command boom failed: bad state");
}

TEST(Bridge, MalformedMessages) {
  MemoryShell shell;
  shell.set_dispatcher(echo_dispatcher());
  shell.post_page_message("popover", "not json");
  shell.post_page_message("popover", R"({"cmd":"echo"})");          // no id: nowhere to answer
  // This message and the two before it are only required to leave the bridge working for the ones
  // that follow.
  shell.post_page_message("popover", R"({"id":-3,"cmd":"echo"})");
  // The id can be used although the command cannot, so this one does get an error answer.
  shell.post_page_message("popover", R"({"id":7,"cmd":5})");
  // A posted message returns no call to ask about, so the window and id are put together by hand.
  auto answer = shell.answer(PageCall{"popover", 7});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), "invalid command message");
  // Missing args arrive as an empty object; other values pass unchanged.
  shell.post_page_message("popover", R"({"id":8,"cmd":"echo"})");
  shell.post_page_message("popover", R"({"id":9,"cmd":"echo","args":[1]})");
  EXPECT_EQ(shell.answer(PageCall{"popover", 8})->value, Json::object());
  EXPECT_EQ(shell.answer(PageCall{"popover", 9})->value, Json::array({1}));
}

TEST(Bridge, EventsReachOnlyListeningPages) {
  MemoryShell shell;
  auto app = shell.app();
  auto id = shell.call("popover", "plugin:event|listen", {{"event", "snapshot"}});
  ASSERT_TRUE(id.ok);
  (void)shell.call("strip", "plugin:event|listen", {{"event", "strip-shown"}});

  app.emit("snapshot", Json{{"at", 5}});
  app.emit_to("strip", "strip-shown", true);
  app.emit_to("popover", "strip-shown", false);  // popover does not listen for it
  // The payload is given as JSON text. The comparison below is between parsed values, so the order
  // of the keys does not matter.
  app.emit_raw("snapshot", R"({"b":1,"a":2.0})");
  // A name with a space and a payload that does not parse are both refused, and neither is
  // recorded, which leaves the four valid emits counted below.
  EXPECT_FALSE(app.bridge().emit(std::nullopt, "bad name", "1"));
  EXPECT_FALSE(app.bridge().emit(std::nullopt, "snapshot", "{oops"));

  using Events = std::vector<std::pair<std::string, Json>>;
  EXPECT_EQ(shell.page_events("popover"), (Events{{"snapshot", {{"at", 5}}}, {"snapshot", {{"a", 2.0}, {"b", 1}}}}));
  EXPECT_EQ(shell.page_events("strip"), (Events{{"strip-shown", true}}));
  ASSERT_EQ(shell.events().size(), 4u);  // every valid emit is recorded, listened or not
  EXPECT_EQ(shell.events()[1].target, "strip");

  (void)shell.call("popover", "plugin:event|unlisten", {{"event", "snapshot"}, {"eventId", id.value}});
  // The listener was removed by the id it got at the start, so this event adds nothing to the two
  // already delivered.
  app.emit("snapshot", 1);
  EXPECT_EQ(shell.page_events("popover").size(), 2u);
}

TEST(Bridge, PagesEmitToEachOther) {
  MemoryShell shell;
  (void)shell.call("popover", "plugin:event|listen", {{"event", "theme"}});
  (void)shell.call("strip", "plugin:event|listen", {{"event", "theme"}});
  // An emit without a target reaches every listening page, the sender among them.
  EXPECT_TRUE(shell.call("strip", "plugin:event|emit", {{"event", "theme"}, {"payload", "dark"}}).ok);
  // The payload is left out here and arrives as null, which is the strip's second event below.
  EXPECT_TRUE(shell.call("popover", "plugin:event|emit_to",
                         {{"target", {{"label", "strip"}}}, {"event", "theme"}}).ok);
  EXPECT_EQ(shell.call("popover", "plugin:event|emit", {{"event", "a b"}}).error(), "invalid event name");
  // Without a target the command fails; it does not fall back to sending to all pages.
  EXPECT_FALSE(shell.call("popover", "plugin:event|emit_to", {{"event", "theme"}}).ok);

  using Events = std::vector<std::pair<std::string, Json>>;
  EXPECT_EQ(shell.page_events("popover"), (Events{{"theme", "dark"}}));
  EXPECT_EQ(shell.page_events("strip"), (Events{{"theme", "dark"}, {"theme", nullptr}}));
}

TEST(Bridge, EventsFromOtherThreadsAreDeliveredOnTheMainThread) {
  MemoryShell shell;
  (void)shell.call("popover", "plugin:event|listen", {{"event", "phone"}});
  std::thread([app = shell.app()] { app.emit("phone"); }).join();
  // The event is recorded on the sending thread at once, but the page sees it only after the main
  // queue is drained.
  EXPECT_EQ(shell.events().size(), 1u);
  EXPECT_TRUE(shell.page_events("popover").empty());
  shell.drain_main();
  EXPECT_EQ(shell.page_events("popover").size(), 1u);
}

TEST(Bridge, NewDocumentDropsListenersAndStaleAnswers) {
  MemoryShell shell;
  auto app = shell.app();
  // Holds the request beyond the dispatcher call, so the answer can be given after the page has
  // been reset.
  std::optional<CommandRequest> held;
  shell.set_dispatcher([&](CommandRequest& request) {
    held.emplace(std::move(request));
    return true;
  });
  (void)shell.call("popover", "plugin:event|listen", {{"event", "refit"}});
  auto call = shell.invoke("popover", "slow");
  // Acts as a new document in the same window: its listeners are gone, and calls made by the old
  // one no longer count.
  app.bridge().reset("popover");
  // The late answer must be dropped, because the document that asked for it is no longer there.
  held->responder.resolve(true);
  app.emit("refit");
  EXPECT_FALSE(shell.answer(call));
  EXPECT_TRUE(shell.page_events("popover").empty());
}

TEST(Bridge, WindowCommandsActOnTheCallingWindow) {
  MemoryShell shell;
  auto app = shell.app();
  ASSERT_TRUE(app.windows().create({.label = "strip", .page = "strip.html", .resizable = false}));
  EXPECT_TRUE(shell.call("strip", "plugin:window|start_dragging").ok);
  // The command succeeds even though a window of fixed size does not change.
  EXPECT_TRUE(shell.call("strip", "plugin:window|internal_toggle_maximize").ok);
  EXPECT_EQ(shell.window_state("strip")->drags, 1);
  EXPECT_FALSE(shell.window_state("strip")->maximized);  // fixed size stays as it is
  EXPECT_EQ(shell.call("nowhere", "plugin:window|start_dragging").error(), "window not found");
  // Failures are set by window label and operation name, and the given text comes back to the page
  // as the error.
  shell.fail("strip.start_dragging", "no pointer");
  EXPECT_EQ(shell.call("strip", "plugin:window|start_dragging").error(), "no pointer");
}

// The guard at the front makes a script do nothing on a page that has no bridge object. Payloads
// are already JSON text and go in as they are, except for U+2028 and U+2029: JSON allows them raw,
// but older JavaScript ends a line there, which would break the string.
TEST(BridgeScript, EventAndAnswerScripts) {
  EXPECT_EQ(page_event_script("snapshot", R"({"a":1})"),
            R"(window.__bv_native&&window.__bv_native.event("snapshot",{"a":1});)");
  EXPECT_EQ(page_answer_script(7, false, R"("no")"),
            R"(window.__bv_native&&window.__bv_native.answer(7,false,"no");)");
  // Line separators inside strings are escaped; other text passes unchanged.
  EXPECT_EQ(page_answer_script(1, true, "\"a\u2028b\u2029c\u00e9\""),
            "window.__bv_native&&window.__bv_native.answer(1,true,\"a\\u2028b\\u2029c\u00e9\");");
}

}  // namespace
}  // namespace bv
