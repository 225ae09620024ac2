// The stage's view of the pair player, with the answers of a stage that has none.
#include "engine/stage/stage.hpp"

namespace zephrane {

using Phase = choreo::PairPlayer::Phase;

// A stage without a pair player counts as idle, so clickTest and hoverTarget work there
// unhindered.
bool Stage::pairIdle() const { return !pair || pair->phase == Phase::idle; }

bool Stage::pairShowing() const { return pair && (pair->phase == Phase::playing || pair->phase == Phase::ending); }

// An empty answer means there is no player to ask, which differs from a player that answers false.
std::optional<bool> Stage::pairHandle(const std::string& intent, const std::string& cat) {
    if (!pair) return std::nullopt;
    return pair->handle(intent, cat);
}

bool Stage::pairPlay(const std::string& clip, const std::string& cat) { return pair && pair->playPairClip(clip, cat); }

void Stage::pairRelayout() {
    if (pair) pair->relayout();
}

void Stage::pairFinish(const std::string& why) {
    if (pair) pair->finish(why);
}

nlohmann::json Stage::pairStats() const { return pair ? pair->stats() : nlohmann::json::object(); }

// Room above and below taken from the pair's own sheet. Empty without a player, so callers can
// tell that from a room of zero.
std::optional<std::pair<double, double>> Stage::pairRoom() const {
    if (!pair) return std::nullopt;
    const StageRoom room = pair->cat->sheet().stageRoom();
    return std::pair{room.above, room.below};
}

}  // namespace zephrane
