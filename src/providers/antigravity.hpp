// The Antigravity reader: finds the editor's language server in the process list (and in
// its daemon files), learns its CSRF token and listening ports, and asks it on 127.0.0.1
// for the user's status and quota summary, joined into one reading.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"

namespace bv {

struct LanguageServerCandidate {
  std::string pid;
  std::string csrf_token;
  std::optional<std::uint16_t> port;  // a hint
  bool operator==(const LanguageServerCandidate&) const = default;
};

struct AntigravityConfig {
  std::function<std::optional<std::string>()> home;  // home_dir when empty
  std::function<bool()> installed;                   // antigravity_installed when empty
  std::string ps = "/bin/ps";
  // The first that exists lists a process's ports; with none, /proc does.
  std::vector<std::string> lsof = {"/usr/bin/lsof", "/usr/sbin/lsof"};
  std::filesystem::path proc = "/proc";
  std::chrono::milliseconds request_timeout{2500};
};

// The joined reading, or "Antigravity is not installed", "Antigravity is not running",
// the process list's error, or "could not reach the Antigravity server".
Task<std::expected<Json, std::string>> read_antigravity(AntigravityConfig config = {});

// A child's stdout within 5 s; errors "<program>: <system text>" or "<program> timed out".
Task<std::expected<std::string, std::string>> run_with_timeout(std::string program,
                                                               std::vector<std::string> args);

bool is_language_server_line(std::string_view line);
std::optional<LanguageServerCandidate> parse_ps_candidate(std::string_view line);
// Candidates from <home>/.gemini/*/daemon/hub_*.json whose pid is one of `server_pids`.
std::vector<LanguageServerCandidate> daemon_candidates(const std::filesystem::path& home,
                                                       const std::vector<std::string>& server_pids);
// LISTEN ports of lsof's output lines for `pid`, in output order, each once.
std::vector<std::uint16_t> lsof_ports(std::string_view output, std::string_view pid);
// The same list from /proc: the process's socket descriptors in fd order matched against
// the LISTEN rows of net/tcp and net/tcp6.
std::vector<std::uint16_t> proc_ports(const std::filesystem::path& proc, std::string_view pid);

// One Connect call: the parsed answer, or "connect failed", "HTTP <status>", "invalid JSON".
Task<std::expected<Json, std::string>> language_server_call(std::string scheme, std::uint16_t port,
                                                           std::string csrf_token,
                                                           std::string method,
                                                           std::chrono::milliseconds timeout);

}  // namespace bv
