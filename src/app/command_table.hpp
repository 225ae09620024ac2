// The command set the pages and the native side agree on: every command's name, its
// arguments with their types, the shape of its answer, where it runs and its body; and
// the names of the events the native side sends to the pages.
#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"
#include "shell/app.hpp"
#include "shell/args.hpp"

namespace bv {

// What a successful command answers: a JSON value, or one already written as JSON text
// where the member order or number form is fixed.
struct CommandReply {
  Json value = nullptr;
  std::optional<std::string> raw;
  CommandReply() = default;
  CommandReply(Json v) : value(std::move(v)) {}  // implicit: any value is a reply
  static CommandReply raw_json(std::string text) {
    CommandReply r;
    r.raw = std::move(text);
    return r;
  }
};

// A reply, or the error text the page's call fails with.
using CommandAnswer = std::expected<CommandReply, std::string>;

// One call as a body receives it, its arguments already converted.
struct CommandCall {
  AppHandle app;
  std::string window;
  CommandArgs args;
  std::string message{};  // the page's message as it came (see CommandRequest)
};

using MainBody = CommandAnswer (*)(CommandCall& call);
using TaskBody = Task<CommandAnswer> (*)(CommandCall call);

enum class RunsOn {
  main,  // on the main thread, inside the dispatch
  task,  // as a task on the runtime, answered when it ends
};

enum class AnswerShape { null_value, boolean, number, text, object, items, engine };

struct CommandSpec {
  std::string_view name;
  std::span<const ArgSpec> args;
  AnswerShape answer;
  bool may_fail;  // a failing body answers an error text
  RunsOn runs;
  MainBody main_body = nullptr;  // set for commands that run on the main thread
  TaskBody task_body = nullptr;  // set for commands that run as a task
  bool has_body() const { return main_body != nullptr || task_body != nullptr; }
};

// What a command whose body comes with later work answers.
inline constexpr std::string_view kNotAvailableYet = "not available yet";

std::span<const CommandSpec> command_table();
// Exact, case-sensitive name; none for a name not in the table.
const CommandSpec* find_command(std::string_view name);

// Events to the pages; target none: every window.
struct EventSpec {
  std::string_view name;
  std::optional<std::string_view> target;
};
std::span<const EventSpec> event_table();

}  // namespace bv
