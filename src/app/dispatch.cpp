// Dispatch of one command request: argument conversion, the body, and the answer.
#include "app/dispatch.hpp"

#include <exception>

#include "app/command_table.hpp"
#include "core/async.hpp"

namespace bv {
namespace {

void answer(Responder& responder, const CommandAnswer& result) {
  if (!result) {
    responder.reject(result.error());
  } else if (result->raw) {
    responder.resolve_raw(*result->raw);
  } else {
    responder.resolve(result->value);
  }
}

// Runs a main-thread body; an exception is reported and the call left to the
// responder, which fails it when dropped.
void run_main(const CommandSpec& desc, CommandRequest& request) {
  auto args = convert_args(desc.name, request.args, desc.args);
  if (!args) return request.responder.reject(args.error());
  if (!desc.main_body) return request.responder.reject(kNotAvailableYet);
  CommandCall call{request.app, request.window, std::move(*args), std::move(request.message)};
  try {
    answer(request.responder, desc.main_body(call));
  } catch (...) {
    report_exception(std::current_exception());
  }
}

Task<void> run_task(const CommandSpec* desc, CommandRequest request) {
  auto args = convert_args(desc->name, request.args, desc->args);
  if (!args) {
    request.responder.reject(args.error());
    co_return;
  }
  if (!desc->task_body) {
    request.responder.reject(kNotAvailableYet);
    co_return;
  }
  CommandCall call{request.app, request.window, std::move(*args), std::move(request.message)};
  std::exception_ptr failed;
  try {
    answer(request.responder, co_await desc->task_body(std::move(call)));
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) report_exception(failed);
}

}  // namespace

bool dispatch_command(CommandRequest& request) {
  const CommandSpec* desc = find_command(request.command);
  if (!desc) return false;
  if (desc->runs == RunsOn::main) {
    run_main(*desc, request);
  } else {
    spawn(std::string(desc->name), run_task(desc, std::move(request)));
  }
  return true;
}

}  // namespace bv
