// Each reader family adds its own installation here.
#include "providers/install.hpp"

#include "providers/keyed_install.hpp"

namespace bv {

void install_provider_readers() {
  install_keyed_readers();
}

}  // namespace bv
