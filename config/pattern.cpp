// Compiles a pattern into tokens once; matching walks the tokens with one backtrack
// point for the last run seen, which is linear enough for labels and addresses.
#include "config/pattern.hpp"

#include <fmt/format.h>

namespace bv {

std::expected<Pattern, std::string> Pattern::compile(std::string_view text) {
  Pattern p;
  p.text_ = std::string(text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '*') {
      while (i + 1 < text.size() && text[i + 1] == '*') ++i;
      p.tokens_.emplace_back(Kind::any_run);
    } else if (c == '?') {
      p.tokens_.emplace_back(Kind::any_one);
    } else if (c == '\\') {
      if (i + 1 == text.size()) {
        return std::unexpected(fmt::format("pattern \"{}\": dangling escape at the end", text));
      }
      p.tokens_.emplace_back(Kind::literal, text[++i]);
    } else if (c == '[') {
      Token set(Kind::set);
      std::size_t j = i + 1;
      if (j < text.size() && (text[j] == '!' || text[j] == '^')) {
        set.negated = true;
        ++j;
      }
      bool closed = false;
      bool first = true;
      while (j < text.size()) {
        char lo = text[j];
        if (lo == ']' && !first) {
          closed = true;
          break;
        }
        first = false;
        if (lo == '\\' && j + 1 < text.size()) lo = text[++j];
        char hi = lo;
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          hi = text[j + 2];
          if (hi == '\\' && j + 3 < text.size()) {
            hi = text[j + 3];
            ++j;
          }
          j += 2;
          if (static_cast<unsigned char>(hi) < static_cast<unsigned char>(lo)) {
            return std::unexpected(fmt::format("pattern \"{}\": invalid range in a set", text));
          }
        }
        set.ranges.emplace_back(lo, hi);
        ++j;
      }
      if (!closed) return std::unexpected(fmt::format("pattern \"{}\": unclosed set", text));
      p.tokens_.push_back(std::move(set));
      i = j;
    } else {
      p.tokens_.emplace_back(Kind::literal, c);
    }
  }
  return p;
}

bool Pattern::token_matches(const Token& t, char c) const {
  switch (t.kind) {
    case Kind::literal:
      return t.c == c;
    case Kind::any_one:
      return true;
    case Kind::set: {
      auto u = static_cast<unsigned char>(c);
      bool in = false;
      for (auto [lo, hi] : t.ranges) {
        if (u >= static_cast<unsigned char>(lo) && u <= static_cast<unsigned char>(hi)) in = true;
      }
      return in != t.negated;
    }
    case Kind::any_run:
      break;
  }
  return false;
}

bool Pattern::matches(std::string_view s) const {
  std::size_t ti = 0;
  std::size_t si = 0;
  std::size_t star = std::string_view::npos;  // token index after the last run
  std::size_t star_s = 0;                     // subject position that run resumes from
  while (si < s.size()) {
    if (ti < tokens_.size() && tokens_[ti].kind == Kind::any_run) {
      star = ++ti;
      star_s = si;
    } else if (ti < tokens_.size() && token_matches(tokens_[ti], s[si])) {
      ++ti;
      ++si;
    } else if (star != std::string_view::npos) {
      ti = star;
      si = ++star_s;
    } else {
      return false;
    }
  }
  while (ti < tokens_.size() && tokens_[ti].kind == Kind::any_run) ++ti;
  return ti == tokens_.size();
}

}  // namespace bv
