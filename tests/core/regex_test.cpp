/*
 * Checks the Regex wrapper on UTF-8 text: character classes, groups, replacement, broken bytes,
 * bad patterns, very long input and use from several threads. Patterns work on whole characters,
 * while match positions are byte offsets, so the end of one match can be passed back as the start
 * of the next search. Searching does not change the object, which lets tests keep a static const
 * Regex and share it. A pattern that fails to compile leaves an object that reports ok() as false
 * and matches nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/regex.hpp"

using namespace bv;

TEST(Regex, UnicodeClasses) {
  struct Case {
    const char* pattern;
    const char* text;
    bool hit;
  };
  // The pattern \x{e9} names the character é, not a byte, and so matches the two bytes C3 A9 in
  // the text.
  const Case cases[] = {
      {R"(^\d+$)", "\xD9\xA3\xD9\xA4", true},      // Arabic-Indic digits
      {R"(^\d+$)", "\xEF\xBC\x91\xEF\xBC\x92", true},  // full-width digits
      {R"(^\d$)", "x", false},
      {R"(^\s$)", "\xE3\x80\x80", true},          // U+3000
      {R"(^\s$)", "\xC2\xA0", true},              // U+00A0
      {R"(^\s$)", "\xE2\x80\x8B", false},         // U+200B
      {R"(\bcaf\x{e9}\b)", "un caf\xC3\xA9 noir", true},
      {R"(\bcaf\b)", "caf\xC3\xA9", false},       // é is a word character
      {R"(^\w+$)", "na\xC3\xAFve", true},
      {R"((?i)^\x{e9}lan$)", "\xC3\x89LAN", true},
      {R"((?i)^\x{3c3}$)", "\xCE\xA3", true},     // σ / Σ
      {R"((?i)not signed in)", "Error: NOT Signed In", true},
      {R"(^.$)", "\xF0\x9F\x98\x80", true},       // one character, four bytes
  };
  for (const auto& c : cases) {
    Regex re(c.pattern);
    ASSERT_TRUE(re.ok()) << c.pattern << ": " << re.error();
    EXPECT_EQ(re.search(c.text), c.hit) << c.pattern << " on " << c.text;
  }
}

TEST(Regex, FindGroups) {
  // The named group is also number 1, so the digits are group 2 and the optional x is group 3.
  static const Regex re{R"((?<key>[a-z]+)=(\d+)(x)?)"};
  const std::string text = "skip a=1 b=22x";
  auto m = re.find(text);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)[0], "a=1");
  EXPECT_EQ(m->group("key"), "a");
  EXPECT_EQ(m->group(2), "1");
  EXPECT_FALSE(m->matched(3));
  // A group that took no part gives nullopt, as does an unknown name, so neither can be confused
  // with a group that matched empty text.
  EXPECT_EQ(m->group(3), std::nullopt);
  EXPECT_EQ(m->group("nope"), std::nullopt);
  // "skip " takes five bytes, so the match starts at 5. Its end, 8, is one past the last byte of
  // "a=1".
  EXPECT_EQ(m->start(), 5u);
  EXPECT_EQ(m->end(), 8u);

  auto next = re.find(text, m->end());
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)[0], "b=22x");
  EXPECT_EQ((*next)[3], "x");
  EXPECT_FALSE(re.find(text, next->end()));
  EXPECT_FALSE(re.find(text, text.size() + 1));
}

TEST(Regex, ReplaceAll) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* replacement;
    const char* out;
  };
  // An empty match is allowed directly after a longer one: with x* on "xxa" the "xx" gives one
  // dash, the empty match before a gives the second, and the end of the text gives the last.
  const Case cases[] = {
      {R"(\d+)", "HTTP 429 after 3 retries", "<n>", "HTTP <n> after <n> retries"},
      {R"((\d))", "a1", "$1\\0", "a$1\\0"},  // replacement is literal
      {"x*", "abc", "-", "-a-b-c-"},
      {"x*", "xxa", "-", "--a-"},
      {"", "\xC3\xA9\xC3\xA9", "|", "|\xC3\xA9|\xC3\xA9|"},  // empty matches step by character
      {"q", "none here", "Q", "none here"},
  };
  for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).replace_all(c.text, c.replacement), c.out) << c.pattern;

  // The first alternative takes "status 500" as a whole, so the second never sees that number.
  // Group 2 tells the callback which one matched.
  static const Regex num{R"((?i)\b((?:HTTP|status)\s+)(\d+)|\b\d+\b)"};
  auto masked = num.replace_all("status 500, 87 tries", [](const Match& m) {
    return m.matched(2) ? std::string(m[0]) : std::string("<n>");
  });
  EXPECT_EQ(masked, "status 500, <n> tries");
}

TEST(Regex, InvalidUtf8TextIsSafe) {
  static const Regex word{R"(\w+)"};
  const std::string text = "ab\xFF\xC3(cd\xE2\x82";
  auto all = word.find_all(text);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0][0], "ab");
  EXPECT_EQ(all[1][0], "cd");
  EXPECT_EQ(word.replace_all(text, "w"), "w\xFF\xC3(w\xE2\x82");
  // Each invalid byte counts as one step, so two bytes have three empty matches: before, between
  // and after them.
  EXPECT_EQ(Regex("").find_all("\xFF\xFE").size(), 3u);
  EXPECT_TRUE(Regex("(?i)token").search("\xFF TOKEN"));
}

TEST(Regex, InvalidPattern) {
  Regex bad("(unclosed");
  EXPECT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error().empty());
  EXPECT_FALSE(bad.search("(unclosed"));
  EXPECT_EQ(bad.replace_all("(unclosed", "x"), "(unclosed");
  EXPECT_FALSE(Regex::compile("[z-a]"));
  EXPECT_TRUE(Regex::compile("a|b"));
}

TEST(Regex, LargeInputDoesNotRecurse) {
  static const Regex re{R"(^(?:a|b)*c$)"};
  // Half a million repetitions of the group would exhaust the stack of a matcher that recursed
  // once for each.
  std::string text(500'000, 'a');
  EXPECT_FALSE(re.search(text));
  text.back() = 'c';
  EXPECT_TRUE(re.search(text));
}

TEST(Regex, SharedBetweenThreads) {
  static const Regex re{R"((\p{L}+)-(\d+))"};
  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread has its own number in the text, so match data mixed up between threads would
      // show as a wrong first group 2 and a missing hit.
      const std::string text = "\xC3\xA9t\xC3\xA9-" + std::to_string(t) + " x-1 y-22";
      for (int i = 0; i < 2000; ++i) {
        auto all = re.find_all(text);
        if (all.size() == 3 && all[0][2] == std::to_string(t)) hits.fetch_add(1);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(hits.load(), 8 * 2000);
}
