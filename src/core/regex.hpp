// Regular expressions over UTF-8 text with Unicode classes (\d, \s, \w, \b and (?i)
// follow Unicode), compiled once and safe to share between threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

// One match: group 0 is the whole match. Views point into the searched text.
class Match {
 public:
  size_t size() const { return spans_.size(); }  // groups including group 0
  bool matched(size_t group) const;
  // Group text; empty when the group did not take part.
  std::string_view operator[](size_t group) const;
  std::optional<std::string_view> group(size_t group) const;
  std::optional<std::string_view> group(std::string_view name) const;
  size_t start(size_t group = 0) const;  // byte offsets; npos when not matched
  size_t end(size_t group = 0) const;

 private:
  friend class Regex;
  static constexpr size_t kUnset = static_cast<size_t>(-1);
  std::string_view subject_;
  std::vector<std::pair<size_t, size_t>> spans_;
  std::shared_ptr<const void> code_;  // keeps the pattern alive for named lookups
};

class Regex {
 public:
  // An invalid pattern gives a Regex that never matches; see ok() and error().
  explicit Regex(std::string_view pattern);
  static std::expected<Regex, std::string> compile(std::string_view pattern);

  bool ok() const { return code_ != nullptr; }
  const std::string& error() const { return error_; }
  const std::string& pattern() const { return pattern_; }

  bool search(std::string_view text) const;
  std::optional<Match> find(std::string_view text, size_t start = 0) const;
  std::vector<Match> find_all(std::string_view text) const;

  // Every match replaced by the text unchanged ($ has no meaning).
  std::string replace_all(std::string_view text, std::string_view replacement) const;
  std::string replace_all(std::string_view text,
                          const std::function<std::string(const Match&)>& replacer) const;

 private:
  std::string pattern_;
  std::string error_;
  std::shared_ptr<const void> code_;  // pcre2_code_8
};

}  // namespace bv
