// A one-shot reply channel between a task posted to the main thread and the command that
// waits for it: at most one value, a sender that may be dropped unsent, and a bounded wait.
#pragma once
#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace bv {

namespace reply_detail {
template <class T>
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;
  bool closed = false;  // the sender is gone
};
}  // namespace reply_detail

// The sending end: send() at most once; dropping it unsent closes the channel.
template <class T>
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<reply_detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    close();
    slot_ = std::move(other.slot_);
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender() { close(); }

  // A value sent after the receiver stopped waiting is simply dropped with the slot.
  void send(T value) {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mu);
      slot_->value = std::move(value);
    }
    close();
  }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mu);
      slot_->closed = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
  }
  std::shared_ptr<reply_detail::Slot<T>> slot_;
};

template <class T>
struct ReplyReceiver {
  std::shared_ptr<reply_detail::Slot<T>> slot;
};

template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> reply_channel() {
  auto slot = std::make_shared<reply_detail::Slot<T>>();
  return {ReplySender<T>(slot), ReplyReceiver<T>{slot}};
}

// The value sent, "timed out" when the deadline passes first, or "disconnected" when the
// sender was dropped without a value.
template <class T>
std::expected<T, std::string> wait_for_reply(ReplyReceiver<T>& receiver,
                                             std::chrono::steady_clock::time_point deadline) {
  auto& slot = *receiver.slot;
  std::unique_lock lock(slot.mu);
  if (!slot.cv.wait_until(lock, deadline, [&] { return slot.closed; })) {
    return std::unexpected(std::string("timed out"));
  }
  if (!slot.value) return std::unexpected(std::string("disconnected"));
  return std::move(*slot.value);
}

}  // namespace bv
