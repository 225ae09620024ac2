// Planner operations whose behaviour comes later: each answers as if it had nothing to do.
#include "engine/choreo/choreographer.hpp"

namespace zephrane::choreo {

bool Choreographer::handle(const std::string&) { return false; }
std::optional<double> Choreographer::sitHomeX() const { return std::nullopt; }
void Choreographer::setOpacity(double) {}
bool Choreographer::startExit(double, double) { return false; }
int Choreographer::queueExitClip(double, double) { return 0; }
std::vector<Choreographer::WalkPlan> Choreographer::planExit(long long, double, double) const { return {}; }
void Choreographer::finishExit() {}
void Choreographer::reenter() {}
std::vector<Choreographer::WalkPlan> Choreographer::planEntry() const { return {}; }
void Choreographer::scheduleReturn(double) {}
void Choreographer::enterRoom() {}
void Choreographer::appearAtHome() {}
void Choreographer::chooseAction() {}
void Choreographer::rehome(bool, bool) {}
std::optional<Choreographer::Sim> Choreographer::restingLoopFit() const { return std::nullopt; }
std::optional<double> Choreographer::fitShiftAtHome(const Clips&) const { return std::nullopt; }
void Choreographer::resumeAfterPairBreak(bool, bool) {}
void Choreographer::settle() {}
void Choreographer::sleepSitting() {}
void Choreographer::wakeFromSeatedSleep() {}
void Choreographer::standIdle() {}
Clips Choreographer::sitDownSequence(const Clips& after) { return after; }
void Choreographer::queueNextPlanStep() {}
void Choreographer::actNow() {}
std::optional<Clips> Choreographer::actionRoute(const std::string&) const { return std::nullopt; }
bool Choreographer::inSitDoze() const { return false; }
int Choreographer::quietStartFrame(const ClipInfo&) const { return 0; }
void Choreographer::clipSwitched(const SwitchRecord&) {}
void Choreographer::clipEnded(const std::string&) {}
void Choreographer::reached(const std::string&) {}
void Choreographer::reachedSoon(const std::string&) {}
void Choreographer::stepped(const std::string&, const std::string&, const SwitchRecord&) {}
bool Choreographer::startSidestep(double, double) { return false; }
std::optional<std::string> Choreographer::pairReadiness(const std::string&, const std::optional<NameSet>&) const {
    return std::nullopt;
}
bool Choreographer::seatForPair(const std::string&, int, int, int, int) { return false; }
Event Choreographer::report() const { return Event::object(); }
Event Choreographer::curlReport() const { return Event::object(); }

}  // namespace zephrane::choreo
