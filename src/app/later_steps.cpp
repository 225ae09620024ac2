// Which later services start-up calls. Nothing is plugged in yet: the panel window,
// its placement, the status item's place and click, the notification delegate, the
// auto-start scheduler and the refresh cycle each arrive with their own work.
#include "app/later_steps.hpp"

namespace bv {

LaterSteps wired_later_steps() { return LaterSteps{}; }

}  // namespace bv
