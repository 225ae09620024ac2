// Opens a real window on the desktop shell (run under Xvfb on a private session bus):
// its page, served through the application's scheme with a policy header, calls a
// command, receives an event, is refused a shell command it was not granted, and has
// its inline script blocked by the policy.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/json.hpp"
#include "shell/gtk/gtk_shell.hpp"

namespace {

const char* const kPage = R"(<!doctype html>
<html><head>
<script src="/bridge.js"></script>
<script>window.inlineRan = true;</script>
<script src="/smoke.js"></script>
</head><body>smoke</body></html>)";

const char* const kScript = R"((async () => {
  const result = {};
  try {
    result.echo = await bv.invoke('echo', { n: 41 });
    result.event = await new Promise((resolve) => {
      const stop = bv.listen('ping', (payload) => { stop(); resolve(payload); });
      bv.invoke('send_ping');
    });
    try { await bv.invoke('plugin:process|exit'); result.refused = 'ran'; }
    catch (error) { result.refused = error; }
    result.inlineRan = window.inlineRan === true;
  } catch (error) {
    result.error = String(error);
  }
  bv.invoke('report', result);
})();)";

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class SmokeAssets final : public bv::AssetSource {
 public:
  std::optional<bv::Asset> lookup(std::string_view path) const override {
    if (path == "/index.html") return bv::Asset{kPage, "text/html"};
    if (path == "/smoke.js") return bv::Asset{kScript, "text/javascript"};
    if (path == "/bridge.js") return bv::Asset{read_text(BV_FRONTEND_DIR "/bridge.js"), "text/javascript"};
    return std::nullopt;
  }
  std::string csp(std::string_view) const override {
    return "default-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
  }
};

class SmokePermissions final : public bv::PermissionCheck {
 public:
  bool allows(std::string_view command, const bv::CommandCaller& caller) const override {
    if (!command.starts_with("plugin:")) return caller.local;
    return caller.window == "smoke" && command.starts_with("plugin:event|");
  }
};

}  // namespace

int main(int argc, char** argv) {
  bv::Json report;
  std::mutex mu;
  std::condition_variable finished;
  bool done = false;

  bv::GtkShellConfig config;
  config.app_id = "app.brimvane.shell.smoke";
  config.app_name = "Brimvane smoke";
  config.assets = std::make_shared<SmokeAssets>();
  config.permissions = std::make_shared<SmokePermissions>();
  config.single_instance = false;
  config.dispatcher = [&](bv::CommandRequest& request) {
    if (request.command == "echo") {
      request.responder.resolve({{"got", request.args.value("n", 0) + 1}});
    } else if (request.command == "send_ping") {
      request.app.emit("ping", {{"x", 1}});
      request.responder.resolve(nullptr);
    } else if (request.command == "report") {
      report = request.args;
      request.responder.resolve(nullptr);
      request.app.exit(0);
    } else {
      return false;
    }
    return true;
  };
  bv::GtkShell shell(std::move(config));
  auto app = shell.app();

  // A page that never reports ends the run instead of hanging it.
  std::thread watchdog([&] {
    std::unique_lock lock(mu);
    if (!finished.wait_for(lock, std::chrono::seconds(90), [&] { return done; })) app.exit(3);
  });

  auto status = shell.run(argc, argv, [](bv::AppHandle a) -> bv::ShellResult {
    auto window = a.windows().create({.label = "smoke", .page = "index.html", .title = "smoke",
                                      .inner_size = {320, 200}});
    if (!window) return std::unexpected(window.error());
    return {};
  }, nullptr);
  {
    std::lock_guard lock(mu);
    done = true;
  }
  finished.notify_all();
  watchdog.join();

  if (!status) {
    std::fprintf(stderr, "setup failed: %s\n", status.error().c_str());
    return 1;
  }
  std::printf("status %d, report %s\n", *status, report.dump().c_str());
  bool ok = *status == 0 && report.value("echo", bv::Json()) == bv::Json{{"got", 42}} &&
            report.value("event", bv::Json()) == bv::Json{{"x", 1}} &&
            report.value("refused", bv::Json()) == "Command plugin:process|exit not allowed by ACL" &&
            report.value("inlineRan", true) == false && !report.contains("error");
  std::printf(ok ? "1 passed, 0 failed\n" : "0 passed, 1 failed\n");
  return ok ? 0 : 1;
}
