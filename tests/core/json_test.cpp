#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/json.hpp"

using namespace bv;

TEST(JsonNumber, FormsTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double v;
    const char* text;
  };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {300.0, "300"},
      {700.0, "700"},
      {-42.0, "-42"},
      {1735689600000.0, "1735689600000"},
      {8999999999999998.0, "8999999999999998"},
      {9e15, "9000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {-9.5e15, "-9500000000000000.0"},
      {1e16, "1e+16"},
      {1e21, "1e+21"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {12.5, "12.5"},
      {12.25, "12.25"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.75, "-2.75"},
      {123456789.125, "123456789.125"},
      {0.00001, "0.00001"},
      {0.0000123, "0.0000123"},
      {0.0000099, "9.9e-6"},
      {1.5e-7, "1.5e-7"},
      {-1e-7, "-1e-7"},
      {5e-324, "5e-324"},
      {std::nan(""), "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_text(c.v), c.text) << "value " << c.v;
}

TEST(JsonNumber, ReadsBackToTheSameDouble) {
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    double v;
    std::memcpy(&v, &x, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = number_text(v);
    const double back = std::strtod(text.c_str(), nullptr);
    if (v == 0.0)
      EXPECT_EQ(back, 0.0);
    else
      EXPECT_EQ(back, v) << text;
  }
}

TEST(JsonPage, KeepsOrderAndNumberForm) {
  OrderedJson card = {{"id", "c"}, {"amount", 700.0}, {"ageS", 12}, {"reading", nullptr},
                      {"list", {0.5, 1e16, true}}, {"empty", OrderedJson::object()}};
  EXPECT_EQ(page_json(card),
            R"({"id":"c","amount":700,"ageS":12,"reading":null,"list":[0.5,1e+16,true],"empty":{}})");
  Json sorted = {{"b", 1.0}, {"a", 2.5}};
  EXPECT_EQ(page_json(sorted), R"({"a":2.5,"b":1})");
}

TEST(JsonPage, StringEscapes) {
  std::string out;
  write_json_string(out, "q\"b\\n\n\t\r\b\f\x01\x1f\x7f é \xff");
  EXPECT_EQ(out, "\"q\\\"b\\\\n\\n\\t\\r\\b\\f\\u0001\\u001f\x7f é \xEF\xBF\xBD\"");
}

TEST(JsonWriter, WritesMembersInOrder) {
  std::string out = "x=";
  JsonWriter w(out);
  std::optional<double> none;
  std::optional<double> reset = 1735689600000.0;
  w.begin_array();
  w.begin_object()
      .member("id", "c:5h")
      .member("leftPct", 42)
      .member("resetsAt", reset)
      .member("mins", none)
      .key("detail")
      .begin_array()
      .value("a")
      .value("b")
      .end_array()
      .key("raw")
      .raw("[1,2]")
      .member("ok", false)
      .end_object();
  w.begin_object().end_object();
  w.end_array();
  EXPECT_EQ(out,
            R"(x=[{"id":"c:5h","leftPct":42,"resetsAt":1735689600000,"mins":null,)"
            R"("detail":["a","b"],"raw":[1,2],"ok":false},{}])");
}

TEST(JsonCompact, SortsKeysAndSurvivesBadUtf8) {
  Json v = {{"zeta", 1}, {"alpha", {{"y", true}, {"b", nullptr}}}, {"bad", std::string("a\xff")}};
  EXPECT_EQ(json_compact(v), "{\"alpha\":{\"b\":null,\"y\":true},\"bad\":\"a\xEF\xBF\xBD\",\"zeta\":1}");
  OrderedJson o = {{"z", 1}, {"a", 2}};
  EXPECT_EQ(json_compact(o), R"({"z":1,"a":2})");
}

TEST(JsonParse, NeverThrows) {
  const char* bad[] = {"", "{", "[1,]", "{\"a\":1} x", "nul", "\"\xff\"", "01"};
  for (const char* text : bad) EXPECT_FALSE(parse_json(text)) << text;
  auto v = parse_json(R"( {"b":[1,2.5,"x"],"a":null} )");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)["b"][1].get<double>(), 2.5);
  auto o = parse_ordered_json(R"({"b":1,"a":2})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->begin().key(), "b");
}
