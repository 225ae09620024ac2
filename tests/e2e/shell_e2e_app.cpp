// The program that the desktop shell's end-to-end test drives: a status item "main"
// and one window whose test page calls a command, waits for the tray click relayed
// as an event, is refused a shell command, and reports. It prints "page ready" when
// the page listens and "report <json>" at the end, then exits.
#include <cstdio>

#include "core/json.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "tests/support/test_page.hpp"

namespace {

const char* const kPage = R"(<!doctype html>
<html><head>
<script src="/bridge.js"></script>
<script>window.inlineRan = true;</script>
<script src="/e2e.js"></script>
</head><body style="margin:0;background:#d03c8a;color:#fff;font:32px sans-serif">
<div data-drag-region style="height:40px;background:#23395b">drag</div>shell e2e</body></html>)";

const char* const kScript = R"((async () => {
  const result = {};
  try {
    result.echo = await bv.invoke('echo', { n: 41 });
    result.click = await new Promise((resolve) => {
      const stop = bv.listen('tray-click', (payload) => { stop(); resolve(payload); });
      bv.invoke('page_ready');
    });
    try { await bv.invoke('plugin:updater|check'); result.refused = 'ran'; }
    catch (error) { result.refused = error; }
    result.inlineRan = window.inlineRan === true;
  } catch (error) {
    result.error = String(error);
  }
  await bv.invoke('report', result);
})();)";

// Application commands for local pages; of the shell's own, the event group and the
// window drag for the window "e2e".
class E2ePermissions final : public bv::PermissionCheck {
 public:
  bool allows(std::string_view command, const bv::CommandCaller& caller) const override {
    if (!command.starts_with("plugin:")) return caller.local;
    return caller.window == "e2e" &&
           (command.starts_with("plugin:event|") || command == "plugin:window|start_dragging");
  }
};

// A ring-like test picture: opaque in the middle, clear at the corners.
bv::StatusIcon test_icon() {
  bv::StatusIcon icon{44, 44, std::vector<std::uint8_t>(44 * 44 * 4, 0)};
  for (int y = 0; y < 44; ++y) {
    for (int x = 0; x < 44; ++x) {
      int dx = x - 22;
      int dy = y - 22;
      if (dx * dx + dy * dy > 20 * 20) continue;
      auto* p = &icon.rgba[(y * 44 + x) * 4];
      p[0] = 52;
      p[1] = 199;
      p[2] = 120;
      p[3] = 255;
    }
  }
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  bv::GtkShellConfig config;
  config.app_id = "app.brimvane.shell.e2e";
  config.app_name = "Brimvane e2e";
  config.assets = std::make_shared<bv::testing::TestPage>(kPage, "/e2e.js", kScript);
  config.permissions = std::make_shared<E2ePermissions>();
  config.dispatcher = [](bv::CommandRequest& request) {
    if (request.command == "echo") {
      request.responder.resolve({{"got", request.args.value("n", 0) + 1}});
    } else if (request.command == "page_ready") {
      std::printf("page ready\n");
      std::fflush(stdout);
      request.responder.resolve(nullptr);
    } else if (request.command == "report") {
      std::printf("report %s\n", request.args.dump().c_str());
      std::fflush(stdout);
      request.responder.resolve(nullptr);
      request.app.exit(0);
    } else {
      return false;
    }
    return true;
  };
  bv::GtkShell shell(std::move(config));
  auto status = shell.run(argc, argv, [](bv::AppHandle app) -> bv::ShellResult {
    auto item = app.status_items().create(
        {.id = "main", .icon = test_icon(), .tooltip = "Brimvane Zorovoz", .title = "\u2026",
         .on_click = [app](const bv::StatusClick& click) {
           app.emit_to("e2e", "tray-click", {{"x", click.position.x}, {"y", click.position.y}});
         }});
    if (!item) return std::unexpected(item.error());
    auto window = app.windows().create(
        {.label = "e2e", .page = "index.html", .title = "e2e", .inner_size = {360, 240}});
    if (!window) return std::unexpected(window.error());
    return {};
  }, nullptr);
  if (!status) {
    std::fprintf(stderr, "error while building the app: %s\n", status.error().c_str());
    return 1;
  }
  return *status;
}
