// Opening an address with the desktop's default handler for its scheme.
#pragma once
#include <string_view>

#include "shell/result.hpp"

namespace bv {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual ShellResult open(std::string_view url) = 0;
};

}  // namespace bv
