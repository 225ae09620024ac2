// Semantic versions ("1.0.0", "2.1.3-rc.1+build.5"), parsed strictly: three numbers
// without leading zeros, optional pre-release and build parts.
#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace bv {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without the "-"; empty when none
  std::string build;  // without the "+"; empty when none
  bool operator==(const SemVer&) const = default;
};

std::expected<SemVer, std::string> parse_semver(std::string_view text);

// Precedence: numbers first, then a version with a pre-release below the same one
// without; pre-release identifiers compare numerically when both are numbers, else as
// ASCII, numbers below words, a shorter list below a longer one it starts. Build
// metadata plays no part.
std::strong_ordering semver_compare(const SemVer& a, const SemVer& b);

}  // namespace bv
