// Plugs every provider reader into the refresh cycle: source readers, background
// readers, the Claude steps, the account pass and the probes the cycle asks.
// Start-up calls it once, before the shell runs.
#pragma once

namespace bv {

void install_provider_readers();

}  // namespace bv
