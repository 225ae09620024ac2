// Each reader family adds its own installation here.
#include "providers/install.hpp"

#include "providers/account_reads.hpp"
#include "providers/keyed_install.hpp"

namespace bv {

void install_provider_readers() {
  install_keyed_readers();
  install_account_readers();
}

}  // namespace bv
