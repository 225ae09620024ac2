// Plugs the key-based, Manus, JetBrains and Copilot readers into the refresh cycle: the
// answer readers and queries of the keyed table, their gauge conversions, the source
// readers of their rows and the probe of a stored GitHub sign-in.
#pragma once

namespace bv {

void install_keyed_readers();

}  // namespace bv
