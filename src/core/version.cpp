/*
 * Hands callers the BV_VERSION text through a function, keeping its definition out of the header.
 */
#include "core/version.hpp"

namespace bv {
std::string_view app_version() { return BV_VERSION; }
}  // namespace bv
