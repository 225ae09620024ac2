// The fake language server for a test: a certificate made with openssl, answer files,
// free ports on 127.0.0.1, and started fakes that are killed when the test ends.
#pragma once
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "core/json.hpp"
#include "core/process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv::testing {

inline constexpr const char* kToken = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// Ports that were free a moment ago: all bound at once, then released.
inline std::vector<int> free_ports(int n) {
  std::vector<int> fds, ports;
  for (int i = 0; i < n; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    fds.push_back(fd);
    ports.push_back(ntohs(addr.sin_port));
  }
  for (int fd : fds) ::close(fd);
  return ports;
}

class LanguageServers {
 public:
  LanguageServers() : dir_("language-server") {
    std::filesystem::create_directories(answers());
    auto made = Command("openssl")
                    .args({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
                           "-days", "2", "-keyout", (dir_.path() / "key.pem").string(), "-out",
                           (dir_.path() / "cert.pem").string()})
                    .stdin_mode(Stdio::null)
                    .stdout_mode(Stdio::null)
                    .stderr_mode(Stdio::null)
                    .spawn();
    if (made) made->wait_blocking();
  }

  std::filesystem::path answers() const { return dir_.path() / "answers"; }
  std::filesystem::path home() const { return dir_.path() / "home"; }
  // An answer file: <method>.body, .status or .location.
  void answer(const std::string& file, std::string_view text) const {
    (void)write_file_atomic(answers() / file, text);
  }

  // Starts a fake with the given listeners ("kind:port,...") and process-list arguments;
  // gives its pid once every port listens, or -1.
  pid_t start(const std::string& listen, std::vector<std::string> shown,
              const std::string& expect = kToken) {
    const auto ready = dir_.path() / ("ready-" + std::to_string(fakes_.size()));
    Command command(BV_LANGUAGE_SERVER_FAKE);
    command.args(shown).args({"--expect-token", expect, "--listen", listen, "--cert",
                              (dir_.path() / "cert.pem").string(), "--key",
                              (dir_.path() / "key.pem").string(), "--answers", answers().string(),
                              "--record", record_path().string(), "--ready", ready.string()});
    command.stdin_mode(Stdio::null).stdout_mode(Stdio::null).stderr_mode(Stdio::null);
    auto child = command.spawn();
    if (!child) return -1;
    const pid_t pid = child->pid();
    fakes_.push_back(std::move(*child));
    if (!eventually([&] { return std::filesystem::exists(ready); }, std::chrono::seconds(20))) return -1;
    return pid;
  }

  // The calls the fakes saw, in order.
  std::vector<std::string> record() const {
    std::vector<std::string> lines;
    const std::string text = read_file(record_path()).value_or("");
    for (size_t at = 0; at < text.size();) {
      const size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }
  void clear_record() const { std::filesystem::remove(record_path()); }

 private:
  std::filesystem::path record_path() const { return dir_.path() / "record"; }

  TempDir dir_;
  std::vector<Child> fakes_;  // killed when dropped
};

}  // namespace bv::testing
