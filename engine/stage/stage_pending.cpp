// Stage steps whose real bodies land with the rest of the layout and the pair scenes; until
// then each does nothing.
#include "engine/stage/stage.hpp"

namespace zephrane {

void Stage::updateClipLayers() {}
void Stage::makePairPlayer(const std::vector<std::filesystem::path>&) {}

}  // namespace zephrane
