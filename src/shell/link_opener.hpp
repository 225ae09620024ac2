// Opening an address with the desktop's default handler for its scheme, and starting a
// desktop application from its entry file or a program with its arguments.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace bv {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual ShellResult open(std::string_view url) = 0;
  // Starts the application an XDG .desktop file describes.
  virtual ShellResult launch_desktop_entry(const std::filesystem::path& entry) = 0;
  // Starts `program` with `args` as a desktop application, not waiting for it.
  virtual ShellResult launch_program(const std::filesystem::path& program,
                                     const std::vector<std::string>& args) = 0;
};

}  // namespace bv
