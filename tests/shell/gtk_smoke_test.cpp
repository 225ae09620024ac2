// Opens a real window on the desktop shell (run under Xvfb on a private session bus):
// its page, served through the application's scheme with a policy header, calls a
// command, receives an event, is refused a shell command it was not granted, has its
// inline script blocked by the policy, and meets the shell's adapters: the web
// notification permission, and a left click on a new-target https link that reaches
// the desktop's handler for https (a script the test installs in its own XDG folders).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/files.hpp"
#include "core/json.hpp"
#include "shell/gtk/gtk_shell.hpp"
#include "tests/support/test_page.hpp"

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
    result.permission = [await Notification.requestPermission(), Notification.permission];
    // Which clicks the link adapter took (it cancels those it sends on); the page
    // cancels the rest so that nothing navigates.
    const taken = [];
    window.addEventListener('click', (e) => { taken.push(e.defaultPrevented); e.preventDefault(); });
    const links = [['https://example.com/blank', '_blank', 0], ['https://example.com/self', '', 0],
                   ['ftp://example.com/blank', '_blank', 0], ['https://example.com/middle', '_blank', 1]];
    for (const [href, target, button] of links) {
      const a = document.createElement('a');
      a.href = href;
      a.target = target;
      a.textContent = href;
      document.body.appendChild(a);
      a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, button }));
    }
    result.taken = taken;
  } catch (error) {
    result.error = String(error);
  }
  bv.invoke('report', result);
})();)";

using bv::testing::read_text;

class SmokePermissions final : public bv::PermissionCheck {
 public:
  bool allows(std::string_view command, const bv::CommandCaller& caller) const override {
    if (!command.starts_with("plugin:")) return caller.local;
    return caller.window == "smoke" &&
           (command.starts_with("plugin:event|") || command.starts_with("plugin:notification|") ||
            command == "plugin:opener|open_url");
  }
  bv::ShellResult check_open_url(std::string_view url) const override {
    if (url.starts_with("https://")) return {};
    return std::unexpected(bv::open_url_refusal(url));
  }
};

// The desktop's default handler for https: a script that appends the address it is
// given to a file.
struct FakeHttpsHandler {
  std::filesystem::path root;
  std::filesystem::path opened;

  bool install() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bv-smoke-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return false;
    root = pattern;
    opened = root / "opened.txt";
    std::filesystem::create_directories(root / "data" / "applications");
    std::filesystem::create_directories(root / "config");
    std::filesystem::create_directories(root / "cache");
    auto script = root / "opener.sh";
    write(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    write(root / "data" / "applications" / "bv-smoke-opener.desktop",
          "[Desktop Entry]\nType=Application\nName=Smoke opener\nNoDisplay=true\n"
          "MimeType=x-scheme-handler/https;\nExec=" + script.string() + " %u\n");
    write(root / "config" / "mimeapps.list",
          "[Default Applications]\nx-scheme-handler/https=bv-smoke-opener.desktop\n");
    // Before GTK and GIO read them; the web view's data goes here too.
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    return true;
  }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // The handler runs as its own process; waits for its line to appear.
  std::string wait_opened() const {
    for (int i = 0; i < 200; ++i) {
      std::string text = read_text(opened.string());
      if (!text.empty() && text.back() == '\n') return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return read_text(opened.string());
  }

  ~FakeHttpsHandler() {
    std::error_code ignored;
    if (!root.empty()) std::filesystem::remove_all(root, ignored);
  }
};

}  // namespace

int main(int argc, char** argv) {
  FakeHttpsHandler https;
  if (!https.install()) {
    std::fprintf(stderr, "cannot make a temporary folder\n");
    return 1;
  }
  bv::Json report;
  std::mutex mu;
  std::condition_variable finished;
  bool done = false;

  bv::GtkShellConfig config;
  config.app_id = "app.brimvane.shell.smoke";
  config.app_name = "Brimvane smoke";
  config.assets = std::make_shared<bv::testing::TestPage>(kPage, "/smoke.js", kScript);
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
  std::string opened = https.wait_opened();
  std::printf("status %d, report %s, opened %s\n", *status, report.dump().c_str(), opened.c_str());
  bool ok = *status == 0 && report.value("echo", bv::Json()) == bv::Json{{"got", 42}} &&
            report.value("event", bv::Json()) == bv::Json{{"x", 1}} &&
            report.value("refused", bv::Json()) == "Command plugin:process|exit not allowed by ACL" &&
            report.value("inlineRan", true) == false && !report.contains("error") &&
            report.value("permission", bv::Json()) == bv::Json::array({"granted", "granted"}) &&
            report.value("taken", bv::Json()) == bv::Json::array({true, false, false, false}) &&
            opened == "https://example.com/blank\n";
  std::printf(ok ? "1 passed, 0 failed\n" : "0 passed, 1 failed\n");
  return ok ? 0 : 1;
}
