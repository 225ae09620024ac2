// Shell-style wildcard patterns for window labels and link addresses: "*" and "**"
// match any run of characters, "?" one character, "[a-z]" / "[!a-z]" one of a set,
// and "\" takes the next character literally. Matching is exact and case-sensitive.
#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

class Pattern {
 public:
  static std::expected<Pattern, std::string> compile(std::string_view text);

  bool matches(std::string_view subject) const;
  const std::string& text() const { return text_; }

 private:
  enum class Kind { literal, any_one, any_run, set };
  struct Token {
    explicit Token(Kind k, char ch = 0) : kind(k), c(ch) {}
    Kind kind;
    char c = 0;                                // literal
    bool negated = false;                      // set
    std::vector<std::pair<char, char>> ranges; // set
  };
  bool token_matches(const Token& t, char c) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace bv
