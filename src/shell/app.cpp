// The application handle's shared core: services, the bridge and managed state.
#include "shell/app.hpp"

#include "shell/bridge.hpp"
#include "shell/command.hpp"

namespace bv {

// The bridge reads services_.main, not the parameter that has been moved from; this relies on
// services_ being declared before bridge_ in the class.
AppCore::AppCore(ShellServices services)
    : services_(std::move(services)), bridge_(std::make_shared<Bridge>(services_.main)) {}

AppCore::~AppCore() = default;

// emplace leaves an existing entry alone, so a second value for the same type is dropped and the
// answer is false.
bool AppCore::put_state(std::type_index type, std::shared_ptr<void> value) {
  std::lock_guard lock(state_mu_);
  return state_.emplace(type, std::move(value)).second;
}

// Null when nothing is kept for the type; otherwise the caller shares ownership of the value.
std::shared_ptr<void> AppCore::get_state(std::type_index type) const {
  std::lock_guard lock(state_mu_);
  auto it = state_.find(type);
  return it == state_.end() ? nullptr : it->second;
}

// No target means that the bridge considers every attached page, not one label.
void AppHandle::emit(std::string_view event, const Json& payload) const {
  core_->bridge().emit(std::nullopt, std::string(event), json_text(payload));
}

void AppHandle::emit_raw(std::string_view event, std::string payload_json) const {
  core_->bridge().emit(std::nullopt, std::string(event), std::move(payload_json));
}

void AppHandle::emit_to(std::string_view label, std::string_view event, const Json& payload) const {
  core_->bridge().emit(std::string(label), std::string(event), json_text(payload));
}

void AppHandle::emit_to_raw(std::string_view label, std::string_view event,
                            std::string payload_json) const {
  core_->bridge().emit(std::string(label), std::string(event), std::move(payload_json));
}

bool AppHandle::post_main(std::function<void()> work) const {
  return core_->services().main->post(std::move(work));
}

bool AppHandle::is_main_thread() const { return core_->services().main->is_main(); }

// Without an exit service the call does nothing.
void AppHandle::exit(int code) const {
  if (core_->services().exit) core_->services().exit(code);
}

std::string AppHandle::restart() const {
  // An absent service is reported as text, the same way as a restart that failed.
  if (!core_->services().restart) return "restart: this shell cannot restart the program";
  return core_->services().restart();
}

}  // namespace bv
