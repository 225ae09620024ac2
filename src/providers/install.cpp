// Each reader family adds its own installation here.
#include "providers/install.hpp"

namespace bv {

void install_provider_readers() {}

}  // namespace bv
