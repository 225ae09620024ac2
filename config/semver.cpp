// The semantic-version grammar: numeric parts fit 64 bits, numeric pre-release
// identifiers have no leading zeros, identifiers are [0-9A-Za-z-] and never empty.
#include "config/semver.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace bv {
namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers; numeric ones without leading zeros when `numeric_strict`.
bool valid_identifiers(std::string_view s, bool numeric_strict) {
  while (true) {
    std::size_t dot = s.find('.');
    std::string_view part = s.substr(0, dot);
    if (part.empty()) return false;
    for (char c : part) {
      if (!is_ident_char(c)) return false;
    }
    if (numeric_strict && is_digits(part) && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

}  // namespace

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  auto fail = [&] {
    return std::unexpected(fmt::format("\"{}\" is not a semantic version", text));
  };
  SemVer v;
  std::string_view rest = text;
  std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (!valid_identifiers(build, false)) return fail();
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return fail();
    v.pre = std::string(pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t dot = rest.find('.');
    bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return fail();
    if (!parse_number(rest.substr(0, dot), *parts[i])) return fail();
    if (!last) rest.remove_prefix(dot + 1);
  }
  return v;
}

std::strong_ordering semver_compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  std::string_view x = a.pre, y = b.pre;
  while (true) {
    if (x.empty() || y.empty()) return !x.empty() <=> !y.empty();
    std::string_view px = x.substr(0, x.find('.'));
    std::string_view py = y.substr(0, y.find('.'));
    x.remove_prefix(std::min(x.size(), px.size() + 1));
    y.remove_prefix(std::min(y.size(), py.size() + 1));
    const bool nx = is_digits(px), ny = is_digits(py);
    std::strong_ordering c = std::strong_ordering::equal;
    if (nx && ny) {
      // Without leading zeros, a longer number is the larger one.
      c = px.size() != py.size() ? px.size() <=> py.size() : px.compare(py) <=> 0;
    } else if (nx != ny) {
      c = nx ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = px.compare(py) <=> 0;
    }
    if (c != 0) return c;
  }
}

}  // namespace bv
