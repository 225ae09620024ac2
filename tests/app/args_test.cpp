// The argument types of the command table, converted from the page's JSON.
#include <gtest/gtest.h>

#include "shell/args.hpp"

namespace bv {
namespace {

// Feeds small JSON argument objects through the converters and compares the result as compact JSON
// text, or the error by its wording. The first test runs one key `k` through a table of types, so
// a new rule needs only a new row; the second converts several keys together, where declared order
// and unlisted keys matter. No shell or command body is involved.
struct ArgCase {
  ArgType type;
  const char* args;     // the page's argument object
  const char* outcome;  // the converted value as JSON, or "!" + a part of the error text
};

// Brings every alternative of the variant to JSON so one text comparison serves all types. An
// absent value becomes the string "none", which keeps it apart from the JSON null that a `json`
// argument may hold.
Json as_json(const ArgValue& v) {
  return std::visit(
      [](const auto& x) -> Json {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::monostate>) {
          return "none";
        } else {
          return Json(x);
        }
      },
      v);
}

TEST(Args, EachTypeTakesWhatItsRowAllowsAndRefusesTheRest) {
  // The `whole` rows meet at the top of the unsigned 64-bit range: 18446744073709551615 must come
  // back digit for digit, and one more must be refused rather than rounded or wrapped.
  const ArgCase cases[] = {
      {ArgType::text, R"({"k":"a"})", R"("a")"},
      {ArgType::text, R"({"k":null})", "!expected a string, got null"},
      {ArgType::text, R"({})", "!command cmd missing required key k"},
      {ArgType::text_or_none, R"({"k":"a"})", R"("a")"},
      {ArgType::text_or_none, R"({"k":null})", R"("none")"},
      {ArgType::text_or_none, R"({})", R"("none")"},
      {ArgType::text_or_none, R"({"k":3})", "!expected a string, got the number 3"},
      {ArgType::boolean, R"({"k":false})", "false"},
      {ArgType::boolean, R"({"k":0})", "!expected a boolean, got the number 0"},
      {ArgType::boolean, R"({"k":"true"})", "!expected a boolean, got a string"},
      {ArgType::boolean, R"({"k":null})", "!expected a boolean, got null"},
      {ArgType::number, R"({"k":-2})", "-2.0"},
      {ArgType::number, R"({"k":0.25})", "0.25"},
      {ArgType::number, R"({"k":"1"})", "!expected a number, got a string"},
      {ArgType::number_or_none, R"({"k":null})", R"("none")"},
      {ArgType::number_or_none, R"({"k":7})", "7.0"},
      {ArgType::number_or_none, R"({"k":true})", "!expected a number, got the boolean true"},
      {ArgType::whole, R"({"k":0})", "0"},
      {ArgType::whole, R"({"k":18446744073709551615})", "18446744073709551615"},
      {ArgType::whole, R"({"k":18446744073709551616})", "!expected a whole number"},
      {ArgType::whole, R"({"k":-1})", "!got the number -1"},
      {ArgType::whole, R"({"k":1.5})", "!got the number 1.5"},
      {ArgType::rects, R"({"k":[[1,2,3,4],[0.5,0,1,1]]})", "[[1.0,2.0,3.0,4.0],[0.5,0.0,1.0,1.0]]"},
      {ArgType::rects, R"({"k":[]})", "[]"},
      {ArgType::rects, R"({"k":[[1,2,3]]})", "!item 0 is not four numbers"},
      {ArgType::rects, R"({"k":[[1,2,3,4],[1,2,3,"4"]]})", "!item 1 is not four numbers"},
      {ArgType::rects, R"({"k":{"x":1}})", "!got an object"},
      {ArgType::text_list, R"({"k":["a","b"]})", R"(["a","b"])"},
      {ArgType::text_list, R"({"k":["a",1]})", "!item 1 is the number 1"},
      {ArgType::status_items, R"({"k":[{"title":"x"}]})", R"([{"title":"x"}])"},
      {ArgType::status_items, R"({"k":[["x"]]})", "!item 0 is an array"},
      {ArgType::status_items, R"({"k":"[]"})", "!got a string"},
      {ArgType::json, R"({"k":null})", "null"},
      {ArgType::json, R"({"k":[1,{"a":2}]})", R"([1,{"a":2}])"},
      {ArgType::json, R"({})", "!missing required key k"},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.args);
    // The parse result is dereferenced unchecked, so each row's text must be valid JSON.
    auto got = convert_arg("cmd", *parse_json(c.args), {"k", c.type});
    std::string outcome = c.outcome;
    if (outcome.starts_with('!')) {
      ASSERT_FALSE(got);
      // The prefix must name both key and command; the row's text, without its "!", may then stand
      // anywhere in the message. For `{"k":-1}` that is "got the number -1".
      EXPECT_TRUE(got.error().starts_with("invalid args `k` for command `cmd`: ")) << got.error();
      EXPECT_NE(got.error().find(outcome.substr(1)), std::string::npos) << got.error();
    } else {
      ASSERT_TRUE(got) << got.error();
      // Comparing the dumped text also checks the number's kind: -2 given as `number` must print
      // as -2.0, while 0 given as `whole` stays 0.
      EXPECT_EQ(as_json(*got).dump(), outcome);
    }
  }
}

TEST(Args, ConversionStopsAtTheFirstBadKeyInDeclaredOrderAndIgnoresOthers) {
  const ArgSpec descs[] = {{"a", ArgType::number}, {"b", ArgType::boolean}, {"c", ArgType::text}};
  // All three keys are wrong here: `a` is missing, `b` is a string and `c` a number. The error
  // must name `a`, the first declared, though the object lists `c` first.
  auto bad = convert_args("cmd", *parse_json(R"({"c":1,"b":"x","zz":true})"), descs);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("`a`"), std::string::npos) << bad.error();

  auto good = convert_args("cmd", *parse_json(R"({"c":"t","b":true,"a":2,"zz":[1]})"), descs);
  ASSERT_TRUE(good) << good.error();
  EXPECT_EQ(good->number("a"), 2.0);
  EXPECT_TRUE(good->boolean("b"));
  EXPECT_EQ(good->text("c"), "t");
  // Four keys went in; `zz` is not declared, so it is dropped and not counted.
  EXPECT_EQ(good->size(), 3u);

  // Arguments that are no object at all; null stands for none.
  EXPECT_TRUE(convert_args("cmd", nullptr, std::span<const ArgSpec>{}));
  // An array is refused as a whole, before any key is looked for, so the error speaks of the
  // object and not of a missing `a`.
  auto list = convert_args("cmd", Json::array(), descs);
  ASSERT_FALSE(list);
  EXPECT_NE(list.error().find("expected an object of arguments"), std::string::npos);
}

}  // namespace
}  // namespace bv
