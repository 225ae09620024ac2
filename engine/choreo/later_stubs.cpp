// Planner operations whose behaviour comes later: each answers as if it had nothing to do.
#include "engine/choreo/choreographer.hpp"

namespace zephrane::choreo {

bool Choreographer::handle(const std::string&) { return false; }
bool Choreographer::startExit(double, double) { return false; }
int Choreographer::queueExitClip(double, double) { return 0; }
std::vector<Choreographer::WalkPlan> Choreographer::planExit(long long, double, double) const { return {}; }
void Choreographer::finishExit() {}
void Choreographer::reenter() {}
std::vector<Choreographer::WalkPlan> Choreographer::planEntry() const { return {}; }
void Choreographer::scheduleReturn(double) {}
void Choreographer::chooseAction() {}
void Choreographer::rehome(bool, bool) {}
std::optional<Choreographer::Sim> Choreographer::restingLoopFit() const { return std::nullopt; }
std::optional<double> Choreographer::fitShiftAtHome(const Clips&) const { return std::nullopt; }
void Choreographer::resumeAfterPairBreak(bool, bool) {}

}  // namespace zephrane::choreo
