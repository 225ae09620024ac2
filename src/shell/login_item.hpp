// Starting the application when the user logs in.
#pragma once
#include "shell/result.hpp"

namespace bv {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual ShellValue<bool> is_enabled() const = 0;
  virtual ShellResult enable() = 0;
  virtual ShellResult disable() = 0;
};

}  // namespace bv
