// One variable set on top of a tool child's environment: how an extra account's tool is
// pointed at the account's own folder.
#pragma once
#include <string>
#include <utility>

namespace bv {

using EnvPair = std::pair<std::string, std::string>;

}  // namespace bv
