// Seconds since the user last touched the keyboard or the pointer.
#pragma once

namespace bv {

class IdleClock {
 public:
  virtual ~IdleClock() = default;
  // 0 when the desktop cannot tell.
  virtual double idle_seconds() const = 0;
};

}  // namespace bv
