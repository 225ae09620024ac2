// notify through the desktop's notifier to a stand-in notification server on a private
// session bus: every call a new notification, and a failed show reported, not answered.
#include <chrono>

#include "app/commands/shell_more.hpp"
#include "shell/gtk/gtk_desktop.hpp"
#include "shell/gtk/gtk_main.hpp"
#include "tests/app/command_fixture.hpp"
#include "tests/link/fake_notification_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv::test {
namespace {

using namespace std::chrono_literals;

// Runs the notify command against a core that is given a main thread, a libnotify notifier and
// paths under a temporary root. One test lets a fake server collect what was posted; the other
// starts no server and reads the error report from an ingest. Both expect a null answer, so a
// failed show is visible in the report alone.
class DesktopNotify : public ::testing::Test {
 protected:
  CommandAnswer notify(std::string title, std::string body) {
    CommandCall call{app_, "popover",
                     CommandArgs("notify", {{"title", std::move(title)}, {"body", std::move(body)}})};
    return notify_command(call);
  }

  // temp_ and main_ have to stay above app_: members are built in declaration order, and the
  // initializer of app_ reads both.
  bv::testing::TempDir temp_{"notify-desktop"};
  std::shared_ptr<GtkMainThread> main_ = std::make_shared<GtkMainThread>();
  AppHandle app_{std::make_shared<AppCore>(ShellServices{
      .main = main_,
      .notifier = make_libnotify_notifier(main_, "Brimvane Zorovoz", 2000ms),
      .paths = rooted_path_service(temp_.path()),
  })};
};

TEST_F(DesktopNotify, TheSameTextTwiceGivesTwoNotifications) {
  bv::testing::FakeServer server(true, false);
  ASSERT_TRUE(server.ready());
  for (int i = 0; i < 2; ++i) {
    CommandAnswer got = notify("Claude 5h", "10% left");
    ASSERT_TRUE(got) << got.error();
    EXPECT_TRUE(got->value.is_null());
  }
  ASSERT_TRUE(notify("", ""));
  const auto posted = server.posted();
  ASSERT_EQ(posted.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(posted[i].title, "Claude 5h");
    EXPECT_EQ(posted[i].body, "10% left");
  }
  EXPECT_EQ(posted[2].title, "");
}

TEST_F(DesktopNotify, WithoutAServerTheFailureGoesToTheReporter) {
  Ingest ingest;
  const std::filesystem::path process_data = app_data_dir();
  std::filesystem::create_directories(process_data);
  // The ingest's address goes into the folder named by the free app_data_dir(), not the one from
  // app_.paths().
  ASSERT_TRUE(write_json_file(process_data / "settings.json",
                              Json{{"endpoints", {{"ingest", ingest.base()}}}}));
  set_reporter_context({"1.2.3", "linux", "x86_64", "en", app_.paths().app_data_dir()});
  CommandAnswer got = notify("t", "b");
  ASSERT_TRUE(got) << got.error();
  EXPECT_TRUE(got->value.is_null());
  std::vector<Json> reports = ingest.reports();
  // The reports are already copied; emptying the shared context here keeps a failing ASSERT below
  // from leaving it set for later tests.
  set_reporter_context({});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0]["kind"], "notify");
  EXPECT_TRUE(reports[0]["message"].get<std::string>().starts_with("notifications: "))
      << reports[0]["message"];
}

}  // namespace
}  // namespace bv::test
