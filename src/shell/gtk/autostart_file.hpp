// The login item as an XDG autostart entry: a .desktop file in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) that starts the program.
#pragma once
#include <filesystem>
#include <string>

#include "shell/login_item.hpp"

namespace bv {

class AutostartLoginItem final : public LoginItem {
 public:
  // `file_stem` names the entry (the application identifier); `name` is shown to
  // the user; `executable` is what the entry runs, with no arguments.
  AutostartLoginItem(std::string file_stem, std::string name, std::filesystem::path executable);

  ShellValue<bool> is_enabled() const override;
  ShellResult enable() override;
  ShellResult disable() override;

  // Where the entry lives, resolved from the environment at each call; empty when
  // neither XDG_CONFIG_HOME nor HOME gives a folder.
  std::filesystem::path entry_path() const;
  // The entry's text for the executable; fails for a path the format cannot carry.
  static ShellValue<std::string> entry_text(const std::string& name,
                                            const std::filesystem::path& executable);
  // The running program's own path.
  static std::filesystem::path running_executable();

 private:
  std::string file_stem_;
  std::string name_;
  std::filesystem::path executable_;
};

}  // namespace bv
