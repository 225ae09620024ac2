// What the desktop side writes for others to read: the autostart entry (its Exec
// quoting and its on/off reading) and the tray icon's pixel order.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "shell/gtk/autostart_file.hpp"
#include "shell/gtk/status_notifier.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

TEST(AutostartEntry, ExecQuoting) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/brimvane", "/usr/bin/brimvane"},
      {"/opt/My Apps/brimvane", R"("/opt/My Apps/brimvane")"},
      {"/opt/100%/brimvane", "/opt/100%%/brimvane"},
      // Inside quotes `"`, `$` and `\` are escaped, and the escapes escaped again.
      {R"(/tmp/a"b$c\d)", R"("/tmp/a\\"b\\$c\\\\d")"},
  };
  for (const auto& c : cases) {
    auto text = AutostartLoginItem::entry_text("Brimvane Zorovoz", c.path);
    ASSERT_TRUE(text) << c.path;
    EXPECT_NE(text->find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << *text;
  }
  EXPECT_FALSE(AutostartLoginItem::entry_text("Brimvane", "/tmp/a\nb"));
}

TEST(AutostartEntry, EnableDisableAndDesktopSwitches) {
  const bv::testing::TempDir temp("bv-autostart");
  const std::filesystem::path& dir = temp.path();
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  AutostartLoginItem item("app.test.zorovoz", "Brimvane Zorovoz", "/opt/My Apps/brimvane");
  auto entry = dir / "autostart" / "app.test.zorovoz.desktop";
  EXPECT_EQ(item.entry_path(), entry);

  EXPECT_FALSE(*item.is_enabled());
  ASSERT_TRUE(item.enable());
  EXPECT_TRUE(*item.is_enabled());
  EXPECT_NE(read_file(entry)->find("Name=Brimvane Zorovoz\n"), std::string::npos);
  ASSERT_TRUE(item.enable());  // again: same entry, no error

  // The desktop's own switch turns the entry off without removing it.
  ASSERT_TRUE(write_file_atomic(entry, "[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n"));
  EXPECT_FALSE(*item.is_enabled());
  ASSERT_TRUE(item.disable());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(item.disable());  // nothing to remove is fine
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(StatusIconPixmap, ArgbInNetworkOrderWithStraightAlpha) {
  StatusIcon icon{2, 1, {10, 20, 30, 128, 1, 2, 3, 0}};
  EXPECT_EQ(argb32_network_order(icon), std::string("\x80\x0a\x14\x1e\x00\x01\x02\x03", 8));
}

}  // namespace
}  // namespace bv
