// The content security policy every page is served with, and its completion with the
// hashes of inline scripts that may run.
#pragma once
#include <span>
#include <string>
#include <string_view>

namespace bv {

// Four directives. Scripts, media and fonts come only from the application's own
// scheme; connections go to the own origin and the shell's command channel (its
// script messages ride on the pages' own origin, which the third source names).
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "connect-src 'self' ipc: brimvane://localhost; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:";

// The policy with a script directive that keeps the own origin and adds the hashes;
// the policy unchanged when there are none.
std::string complete_policy(std::string_view policy, std::span<const std::string_view> hashes);

}  // namespace bv
