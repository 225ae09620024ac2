// The application's identity: name, version and identifier, fixed at build time.
#pragma once
#include <string_view>

namespace bv {
std::string_view app_version();
inline constexpr std::string_view kAppName = "Brimvane Zorovoz";
inline constexpr std::string_view kAppIdentifier = "app.brimvane.brimvane.zorovoz";
}  // namespace bv
