// Writes, reads and removes the autostart entry. The program's path is quoted by the
// rules of the entry's Exec key, so a path with blanks, quotes or "%" runs as it is.
#include "shell/gtk/autostart_file.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/files.hpp"
#include "core/paths.hpp"

namespace bv {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// One Exec argument: quoted when it holds a reserved character, "%" doubled, and the
// backslashes of the quoting escaped once more for the key file's string form.
ShellValue<std::string> exec_argument(std::string_view arg) {
  std::string quoted;
  bool needs_quotes = arg.find_first_of(kReserved) != std::string_view::npos;
  if (needs_quotes) quoted += '"';
  for (char c : arg) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return std::unexpected(std::string("login item: the program's path holds a control character"));
    }
    if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  if (needs_quotes) quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string_view trim_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::string file_stem, std::string name,
                                       std::filesystem::path executable)
    : file_stem_(std::move(file_stem)), name_(std::move(name)), executable_(std::move(executable)) {}

std::filesystem::path AutostartLoginItem::entry_path() const {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else if (auto home = home_dir(); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".config";
  } else {
    return {};
  }
  return base / "autostart" / (file_stem_ + ".desktop");
}

ShellValue<std::string> AutostartLoginItem::entry_text(const std::string& name,
                                                       const std::filesystem::path& executable) {
  auto exec = exec_argument(executable.string());
  if (!exec) return std::unexpected(exec.error());
  for (char c : name) {
    if (c == '\n' || c == '\r') return std::unexpected(std::string("login item: the name holds a line break"));
  }
  return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + *exec +
         "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path AutostartLoginItem::running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

ShellValue<bool> AutostartLoginItem::is_enabled() const {
  auto path = entry_path();
  if (path.empty()) return std::unexpected(std::string("login item: no configuration folder"));
  auto text = read_file(path);
  if (!text) return false;
  // An entry switched off by the desktop's own settings does not start the program.
  std::string_view rest = *text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    auto line = trim_line(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  return true;
}

ShellResult AutostartLoginItem::enable() {
  auto path = entry_path();
  if (path.empty()) return std::unexpected(std::string("login item: no configuration folder"));
  if (executable_.empty()) return std::unexpected(std::string("login item: the program's path is unknown"));
  auto text = entry_text(name_, executable_);
  if (!text) return std::unexpected(text.error());
  if (auto made = ensure_dir(path.parent_path()); !made) {
    return std::unexpected("login item: " + made.error());
  }
  if (auto written = write_file_atomic(path, *text); !written) {
    return std::unexpected("login item: " + written.error());
  }
  return {};
}

ShellResult AutostartLoginItem::disable() {
  auto path = entry_path();
  if (path.empty()) return std::unexpected(std::string("login item: no configuration folder"));
  std::error_code ec;
  std::filesystem::remove(path, ec);
  if (ec) return std::unexpected("login item: " + path.string() + ": " + ec.message());
  return {};
}

}  // namespace bv
