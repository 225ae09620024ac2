// The real program (context, pages, the wired start-up steps) that also takes commands
// on standard input, one JSON line each: {"command":"…","args":{…}}. Each goes to the
// dispatcher as the page of "popover" would send it, and its answer is printed as one
// line {"ok":…,"value":…}. The end of input leaves the program running.
// With BV_E2E_RECORD naming a file, every command a page sends (and its answer) and
// every event the application sends are appended to it, one JSON line each:
//   {"command":…,"window":…,"args":…}   {"answer":…,"ok":…,"value":…}
//   {"event":…,"target":…|null,"payload":…}
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/dispatch.hpp"
#include "app/run_app.hpp"
#include "core/json.hpp"
#include "shell/bridge.hpp"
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

// The record of what the pages and the application said to each other.
class Recorder {
 public:
  explicit Recorder(const char* path) : out_(path, std::ios::app) {}

  void write(const bv::Json& line) {
    std::lock_guard lock(mu_);
    out_ << bv::json_text(line) << '\n' << std::flush;
  }

  // A JSON text as a value (the answers' and events' texts are JSON already).
  static bv::Json value_of(std::string_view json) {
    auto parsed = bv::parse_json(json);
    return parsed ? *parsed : bv::Json(std::string(json));
  }

 private:
  std::mutex mu_;
  std::ofstream out_;
};

// The page's call goes to the real dispatcher with a responder that notes the answer
// before passing it on.
bool recorded_dispatch(Recorder& rec, bv::CommandRequest& request) {
  rec.write({{"command", request.command}, {"window", request.window}, {"args", request.args}});
  auto original = std::make_shared<bv::Responder>(std::move(request.responder));
  auto slot = std::make_shared<bv::detail::AnswerSlot>();
  slot->command = request.command;
  slot->deliver = [&rec, original, name = request.command](bool ok, std::string json) {
    bv::Json value = Recorder::value_of(json);
    rec.write({{"answer", name}, {"ok", ok}, {"value", value}});
    if (ok) {
      original->resolve_raw(std::move(json));
    } else {
      original->reject(value.is_string() ? value.get<std::string>() : json);
    }
  };
  request.responder = bv::Responder(slot);
  if (bv::dispatch_command(request)) return true;
  // Unknown: the bridge answers itself, on its own slot.
  slot->done = true;
  request.responder = std::move(*original);
  return false;
}

void start_recording(const bv::AppHandle& app) {
  const char* path = std::getenv("BV_E2E_RECORD");
  if (!path || !*path) return;
  static Recorder rec(path);
  app.bridge().set_dispatcher([](bv::CommandRequest& request) { return recorded_dispatch(rec, request); });
  app.bridge().set_observer([](const bv::EmittedEvent& e) {
    rec.write({{"event", e.event},
               {"target", e.target ? bv::Json(*e.target) : bv::Json(nullptr)},
               {"payload", Recorder::value_of(e.payload_json)}});
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bv_windows_e2e: DISPLAY is not set\n");
    return 1;
  }
  bv::LaterSteps steps = bv::wired_later_steps();
  // The panel's creation is the first step that sees the application: the reader and
  // the record start there, before the panel's page can send anything.
  auto create = steps.create_panel_window;
  steps.create_panel_window = [create](const bv::AppHandle& app) -> bv::ShellResult {
    static std::once_flag started;
    std::call_once(started, [&] {
      start_recording(app);
      std::thread(read_commands, app).detach();
    });
    return create ? create(app) : bv::ShellResult{};
  };
  return bv::run_app(argc, argv, steps);
}
