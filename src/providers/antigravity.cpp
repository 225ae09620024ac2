// The language server is found through /bin/ps and its daemon files; its ports through
// lsof or, where lsof is missing, /proc. The CSRF token only ever goes to 127.0.0.1, with
// redirects refused.
#include "providers/antigravity.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <tuple>
#include <utility>

#include "core/detect.hpp"
#include "core/files.hpp"
#include "core/http.hpp"
#include "core/paths.hpp"
#include "core/process.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace bv {
namespace fs = std::filesystem;
namespace {

using std::chrono::milliseconds;

const Regex& line_pattern() {
  static const Regex r(R"re(^\s*\d+\s+(?:"([^"]+)"|(\S+)))re");
  return r;
}
const Regex& pid_pattern() {
  static const Regex r(R"(^\s*(\d+)\s)");
  return r;
}
const Regex& token_pattern() {
  static const Regex r(R"(--csrf_token[=\s]+([a-fA-F0-9-]+))");
  return r;
}
const Regex& hub_port_pattern() {
  static const Regex r(R"(--hub-port[=\s]+(\d+))");
  return r;
}
const Regex& file_token_pattern() {
  static const Regex r(R"(^[A-Za-z0-9-]{8,200}$)");
  return r;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    at = end + 1;
  }
  return out;
}

// Split at Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  Utf8Decoder decoder(text);
  size_t start = std::string_view::npos;
  while (auto step = decoder.next()) {
    const bool space = step->valid && is_unicode_space(step->cp);
    if (space && start != std::string_view::npos) {
      out.push_back(text.substr(start, step->offset - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = step->offset;
    }
  }
  if (start != std::string_view::npos) out.push_back(text.substr(start));
  return out;
}

std::optional<std::uint16_t> port_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  std::uint16_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> whole_number(const Json* value) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  if (value->is_number_unsigned()) return value->get<std::uint64_t>();
  const std::int64_t v = value->get<std::int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

const Json* find_member(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::vector<fs::path> sorted_entries(const fs::path& folder, bool (*keep)(const fs::directory_entry&)) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (keep(*it)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool is_subfolder(const fs::directory_entry& entry) {
  std::error_code ec;
  return fs::is_directory(entry.path(), ec) && !ec;
}

bool is_hub_file(const fs::directory_entry& entry) {
  const std::string name = entry.path().filename().string();
  return is_valid_utf8(name) && name.size() > 4 && name.starts_with("hub_") && name.ends_with(".json");
}

std::optional<LanguageServerCandidate> daemon_candidate(const fs::path& file) {
  const auto text = read_file(file);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  const auto value = parse_json(*text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto pid = whole_number(find_member(*value, "pid"));
  const Json* token = find_member(*value, "csrfToken");
  if (!pid || token == nullptr || !token->is_string()) return std::nullopt;
  LanguageServerCandidate c{std::to_string(*pid), token->get<std::string>(), std::nullopt};
  const Json* port = find_member(*value, "httpsPort");
  if (port == nullptr) port = find_member(*value, "httpPort");
  if (auto p = whole_number(port); p && *p >= 1 && *p <= 65535) c.port = static_cast<std::uint16_t>(*p);
  return c;
}

std::optional<std::string> first_existing(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) {
    std::error_code ec;
    if (fs::exists(p, ec)) return p;
  }
  return std::nullopt;
}

// Both calls of one attempt at once; the reading when both give JSON and the status is
// an object or null (another kind of JSON could not carry the summary).
Task<std::optional<Json>> attempt(std::string scheme, std::uint16_t port, std::string token,
                                  milliseconds timeout) {
  using namespace asio::experimental::awaitable_operators;
  Task<std::expected<Json, std::string>> status =
      language_server_call(scheme, port, token, "GetUserStatus", timeout);
  Task<std::expected<Json, std::string>> quota =
      language_server_call(scheme, port, token, "RetrieveUserQuotaSummary", timeout);
  auto [user, summary] = co_await (std::move(status) && std::move(quota));
  if (!user || !summary) co_return std::nullopt;
  Json reading = std::move(*user);
  if (reading.is_null()) reading = Json::object();
  if (!reading.is_object()) co_return std::nullopt;
  const Json* response = summary->is_object() ? find_member(*summary, "response") : nullptr;
  reading["quotaSummary"] = response ? *response : Json(nullptr);
  co_return reading;
}

}  // namespace

Task<std::expected<std::string, std::string>> run_with_timeout(std::string program,
                                                               std::vector<std::string> args) {
  auto spawned = Command(program)
                     .args(args)
                     .stdin_mode(Stdio::null)
                     .stdout_mode(Stdio::pipe)
                     .stderr_mode(Stdio::null)
                     .spawn();
  if (!spawned) co_return std::unexpected(program + ": " + spawned.error());
  Child child = std::move(*spawned);  // killed when this frame goes
  const SteadyTime deadline =
      std::chrono::steady_clock::now() + milliseconds(program == "powershell" ? 15000 : 5000);
  auto out = child.take_stdout();
  std::string bytes;
  for (;;) {
    auto r = co_await out->read_some(bytes, 65536, deadline);
    if (r.status == ChildPipe::Status::data) continue;
    if (r.status == ChildPipe::Status::timeout) co_return std::unexpected(program + " timed out");
    if (r.status == ChildPipe::Status::error) co_return std::unexpected(program + ": " + r.error);
    break;
  }
  Child::Wait waited = co_await child.wait(deadline);
  if (waited.status == Child::WaitStatus::timeout) co_return std::unexpected(program + " timed out");
  if (waited.status == Child::WaitStatus::error) co_return std::unexpected(program + ": " + waited.error);
  co_return utf8_lossy(bytes);
}

bool is_language_server_line(std::string_view line) {
  auto m = line_pattern().find(line);
  if (!m) return false;
  std::string_view exe = m->matched(1) ? (*m)[1] : m->matched(2) ? (*m)[2] : std::string_view();
  if (auto slash = exe.find_last_of("/\\"); slash != std::string_view::npos) exe.remove_prefix(slash + 1);
  while (exe.ends_with(".exe")) exe.remove_suffix(4);
  return exe == "agy" || (exe.size() >= 15 && exe.starts_with("language_server"));
}

std::optional<LanguageServerCandidate> parse_ps_candidate(std::string_view line) {
  auto pid = pid_pattern().find(line);
  if (!pid) return std::nullopt;
  auto token = token_pattern().find(line);
  if (!token) return std::nullopt;
  LanguageServerCandidate c{std::string((*pid)[1]), std::string((*token)[1]), std::nullopt};
  if (auto hint = hub_port_pattern().find(line)) c.port = port_number((*hint)[1]);
  return c;
}

std::vector<LanguageServerCandidate> daemon_candidates(const fs::path& home,
                                                       const std::vector<std::string>& server_pids) {
  std::vector<LanguageServerCandidate> found;
  for (const fs::path& folder : sorted_entries(home / ".gemini", is_subfolder))
    for (const fs::path& file : sorted_entries(folder / "daemon", is_hub_file)) {
      auto c = daemon_candidate(file);
      if (!c || !file_token_pattern().search(c->csrf_token)) continue;
      if (std::find(server_pids.begin(), server_pids.end(), c->pid) == server_pids.end()) continue;
      if (std::any_of(found.begin(), found.end(), [&](const auto& d) { return d.pid == c->pid; }))
        continue;
      found.push_back(std::move(*c));
    }
  return found;
}

std::vector<std::uint16_t> lsof_ports(std::string_view output, std::string_view pid) {
  std::vector<std::uint16_t> ports;
  for (const std::string& line : lines_of(output)) {
    const auto w = words(line);
    if (w.size() < 10 || w[1] != pid || w.back() != "(LISTEN)") continue;
    std::string_view name = w[w.size() - 2];
    if (auto colon = name.rfind(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
    const auto port = port_number(name);
    if (port && std::find(ports.begin(), ports.end(), *port) == ports.end()) ports.push_back(*port);
  }
  return ports;
}

std::vector<std::uint16_t> proc_ports(const fs::path& proc, std::string_view pid) {
  // inode -> port of every listening TCP socket.
  std::map<std::string, std::uint16_t, std::less<>> listening;
  for (const char* table : {"tcp", "tcp6"}) {
    const auto text = read_file(proc / "net" / table);
    if (!text) continue;
    for (const std::string& row : lines_of(*text)) {
      const auto w = words(row);
      if (w.size() < 10 || w[3] != "0A") continue;
      const std::string_view local = w[1];
      const auto colon = local.rfind(':');
      if (colon == std::string_view::npos) continue;
      unsigned port = 0;
      const std::string_view hex = local.substr(colon + 1);
      const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), port, 16);
      if (ec != std::errc() || end != hex.data() + hex.size() || port > 65535) continue;
      listening.emplace(std::string(w[9]), static_cast<std::uint16_t>(port));
    }
  }
  std::vector<std::pair<unsigned long, fs::path>> fds;
  std::error_code ec;
  fs::directory_iterator it(proc / std::string(pid) / "fd", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    unsigned long n = 0;
    const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), n);
    if (err == std::errc() && end == name.data() + name.size()) fds.emplace_back(n, it->path());
  }
  std::sort(fds.begin(), fds.end());
  std::vector<std::uint16_t> ports;
  for (const auto& [n, link] : fds) {
    std::error_code lec;
    const std::string target = fs::read_symlink(link, lec).string();
    if (lec || !target.starts_with("socket:[") || !target.ends_with(']')) continue;
    auto found = listening.find(std::string_view(target).substr(8, target.size() - 9));
    if (found != listening.end() &&
        std::find(ports.begin(), ports.end(), found->second) == ports.end())
      ports.push_back(found->second);
  }
  return ports;
}

Task<std::expected<Json, std::string>> language_server_call(std::string scheme, std::uint16_t port,
                                                           std::string csrf_token,
                                                           std::string method,
                                                           milliseconds timeout) {
  HttpRequest request;
  request.method = "POST";
  request.url = scheme + "://127.0.0.1:" + std::to_string(port) +
                "/exa.language_server_pb.LanguageServerService/" + method;
  request.headers = {{"Content-Type", "application/json"},
                     {"Connect-Protocol-Version", "1"},
                     {"X-Codeium-Csrf-Token", std::move(csrf_token)}};
  request.body = "{}";
  request.timeout = timeout;
  // The server's certificate is its own making; the token must never follow a redirect.
  request.verify_tls = false;
  request.follow_redirects = false;
  auto answer = co_await http_send_async(std::move(request));
  if (!answer) co_return std::unexpected(std::string("connect failed"));
  if (answer->status < 200 || answer->status > 299)
    co_return std::unexpected("HTTP " + std::to_string(answer->status));
  auto body = parse_json(answer->body);
  if (!body) co_return std::unexpected(std::string("invalid JSON"));
  co_return std::move(*body);
}

Task<std::expected<Json, std::string>> read_antigravity(AntigravityConfig config) {
  auto installed = [&config] { return config.installed ? config.installed() : antigravity_installed(); };
  Task<std::expected<std::string, std::string>> ps_run =
      run_with_timeout(config.ps, {"-ax", "-o", "pid=,command="});
  auto listing = co_await std::move(ps_run);
  if (!listing) {
    if (installed()) co_return std::unexpected(listing.error());
    co_return std::unexpected(std::string("Antigravity is not installed"));
  }

  std::vector<LanguageServerCandidate> candidates;
  std::vector<std::string> server_pids;
  for (const std::string& line : lines_of(*listing)) {
    if (!is_language_server_line(line)) continue;
    if (auto c = parse_ps_candidate(line)) candidates.push_back(std::move(*c));
    if (auto w = words(line); !w.empty()) server_pids.emplace_back(w.front());
  }
  const auto home = config.home ? config.home() : home_dir();
  if (home) {
    for (auto& d : daemon_candidates(*home, server_pids))
      if (std::none_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c.pid == d.pid; }))
        candidates.push_back(std::move(d));
  }
  if (candidates.empty())
    co_return std::unexpected(std::string(installed() ? "Antigravity is not running"
                                                      : "Antigravity is not installed"));

  const auto lsof = first_existing(config.lsof);
  for (const LanguageServerCandidate& c : candidates) {
    std::vector<std::uint16_t> ports;
    if (lsof) {
      Task<std::expected<std::string, std::string>> run =
          run_with_timeout(*lsof, {"-a", "-iTCP", "-sTCP:LISTEN", "-n", "-P", "-p", c.pid});
      auto out = co_await std::move(run);
      ports = lsof_ports(out ? *out : std::string(), c.pid);
    } else {
      ports = proc_ports(config.proc, c.pid);
    }
    if (c.port)
      if (auto hint = std::find(ports.begin(), ports.end(), *c.port); hint != ports.end())
        std::rotate(ports.begin(), hint, hint + 1);
    for (std::uint16_t port : ports)
      for (const char* scheme : {"https", "http"}) {
        Task<std::optional<Json>> one = attempt(scheme, port, c.csrf_token, config.request_timeout);
        if (auto reading = co_await std::move(one)) co_return std::move(*reading);
      }
  }
  co_return std::unexpected(std::string("could not reach the Antigravity server"));
}

}  // namespace bv
