// The responder's answers and the bridge's own answer texts.
#include "shell/command.hpp"

namespace bv {

std::string json_text(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string command_not_found(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    drop_unanswered();
    slot_ = std::move(other.slot_);
  }
  return *this;
}

Responder::~Responder() { drop_unanswered(); }

void Responder::drop_unanswered() {
  if (slot_ && !slot_->done.load()) {
    slot_->answer(false, json_text(Json("command " + slot_->command + " ended without an answer")));
  }
  slot_.reset();
}

void Responder::resolve(const Json& value) {
  if (slot_) slot_->answer(true, json_text(value));
}

void Responder::resolve_raw(std::string text) {
  if (slot_) slot_->answer(true, std::move(text));
}

void Responder::reject(std::string_view error_text) {
  if (slot_) slot_->answer(false, json_text(Json(std::string(error_text))));
}

}  // namespace bv
