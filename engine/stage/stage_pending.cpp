// Stage steps whose real bodies come with the measuring, home placement, entering and pair
// work: each answers as if it had nothing to do. Whoever lands a real body deletes its line.
#include "engine/stage/stage.hpp"

namespace zephrane {

void Stage::applyScale(double) {}
void Stage::layoutHomes() {}
void Stage::applyWantedPerches() {}
void Stage::enterIfReady() {}
void Stage::startStillRefresh() {}
std::optional<double> Stage::sitHeight(const choreo::Choreographer&) const { return std::nullopt; }
std::optional<double> Stage::sitWidth(const choreo::Choreographer&) const { return std::nullopt; }

// No pair player can be made yet, so `pair` stays empty and these are its absent answers.
bool Stage::pairIdle() const { return true; }
bool Stage::pairShowing() const { return false; }
std::optional<bool> Stage::pairHandle(const std::string&, const std::string&) { return std::nullopt; }
bool Stage::pairPlay(const std::string&, const std::string&) { return false; }
void Stage::pairRelayout() {}
void Stage::pairFinish(const std::string&) {}
nlohmann::json Stage::pairStats() const { return nlohmann::json::object(); }
std::optional<std::pair<double, double>> Stage::pairRoom() const { return std::nullopt; }

}  // namespace zephrane
