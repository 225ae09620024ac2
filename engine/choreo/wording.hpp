// Words the planners put into texts a user can read.
#pragma once

#include <string_view>

namespace zephrane::choreo {

// Where the bird's clips live, in refusals such as "no such clip on this computer".
inline constexpr std::string_view kOnThisComputer = "on this computer";

}  // namespace zephrane::choreo
