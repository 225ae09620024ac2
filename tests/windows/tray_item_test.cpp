// Reading the items the panel page sends (object and array forms, refusals, repeated
// keys) and writing them back in the strip page's exact form.
#include "windows/tray_item.hpp"

#include <gtest/gtest.h>

#include <string>

namespace bv {
namespace {

// Returns a default item when parsing fails or the list does not hold exactly one, so the caller's
// own comparisons fail instead of reading a missing element. The error is streamed only when the
// check fails, so error() is not called on a good result.
TrayItem only_item(std::string_view text) {
  auto items = parse_tray_items(text);
  EXPECT_TRUE(items) << items.error();
  if (!items || items->size() != 1) return {};
  return items->front();
}

// Holds each key of an item and of a gauge, plus "left", "key" and "extra", which no record reads.
// The keys of "start" are deliberately out of order, so that the write test can show them sorted.
constexpr std::string_view kFull =
    R"([{"title":"Claude 42%","level":42,"pace":0.25,"tip":"five hours","lead":"L",)"
    R"("used":true,"grey":false,"left":58,"key":"x","gauges":[{"letter":"W","level":7,)"
    R"("pace":-0.5,"mark":12.5,"text":"7%","reset":"Mon","extra":[1]}],"name":"C",)"
    R"("tail":"end","id":"g1","start":{"b":1,"a":[true]}}])";

TEST(TrayItemRead, ObjectFormReadsEveryKeyAndIgnoresUnknownOnes) {
  const TrayItem item = only_item(kFull);
  EXPECT_EQ(item.title, "Claude 42%");
  EXPECT_EQ(item.level, 42);
  // The fractions in this item (0.25, -0.5, 12.5) are exact in binary, so plain equality is
  // enough.
  EXPECT_EQ(item.pace, 0.25f);
  EXPECT_EQ(item.tip, "five hours");
  EXPECT_EQ(item.lead, "L");
  EXPECT_TRUE(item.used);
  EXPECT_FALSE(item.grey);
  ASSERT_EQ(item.gauges.size(), 1u);
  // The gauge's "extra" list leaves no trace, just as "left" and "key" leave none on the item.
  EXPECT_EQ(item.gauges[0], (Gauge{"W", 7, -0.5f, 12.5f, "7%", "Mon"}));
  EXPECT_EQ(item.name, "C");
  EXPECT_EQ(item.tail, "end");
  EXPECT_EQ(item.id, "g1");
  // Key order inside the carried value does not matter when comparing: the text read had "b"
  // first.
  EXPECT_EQ(item.start, Json::parse(R"({"a":[true],"b":1})"));
}

TEST(TrayItemRead, ArrayFormAndNullsAndDefaults) {
  // Positions run title, level, pace, tip, lead, used, grey, gauges, and the list may stop there,
  // leaving the rest unset. Gauges are positional too: letter, level, pace, mark, text, reset.
  const TrayItem arr =
      only_item(R"([["T",5,null,null,"lead",false,true,[["S",9,0.5],["M",3,null,40]]]])");
  EXPECT_EQ(arr.title, "T");
  EXPECT_EQ(arr.level, 5);
  EXPECT_EQ(arr.pace, std::nullopt);
  EXPECT_EQ(arr.lead, "lead");
  EXPECT_TRUE(arr.grey);
  ASSERT_EQ(arr.gauges.size(), 2u);
  EXPECT_EQ(arr.gauges[0], (Gauge{"S", 9, 0.5f, std::nullopt, std::nullopt, std::nullopt}));
  // The null holds the place of pace so that 40 lands in mark; a whole number is accepted where a
  // float is kept.
  EXPECT_EQ(arr.gauges[1].mark, 40.0f);

  // Null in an optional key reads the same as leaving the key out, so the whole item equals one
  // built without them. The level of 0 in the gauge is a real value and stays.
  const TrayItem nulls = only_item(
      R"([{"title":"t","level":null,"pace":null,"tip":null,"start":null,)"
      R"("gauges":[{"letter":"","level":0,"mark":null,"text":null}]}])");
  EXPECT_EQ(nulls, (TrayItem{.title = "t", .gauges = {Gauge{"", 0, {}, {}, {}, {}}}}));

  EXPECT_EQ(only_item(R"([{"title":"t"}])"), TrayItem{.title = "t"});
}

TEST(TrayItemRead, RefusalsNameTheirCause) {
  // Level takes only JSON integers from 0 to 255: 42.0 is refused although it is whole, and -1,
  // 256 and 300 are out of range. Null is allowed for optional values, but not for title, used,
  // grey or gauges. The last case is an ordinary literal because \xff must be one real byte, which
  // is not valid UTF-8; a raw string would hold four characters.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([{}])", "missing field `title`"},
      {R"([[]])", "missing field `title`"},
      {R"([{"title":"a","gauges":[{"level":1}]}])", "missing field `letter`"},
      {R"([{"title":"a","gauges":[{"letter":"W"}]}])", "missing field `level`"},
      {R"([{"title":"a","gauges":[["W"]]}])", "missing field `level`"},
      {R"([{"title":"a","level":42.5}])", "invalid type: floating point `42.5`"},
      {R"([{"title":"a","level":42.0}])", "invalid type: floating point `42`"},
      {R"([{"title":"a","level":-1}])", "invalid value: integer `-1`"},
      {R"([{"title":"a","level":300}])", "invalid value: integer `300`"},
      {R"([{"title":"a","gauges":[{"letter":"W","level":256}]}])", "invalid value: integer `256`"},
      {R"([{"title":"a","used":null}])", "invalid type: null, expected a boolean"},
      {R"([{"title":"a","grey":1}])", "invalid type: integer `1`, expected a boolean"},
      {R"([{"title":"a","gauges":null}])", "invalid type: null, expected a list of gauges"},
      {R"([{"title":5}])", "invalid type: integer `5`, expected a string"},
      {R"([{"title":null}])", "invalid type: null, expected a string"},
      {R"([{"title":"a","pace":"0.5"}])", R"(invalid type: string "0.5", expected a number)"},
      {R"([{"title":"a","gauges":[{"letter":"W","level":1,"mark":true}]}])", "expected a number"},
      {R"([["a",null,null,null,null,false,false,[],null,null,null,null,13]])", "invalid length 13"},
      {R"([5])", "invalid type: integer `5`, expected a status item"},
      {R"({"title":"a"})", "expected a list of status items"},
      {R"([{"title":"a"})", "parse error"},
      {"[{\"title\":\"\xff\"}]", "parse error"},
  };
  for (const auto& [text, want] : cases) {
    auto items = parse_tray_items(text);
    ASSERT_FALSE(items) << text;
    // Each wanted text is only part of the message, so it is searched for rather than compared
    // whole.
    EXPECT_NE(items.error().find(want), std::string::npos) << text << " -> " << items.error();
  }
}

TEST(TrayItemRead, RepeatedKeysOfARecordAreRefusedWhereverTheRecordSits) {
  const std::pair<std::string_view, std::string_view> refused[] = {
      {R"([{"title":"a","title":"b"}])", "duplicate field `title`"},
      {R"([{"title":"a"},{"title":"b","tip":"x","tip":"y"}])", "duplicate field `tip`"},
      {R"([{"title":"a","gauges":[{"letter":"W","level":1,"level":2}]}])", "duplicate field `level`"},
      {R"([{"title":"a","gauges":[],"gauges":[]}])", "duplicate field `gauges`"},
      // An item in array form with a gauge in object form.
      {R"([["a",null,null,null,null,false,false,[{"letter":"W","level":1,"letter":"X"}]]])",
       "duplicate field `letter`"},
  };
  for (const auto& [text, want] : refused) {
    auto items = parse_tray_items(text);
    ASSERT_FALSE(items) << text;
    // Here the whole message must match, so a repeated key is reported without a position or any
    // other addition.
    EXPECT_EQ(items.error(), want) << text;
  }
  // Repeats of keys no record reads, or inside the carried value, are not the page's fault.
  const std::string_view accepted[] = {
      R"([{"title":"a","left":1,"left":2}])",
      R"([{"title":"a","start":{"x":1,"x":2}}])",
      R"([{"title":"a","gauges/0":{"letter":"a","letter":"b"},"gauges":[{"letter":"W","level":1}]}])",
      R"([{"title":"a","gauges":[{"letter":"W","level":1,"key":1,"key":2}]}])",
  };
  // The third case has a key spelled "gauges/0", like a path to the first gauge. Its repeated
  // letters must not be charged to the real gauge that follows. The others repeat an unread key of
  // an item, a key inside "start", and an unread key of a gauge.
  for (auto text : accepted) EXPECT_TRUE(parse_tray_items(text)) << text;
}

TEST(TrayItemRead, CommandArgumentsMember) {
  // The second argument names the member that holds the list; other members beside it are ignored.
  auto items = parse_tray_items(R"({"items":[{"title":"a"}],"other":1})", "items");
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(items->size(), 1u);
  EXPECT_EQ(parse_tray_items(R"({"other":[]})", "items").error(), "missing field `items`");
  // The wrapping object follows the same rule on repeats for the member that is read, and the next
  // check shows that items one level further down are still covered.
  EXPECT_EQ(parse_tray_items(R"({"items":[],"items":[]})", "items").error(),
            "duplicate field `items`");
  EXPECT_EQ(parse_tray_items(R"({"items":[{"title":"a","title":"b"}]})", "items").error(),
            "duplicate field `title`");
}

TEST(TrayItemRead, ParsedValueFollowsTheSameRules) {
  // This entry takes JSON that is already parsed. It accepts the array form of a gauge and applies
  // the same range to level as the text reader.
  auto ok = tray_items_from_json(Json::parse(R"([{"title":"a","gauges":[["W",3]]}])"));
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->at(0).gauges.at(0).level, 3);
  auto bad = tray_items_from_json(Json::parse(R"([{"title":"a","level":300}])"));
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("integer `300`"), std::string::npos);
}

TEST(TrayItemWrite, PaceIsA32BitFloatWrittenInItsShortestForm) {
  // Each input is rounded to a 32-bit float and then written with the fewest digits that give that
  // float back. 0.30000001192092896 is the float nearest 0.3 spelled as a double, so it shrinks to
  // 0.3. 16777217 is 2^24 + 1, which a float cannot hold, so it becomes 16777216. 1e39 is beyond
  // the float range, and JSON has no infinity, so null is written.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"0.1", "0.1"},
      {"0.3333333333333333", "0.33333334"},
      {"0.30000001192092896", "0.3"},
      {"1", "1"},
      {"-0.5", "-0.5"},
      {"16777217", "16777216"},
      {"1e-7", "1e-7"},
      {"1e39", "null"},
      {"-1e39", "null"},
  };
  for (const auto& [in, out] : cases) {
    const TrayItem item = only_item(std::string(R"([{"title":"t","pace":)") + std::string(in) + "}]");
    const std::string written = serialize_tray_item({item});
    // The trailing comma marks the end of the number; without it, a wanted "0.3" would also match
    // "0.33333334".
    const std::string want = R"("pace":)" + std::string(out) + ",";
    EXPECT_NE(written.find(want), std::string::npos) << in << " -> " << written;
  }
  EXPECT_EQ(only_item(R"([{"title":"t","pace":0.1}])").pace, 0.1f);
}

TEST(TrayItemWrite, ExactForm) {
  EXPECT_EQ(serialize_tray_item({}), "[]");
  // Unset optional values are left out altogether, while used, grey and gauges are written even
  // when false or empty.
  EXPECT_EQ(serialize_tray_item({TrayItem{.title = "a"}}),
            R"([{"title":"a","used":false,"grey":false,"gauges":[]}])");
  // The keys that no record reads are gone, and the keys inside "start" come out sorted.
  EXPECT_EQ(serialize_tray_item(*parse_tray_items(kFull)),
            R"([{"title":"Claude 42%","level":42,"pace":0.25,"tip":"five hours","lead":"L",)"
            R"("used":true,"grey":false,"gauges":[{"letter":"W","level":7,"pace":-0.5,)"
            R"("mark":12.5,"text":"7%","reset":"Mon"}],"name":"C","tail":"end","id":"g1",)"
            R"("start":{"a":[true],"b":1}}])");
  // Covers values that are easily mistaken for absent ones: a level of 0, a mark of 0 and a start
  // of false must all be written. The title mixes a quote and a newline, which need escaping, with
  // a two-byte UTF-8 character, which goes through unchanged.
  const TrayItem two{.title = "q\"\n\xC3\xA9",
                     .gauges = {Gauge{.letter = "W", .level = 0}, Gauge{.letter = "D", .level = 255, .mark = 0.0f}},
                     .start = Json(false)};
  // The mark 0.0f is written as 0, without a decimal point, and the second item keeps its level of
  // 0.
  EXPECT_EQ(serialize_tray_item({two, TrayItem{.title = "b", .level = 0}}),
            "[{\"title\":\"q\\\"\\n\xC3\xA9\",\"used\":false,\"grey\":false,"
            "\"gauges\":[{\"letter\":\"W\",\"level\":0},{\"letter\":\"D\",\"level\":255,\"mark\":0}],"
            "\"start\":false},{\"title\":\"b\",\"level\":0,\"used\":false,\"grey\":false,"
            "\"gauges\":[]}]");
}

TEST(TrayItemWrite, WrittenFormReadsBackEqual) {
  const auto items = parse_tray_items(kFull);
  ASSERT_TRUE(items);
  // Items are compared rather than text, since the unknown keys and the key order of the source
  // are not kept.
  auto again = parse_tray_items(serialize_tray_item(*items));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *items);
}

}  // namespace
}  // namespace bv
