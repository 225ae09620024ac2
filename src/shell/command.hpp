// A command request from a page as the dispatcher receives it, and the one-time
// responder that answers it with a JSON value or an error text.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "shell/app.hpp"

namespace bv {

namespace detail {
// The page's pending call; the first answer wins, later ones are dropped.
struct AnswerSlot {
  std::string command;
  std::atomic<bool> done{false};
  std::function<void(bool ok, std::string json_text)> deliver;
  bool answer(bool ok, std::string json_text) {
    if (done.exchange(true)) return false;
    if (deliver) deliver(ok, std::move(json_text));
    return true;
  }
};
}  // namespace detail

// Answers one call once, from any thread. A responder dropped without an answer
// rejects the call, so a page never waits forever.
class Responder {
 public:
  Responder() = default;
  explicit Responder(std::shared_ptr<detail::AnswerSlot> slot) : slot_(std::move(slot)) {}
  Responder(Responder&& other) noexcept = default;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const Json& value);
  // An answer already written as one complete JSON text.
  void resolve_raw(std::string json_text);
  // The page's call fails with this text.
  void reject(std::string_view error_text);
  bool answered() const { return !slot_ || slot_->done.load(); }

 private:
  void drop_unanswered();
  std::shared_ptr<detail::AnswerSlot> slot_;
};

struct CommandRequest {
  std::string command;
  Json args;           // an object, unless the page sent something else
  std::string window;  // label of the calling window
  AppHandle app;
  Responder responder;
  // The page's message as it came: readers that refuse repeated keys look at it, since
  // `args` keeps only the last of them.
  std::string message{};
};

// Handles every application command (names without the "plugin:" prefix). Returns
// false for a name it does not know, leaving the request unanswered; the bridge then
// answers with its not-found text. It may move the request away to answer later.
using CommandDispatcher = std::function<bool(CommandRequest& request)>;

// The texts the bridge answers with itself.
std::string command_not_found(std::string_view command);

// Compact JSON text of any value; invalid UTF-8 becomes U+FFFD.
std::string json_text(const Json& value);

}  // namespace bv
