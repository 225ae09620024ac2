// A script directive overrides default-src for scripts, so it repeats 'self': the
// pages' script files must still load beside the hashed inline scripts.
#include "config/content_policy.hpp"

namespace bv {

std::string complete_policy(std::string_view policy, std::span<const std::string_view> hashes) {
  std::string out(policy);
  if (hashes.empty()) return out;
  out += "; script-src 'self'";
  for (std::string_view hash : hashes) {
    out += ' ';
    out += hash;
  }
  return out;
}

}  // namespace bv
