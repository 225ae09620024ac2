// Each reader family adds its own installation here.
#include "providers/install.hpp"

#include "providers/account_reads.hpp"
#include "providers/claude_source.hpp"
#include "providers/keyed_install.hpp"

namespace bv {

void install_provider_readers() {
  install_keyed_readers();
  install_claude_source();
  install_account_readers();
}

}  // namespace bv
