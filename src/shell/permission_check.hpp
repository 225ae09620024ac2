// The questions the command bridge asks before a page's command runs: may this page
// call this command, and may the link opener open this address for it? Commands
// named "plugin:<group>|<command>" are the shell's own.
#pragma once
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace bv {

struct CommandCaller {
  std::string_view window;  // label of the window that holds the page
  bool local = true;        // the page was served by the application itself
};

// The link opener's refusal of an address outside its allowed ones.
inline std::string open_url_refusal(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

class PermissionCheck {
 public:
  virtual ~PermissionCheck() = default;
  virtual bool allows(std::string_view command, const CommandCaller& caller) const = 0;
  // A check that names no allowed addresses opens none.
  virtual ShellResult check_open_url(std::string_view url) const {
    return std::unexpected(open_url_refusal(url));
  }
};

// The refusal every page sees for a command it may not call.
inline std::string acl_refusal(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace bv
