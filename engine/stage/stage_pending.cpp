// Stage steps whose real bodies land with the rest of the layout; until
// then each does nothing.
#include "engine/stage/stage.hpp"

namespace zephrane {

void Stage::updateClipLayers() {}

}  // namespace zephrane
