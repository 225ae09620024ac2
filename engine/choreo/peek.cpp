// Where a peeking bird sits (at the perch's end with only a share of its body inside), and
// showing or hiding the bird at once.
#include "engine/choreo/choreographer.hpp"

#include "engine/core/layer_renderer.hpp"
#include "engine/platform/transaction.hpp"

namespace zephrane::choreo {

std::optional<double> Choreographer::sitHomeX() const {
    const auto down = sitDownClip();
    if (!down) return std::nullopt;
    const auto r = cat->ranges(*down, down->frames - 1, 0, layoutFacing);
    if (!r || !r->body) return std::nullopt;
    const double lo = r->body->lower, hi = r->body->upper;
    const double f = (hi - lo) * settings().peekShare;
    if (home < 0.5) return panelLeft + f - hi;
    return panelLeft + panelWidth - f - lo;
}


void Choreographer::setOpacity(double opacity) {
    const auto renderer = std::dynamic_pointer_cast<LayerRenderer>(cat->renderer());
    if (!renderer) return;
    // At once: leaving and coming back must not fade.
    platform::TransactionScope now(true);
    renderer->layer()->setOpacity(static_cast<float>(opacity));
}

}  // namespace zephrane::choreo
