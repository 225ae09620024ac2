// The question the command bridge asks before any command runs: may this page call
// this command? Commands named "plugin:<group>|<command>" are the shell's own.
#pragma once
#include <string>
#include <string_view>

namespace bv {

struct CommandCaller {
  std::string_view window;  // label of the window that holds the page
  bool local = true;        // the page was served by the application itself
};

class PermissionCheck {
 public:
  virtual ~PermissionCheck() = default;
  virtual bool allows(std::string_view command, const CommandCaller& caller) const = 0;
};

// The refusal every page sees for a command it may not call.
inline std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace bv
