// Start-up on the GTK shell.
#include "app/run_app.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <source_location>
#include <string>

#include "app/dispatch.hpp"
#include "app/setup.hpp"
#include "config/app_context.hpp"
#include "config/embedded_assets.hpp"
#include "core/async.hpp"
#include "core/report_sender.hpp"
#include "providers/install.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace bv {
namespace {

constexpr std::size_t kContextStack = 8u * 1024 * 1024;

// A fault start-up cannot go on from: reported like any panic (stderr line, error
// report once setup has filled the reporter), then the process ends with 101.
[[noreturn]] void fatal(const std::string& message,
                        std::source_location where = std::source_location::current()) {
  report_exception(std::make_exception_ptr(Panic(message, where)));
  wait_error_reporters();
  std::fflush(nullptr);
  std::_Exit(101);
}

struct ContextJob {
  std::optional<std::expected<AppContext, std::string>> built;
  std::string failure;
};

void* build_context(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->built = build_app_context(kEmbeddedAssets);
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "panic";
  }
  return nullptr;
}

// The context is deep to build, so it gets a large stack of its own.
AppContext context_on_big_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_t thread;
  bool started = pthread_attr_init(&attr) == 0;
  started = started && pthread_attr_setstacksize(&attr, kContextStack) == 0 &&
            pthread_create(&thread, &attr, &build_context, &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (job.built && !*job.built) job.failure = job.built->error();
  if (!job.built || !*job.built) {
    std::fprintf(stderr, "the generated application context panicked during its creation: %s\n",
                 job.failure.c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(**job.built);
}

}  // namespace

int run_app(int argc, char** argv, const LaterSteps& steps) {
  install_panic_reporter();
  AppContext context = context_on_big_stack();

  GtkShellConfig config;
  config.app_id = context.config.identity.identifier;
  config.app_name = context.config.identity.product_name;
  config.assets = context.assets;
  config.permissions = context.permissions;
  config.dispatcher = &dispatch_command;
  GtkShell shell(std::move(config));

  install_provider_readers();

  // The taskbar choice holds for every window, so it is made before any exists.
  apply_dock_setting(shell.app());

  auto ran = shell.run(
      argc, argv, [&steps](AppHandle handle) { return setup_app(handle, steps); },
      [&steps](AppHandle handle, RunEvent event) { on_run_event(handle, event, steps); });
  if (!ran) fatal("error while building the app: " + ran.error());
  return *ran;
}

int run_app(int argc, char** argv) { return run_app(argc, argv, wired_later_steps()); }

}  // namespace bv
