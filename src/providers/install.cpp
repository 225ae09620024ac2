// Each reader family adds its own installation here.
#include "providers/install.hpp"

#include "providers/account_reads.hpp"
#include "providers/background.hpp"
#include "providers/claude_source.hpp"
#include "providers/grok.hpp"
#include "providers/keyed_install.hpp"
#include "providers/kiro.hpp"

namespace bv {

void install_provider_readers() {
  install_keyed_readers();
  install_claude_source();
  install_account_readers();
  install_kiro_reader();
  install_grok_reader();
  install_background_readers();
}

}  // namespace bv
