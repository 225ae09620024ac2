// Desktop notifications with one default action (a click on the notification).
#pragma once
#include <functional>
#include <string>

#include "shell/result.hpp"

namespace bv {

struct Notification {
  std::string title;
  std::string body;
  bool operator==(const Notification&) const = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  virtual ShellResult notify(const Notification& notification) = 0;
  // Runs on the main thread when the user clicks a notification; set once at setup.
  virtual void set_default_action(std::function<void()> action) = 0;
};

}  // namespace bv
