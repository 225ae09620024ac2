// Planner operations whose behaviour comes later: each answers as if it had nothing to do.
#include "engine/choreo/choreographer.hpp"

namespace zephrane::choreo {

std::optional<std::string> Choreographer::pairReadiness(const std::string&, const std::optional<NameSet>&) const {
    return std::nullopt;
}
bool Choreographer::seatForPair(const std::string&, int, int, int, int) { return false; }

}  // namespace zephrane::choreo
