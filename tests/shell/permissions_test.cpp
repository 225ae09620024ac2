// The permission table: its shape (rows, patterns, scopes, manifests), which page
// calls it grants or refuses, the refusal as the bridge answers it, and the link
// opener's allowed addresses.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/permission_table.hpp"
#include "shell/memory/memory_shell.hpp"

namespace bv {
namespace {

// These tests check the built permission table as data, then the answers it gives, directly and
// through a shell's bridge. The function below builds it once and hands the same constant table to
// each caller; the bridge test gives its shell a copy. Many checks pin exact counts and key lists,
// so a change to the grants or manifests has to be matched here. Address rules live in a global
// scope rather than in the command entries, and the wildcard matcher is tested on its own, without
// the table.
const PermissionTable& table() {
  static const PermissionTable t = PermissionTable::build().value();
  return t;
}

TEST(PermissionTable, GrantsOneLocalEntryPerRowToThePanelAndTheStrip) {
  const PermissionTable& t = table();
  // 116 is the sum of the group counts expected below (8 + 3 + 4 + 5 + 22 + 17 + 2 + 8 + 1 + 12 +
  // 4 + 30). A new grant changes this total and its group's number.
  ASSERT_EQ(t.allowed().size(), 116u);
  std::map<std::string, int> per_group;
  for (const auto& [key, entries] : t.allowed()) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(key.starts_with("plugin:"));
    std::size_t bar = key.find('|');
    ASSERT_NE(bar, std::string::npos);
    // "plugin:" takes 7 characters. In "plugin:menu|new" the bar is at index 11, so the 11 - 7 = 4
    // characters from index 7 give "menu". The two asserts above keep a malformed key from being
    // cut wrongly.
    ++per_group[key.substr(7, bar - 7)];
    // This must be an assert, since the next line reads entries[0] and an empty list has no first
    // element.
    ASSERT_EQ(entries.size(), 1u);
    const PermissionEntry& e = entries[0];
    EXPECT_TRUE(e.local);
    EXPECT_FALSE(e.remote_url);
    ASSERT_EQ(e.windows.size(), 2u);
    EXPECT_EQ(e.windows[0].text(), "popover");
    EXPECT_EQ(e.windows[1].text(), "strip");
    // An entry limits the caller by window label only and carries no scope of its own; the
    // opener's address list is in the global scopes checked further down.
    EXPECT_TRUE(e.webviews.empty());
    EXPECT_FALSE(e.scope);
  }
  const std::map<std::string, int> expected = {
      {"app", 8},   {"autostart", 3}, {"event", 4},     {"image", 5},
      {"menu", 22}, {"notification", 17}, {"opener", 2}, {"path", 8},
      {"resources", 1}, {"tray", 12}, {"webview", 4},   {"window", 30}};
  EXPECT_EQ(per_group, expected);
  // Counts would not notice one command swapped for another in the same group, so two are checked
  // by name.
  EXPECT_TRUE(t.allowed().contains("plugin:menu|set_as_help_menu_for_nsapp"));
  EXPECT_TRUE(t.allowed().contains("plugin:window|internal_toggle_maximize"));

  EXPECT_TRUE(t.denied().empty());
  EXPECT_TRUE(t.command_scopes().empty());
  EXPECT_FALSE(t.has_app_manifest());
  ASSERT_EQ(t.global_scopes().size(), 1u);
  const Scope& opener = t.global_scopes().at("opener");
  // Compared as JSON arrays, so the order of the addresses counts as well as their text.
  EXPECT_EQ(Json(opener.allow), Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},
                                                {"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_TRUE(opener.deny.empty());
}

TEST(PermissionTable, CarriesTheShellManifests) {
  const PermissionTable& t = table();
  std::vector<std::string> keys;
  for (const auto& [key, m] : t.manifests()) keys.push_back(key);
  const std::vector<std::string> expected = {
      "autostart", "core", "core:app", "core:event", "core:image", "core:menu", "core:path",
      "core:resources", "core:tray", "core:webview", "core:window", "notification", "opener",
      "process", "updater"};
  // Order matters in this comparison too. The names are listed sorted, with "core" ahead of
  // "core:app", and a new manifest has to be added at its sorted place.
  EXPECT_EQ(keys, expected);

  const Manifest& core = t.manifests().at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set);
  EXPECT_EQ(core.default_set->permissions.size(), 9u);

  // Present in their manifests, granted or not.
  const std::pair<std::string, std::string> present[] = {
      {"core:window", "allow-start-dragging"}, {"core:window", "deny-start-dragging"},
      {"core:window", "allow-set-size"},       {"core:app", "allow-app-hide"},
      {"core:webview", "allow-print"},         {"process", "allow-exit"},
      {"process", "allow-restart"},            {"updater", "allow-download-and-install"},
      {"opener", "allow-default-urls"},        {"autostart", "deny-is-enabled"},
  };
  // A manifest names what could be granted, in both allow and deny forms. "process" has
  // allow-exit, for example, yet the next test expects plugin:process|exit to be refused.
  for (const auto& [manifest, permission] : present) {
    EXPECT_TRUE(t.manifests().at(manifest).permissions.contains(permission)) << manifest << " " << permission;
  }
  const auto& window_default = t.manifests().at("core:window").default_set->permissions;
  // The defaults do not contain allow-hide, although plugin:window|hide is granted to the popover,
  // so that grant does not come from this set.
  EXPECT_EQ(window_default.size(), 28u);
  EXPECT_EQ(std::count(window_default.begin(), window_default.end(), "allow-hide"), 0);
}

TEST(PermissionTable, DecidesPageCalls) {
  struct Case {
    std::string_view command;
    std::string_view window;
    bool local;
    bool allowed;
  };
  // Two rules meet here. A "plugin:" command needs an entry for its exact group and name, a listed
  // window and a local page. Any other command needs only a local page, whatever its window.
  const Case cases[] = {
      {"plugin:event|listen", "popover", true, true},
      {"plugin:event|listen", "strip", true, true},
      {"plugin:event|listen", "popover2", true, false},  // labels match whole
      {"plugin:event|listen", "pop", true, false},
      {"plugin:event|listen", "Popover", true, false},   // and by letter case
      {"plugin:event|listen", "STRIP", true, false},
      {"plugin:event|listen", "", true, false},
      {"plugin:event|listen", "popover", false, false},  // a page from elsewhere
      {"plugin:event|emit_to", "strip", true, true},
      {"plugin:resources|close", "popover", true, true},
      {"plugin:process|restart", "popover", true, false},
      {"plugin:process|exit", "strip", true, false},
      {"plugin:updater|check", "popover", true, false},
      {"plugin:updater|install", "strip", true, false},
      {"plugin:window|hide", "popover", true, true},
      {"plugin:window|start_dragging", "strip", true, true},
      {"plugin:window|internal_toggle_maximize", "strip", true, true},
      {"plugin:window|show", "popover", true, false},
      {"plugin:window|set_size", "strip", true, false},
      {"plugin:app|app_hide", "popover", true, false},
      {"plugin:webview|print", "popover", true, false},
      {"plugin:notification|notify", "strip", true, true},
      {"plugin:opener|open_url", "popover", true, true},
      {"plugin:event|listen|more", "popover", true, true},  // a further "|" ends the name
      {"plugin:event", "popover", true, false},
      {"plugin:|listen", "popover", true, false},
      {"plugin:event|", "popover", true, false},
      {"plugin:Event|listen", "popover", true, false},
      {"refresh", "popover", true, true},  // application commands: any local page
      {"refresh", "some-other-window", true, true},
      {"refresh", "popover", false, false},
      {"cats_native_start", "strip", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table().allows(c.command, CommandCaller{c.window, c.local}), c.allowed)
        << c.command << " from " << c.window << (c.local ? "" : " (remote)");
  }
}

TEST(PermissionTable, BridgeRefusesUngrantedCommandsByName) {
  MemoryShell shell;
  auto t = std::make_shared<const PermissionTable>(table());
  shell.set_permissions(t);
  // The dispatcher resolves whatever reaches it, so the errors below must come from the permission
  // check that runs before it.
  shell.set_dispatcher([](CommandRequest& request) {
    request.responder.resolve("ran");
    return true;
  });
  EXPECT_EQ(shell.call("strip", "plugin:process|exit").error(),
            "Command plugin:process|exit not allowed by ACL");
  // The command is granted, but not to this label. The refusal names the command and leaves the
  // window out.
  EXPECT_EQ(shell.call("popover2", "plugin:event|listen", Json{{"event", "x"}}).error(),
            "Command plugin:event|listen not allowed by ACL");
  EXPECT_TRUE(shell.call("popover", "plugin:event|listen", Json{{"event", "x"}}).ok);
  EXPECT_EQ(shell.call("popover", "refresh").value, "ran");
  // The last argument marks the page as remote. "refresh" needs no grant, as the call above shows,
  // yet it is refused when the page is not local.
  auto remote = shell.invoke("popover", "refresh", Json::object(), false);
  EXPECT_EQ(shell.answer(remote)->error(), "Command refresh not allowed by ACL");
}

TEST(PermissionTable, OpensOnlyTheDefaultSchemes) {
  struct Case {
    std::string_view url;
    bool opened;
  };
  // The patterns cover the start of the address, so a missing slash ("https:/"), a missing scheme
  // or a leading space is enough to be refused.
  const Case cases[] = {
      {"https://example.com/a?b#c", true}, {"http://example.com", true},
      {"mailto:someone@example.com", true}, {"tel:+3725551234", true},
      {"HTTPS://example.com", true},       // schemes ignore letter case
      {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
      {"ftp://example.com", false},        {"https:/example.com", false},
      {"example.com", false},              {"", false},
      {" https://example.com", false},
  };
  const PermissionCheck& check = table();  // as the bridge asks it
  for (const Case& c : cases) {
    auto r = check.check_open_url(c.url);
    EXPECT_EQ(r.has_value(), c.opened) << c.url;
    // error() may be read only from a failed result. The text repeats the address as given, so for
    // an empty one it ends with the space after "url".
    if (!r) {
      EXPECT_EQ(r.error(), "Not allowed to open url " + std::string(c.url));
    }
  }
}

TEST(Pattern, MatchesShellWildcards) {
  struct Case {
    std::string_view pattern;
    std::string_view subject;
    bool matches;
  };
  // The whole subject must match: "popover " fails on its trailing space. A star may stand for
  // nothing, and in "a*b*c" against "aXbYbZc" the second one covers "YbZ". "\\*" in C++ is a
  // backslash and a star, which matches only a literal star.
  const Case cases[] = {
      {"popover", "popover", true}, {"popover", "popover ", false},
      {"pop*", "popover", true},    {"*", "", true},
      {"**", "a/b", true},          {"p?p", "pop", true},
      {"p?p", "pp", false},         {"[ps]trip", "strip", true},
      {"[!s]trip", "strip", false}, {"[a-c]x", "bx", true},
      {"\\*", "*", true},           {"\\*", "a", false},
      {"a*b*c", "aXbYbZc", true},   {"a*b*c", "aXbYbZ", false},
  };
  for (const Case& c : cases) {
    auto p = Pattern::compile(c.pattern);
    // Stops before the dereference below if the pattern does not compile.
    ASSERT_TRUE(p) << c.pattern;
    EXPECT_EQ(p->matches(c.subject), c.matches) << c.pattern << " ~ " << c.subject;
  }
  // Refused when compiled rather than when matched: a set that is never closed, a backslash with
  // nothing after it to escape, and a range that runs backwards.
  for (std::string_view bad : {"[abc", "x\\", "[z-a]"}) EXPECT_FALSE(Pattern::compile(bad)) << bad;
}

}  // namespace
}  // namespace bv
