// The real program (context, pages, the wired start-up steps) that also takes commands
// on standard input, one JSON line each: {"command":"…","args":{…}}. Each goes to the
// dispatcher as the page of "popover" would send it, and its answer is printed as one
// line {"ok":…,"value":…}. The end of input leaves the program running.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatch.hpp"
#include "app/run_app.hpp"
#include "core/json.hpp"
#include "shell/command.hpp"

namespace {

std::mutex out_mu;

void print_answer(bool ok, std::string_view value_json) {
  std::lock_guard lock(out_mu);
  std::cout << R"({"ok":)" << (ok ? "true" : "false") << R"(,"value":)" << value_json << "}\n" << std::flush;
}

// One line: the request keeps the line's own text, so that readers which refuse
// repeated keys see them (the line's "args" stands where a page's message has it).
void run_line(const bv::AppHandle& app, const std::string& line) {
  auto parsed = bv::parse_json(line);
  if (!parsed || !parsed->is_object() || !parsed->contains("command") || !(*parsed)["command"].is_string()) {
    print_answer(false, bv::json_text("invalid command line"));
    return;
  }
  auto slot = std::make_shared<bv::detail::AnswerSlot>();
  slot->command = (*parsed)["command"].get<std::string>();
  slot->deliver = [](bool ok, std::string json) { print_answer(ok, json); };
  bv::Json args = parsed->contains("args") ? (*parsed)["args"] : bv::Json::object();
  bv::CommandRequest request{slot->command, std::move(args), "popover", app, bv::Responder(slot), line};
  // Commands of the main thread run there, as the page's would.
  (void)app.post_main([request = std::make_shared<bv::CommandRequest>(std::move(request))] {
    if (!bv::dispatch_command(*request)) {
      request->responder.reject(bv::command_not_found(request->command));
    }
  });
}

void read_commands(bv::AppHandle app) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty()) run_line(app, line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bv_windows_e2e: DISPLAY is not set\n");
    return 1;
  }
  bv::LaterSteps steps = bv::wired_later_steps();
  // The panel's creation is the first step that sees the application: the reader
  // starts there.
  auto create = steps.create_panel_window;
  steps.create_panel_window = [create](const bv::AppHandle& app) -> bv::ShellResult {
    static std::once_flag started;
    std::call_once(started, [&] { std::thread(read_commands, app).detach(); });
    return create ? create(app) : bv::ShellResult{};
  };
  return bv::run_app(argc, argv, steps);
}
