/*
 * Pins down how core/text treats UTF-8, mostly through tables of input and expected output. The
 * first tests run broken byte sequences through the lossy converter, the character counter, the
 * validity check and the step-by-step decoder, which must agree on where each bad piece ends. The
 * later ones check cutting by characters, the set of white-space code points and trimming at the
 * ends.
 */
#include <gtest/gtest.h>

#include "core/text.hpp"

using namespace bv;

// A plain string literal, so it joins its neighbours: R R "b" is two replacement characters
// followed by b.
#define R "\xEF\xBF\xBD"  // U+FFFD

TEST(Utf8, LossyReplacesEachMaximalSubpart) {
  struct Case {
    std::string in;
    std::string out;
    size_t chars;
  };
  // Literals are split after some escapes because a hex escape takes every hex digit that follows:
  // "\xC2A" would be one escape, not two bytes. In the last row F1 80 80, E1 80 and C2 are three
  // cut-off sequences and become one R each, while the stray bytes 80 and BF get one each, which
  // makes 10 characters with the four letters.
  const Case cases[] = {
      {"", "", 0},
      {"abc", "abc", 3},
      {"h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", 6},
      {"\x80", R, 1},
      {"\xBF\x80", R R, 2},
      {"\xC0\x80", R R, 2},              // overlong lead
      {"\xC1\xBF", R R, 2},
      {"\xC2", R, 1},                    // truncated at the end
      {"\xC2" "A", R "A", 2},
      {"\xE0\x80\x80", R R R, 3},        // E0 needs A0..BF next
      {"\xE0\xA0", R, 1},
      {"\xE1\x80" "A", R "A", 2},
      {"\xED\xA0\x80", R R R, 3},        // surrogate
      {"\xED\x9F\xBF", "\xED\x9F\xBF", 1},
      {"\xF0\x80\x80\x80", R R R R, 4},
      {"\xF0\x9F\x98" "!", R "!", 2},
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 1},
      {"\xF4\x90\x80\x80", R R R R, 4},  // above U+10FFFF
      {"\xF5\x80", R R, 2},
      {"\xFF\xFE", R R, 2},
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d", "a" R R R "b" R "c" R R "d", 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_EQ(count_chars(c.in), c.chars) << testing::PrintToString(c.in);
    // Input is valid exactly when the lossy conversion leaves it unchanged.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}

TEST(Utf8, DecoderSteps) {
  Utf8Decoder dec("a\xC3\xA9\xE1\x80" "b");
  std::vector<std::tuple<char32_t, size_t, size_t, bool>> steps;
  while (auto s = dec.next()) steps.emplace_back(s->cp, s->offset, s->length, s->valid);
  // Offsets and lengths count input bytes: E1 80 starts at byte 3 and is consumed as one bad piece
  // of length 2, so b follows at 5.
  const std::vector<std::tuple<char32_t, size_t, size_t, bool>> want = {
      {U'a', 0, 1, true}, {U'\u00E9', 1, 2, true}, {kReplacementChar, 3, 2, false}, {U'b', 5, 1, true}};
  EXPECT_EQ(steps, want);
}

TEST(Utf8, CutChars) {
  struct Case {
    std::string in;
    size_t n;
    std::string out;
  };
  // The limit counts characters, so 2 keeps three bytes of the first input. A bad byte counts as
  // one character and comes out replaced.
  const Case cases[] = {
      {"h\xC3\xA9llo", 2, "h\xC3\xA9"},
      {"h\xC3\xA9llo", 0, ""},
      {"h\xC3\xA9llo", 99, "h\xC3\xA9llo"},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 1, "\xF0\x9F\x98\x80"},
      {"a\xFF" "bc", 3, "a" R "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_chars(c.in, c.n), c.out);
}

TEST(Utf8, UnicodeSpaceSet) {
  const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000,
                             0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c : spaces) EXPECT_TRUE(is_unicode_space(c)) << std::hex << static_cast<uint32_t>(c);
  // Mostly the direct neighbours of the accepted values, such as 0x08 before 0x09 and 0x200B after
  // 0x200A, to catch ranges that are one too wide.
  const char32_t others[] = {0x00, 0x08, 0x0E, 0x1F, 'a', 0x7F, 0x84, 0x180E, 0x1FFF, 0x200B,
                             0x2027, 0x2060, 0xFEFF, 0x3001};
  for (char32_t c : others) EXPECT_FALSE(is_unicode_space(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(Utf8, Trim) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n", ""},
      {"\xE3\x80\x80 key\xC2\xA0\n", "key"},
      {"a b", "a b"},
      {"\xE2\x80\x8B" "x\xE2\x80\x8B", "\xE2\x80\x8B" "x\xE2\x80\x8B"},  // U+200B is not white space
      {" \xFF ", "\xFF"},                                                // other bytes stay as they are
      {"\xC2\x85x\xE2\x80\xA9", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.in), c.out) << testing::PrintToString(c.in);
}
