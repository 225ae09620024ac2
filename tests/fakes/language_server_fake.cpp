// A stand-in for the editor's language server: listens on 127.0.0.1 on the ports it is
// given and answers the two Connect calls from files, checking the headers and the token.
//   --csrf_token T --hub-port N   only shown in the process list, as the real one does
//   --expect-token T              the token every call must carry (403 otherwise)
//   --listen kind:port,...        https (needs --cert/--key), http, half (answers only
//                                 GetUserStatus), sniff (notes whether a call came as TLS)
//   --answers DIR                 <Method>.body, optional <Method>.status and .location
//   --record FILE                 one line per call: kind port method status
//   --ready FILE                  written once every port listens
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string> options;
std::mutex record_mu;

std::string option(const std::string& name) {
  auto it = options.find(name);
  return it == options.end() ? "" : it->second;
}

std::string slurp(const std::string& path, const std::string& fallback) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fallback;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void record(const std::string& line) {
  std::lock_guard lock(record_mu);
  std::ofstream(option("--record"), std::ios::app) << line << "\n";
}

const std::string kPrefix = "/exa.language_server_pb.LanguageServerService/";

void serve(httplib::Server& server, const std::string& kind, int port) {
  server.Post(R"(/exa\.language_server_pb\.LanguageServerService/(\w+))",
              [kind, port](const httplib::Request& req, httplib::Response& res) {
                const std::string method = req.matches[1];
                const std::string dir = option("--answers");
                int status = 200;
                if (req.get_header_value("Content-Type") != "application/json" ||
                    req.get_header_value("Connect-Protocol-Version") != "1" ||
                    req.get_header_value("X-Codeium-Csrf-Token") != option("--expect-token") ||
                    req.body != "{}") {
                  status = 403;
                } else if (kind == "half" && method != "GetUserStatus") {
                  status = 404;
                } else {
                  status = std::stoi(slurp(dir + "/" + method + ".status", "200"));
                  const std::string location = slurp(dir + "/" + method + ".location", "");
                  if (!location.empty()) res.set_header("Location", location);
                  res.set_content(slurp(dir + "/" + method + ".body", "{}"), "application/json");
                }
                res.status = status;
                record(kind + " " + std::to_string(port) + " " + method + " " + std::to_string(status));
              });
}

// A bare listener that tells a TLS hello from a plain request and answers the latter {}.
void sniff(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) _exit(4);
  std::thread([fd, port] {
    for (;;) {
      int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) continue;
      std::thread([c, port] {
        std::string got;
        char buf[4096];
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0 && static_cast<unsigned char>(buf[0]) == 0x16) {
          record("sniff " + std::to_string(port) + " tls");
        } else if (n > 0) {
          got.assign(buf, static_cast<size_t>(n));
          while (got.find("\r\n\r\n") == std::string::npos || !got.ends_with("{}")) {
            n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
          }
          const auto at = got.find(kPrefix);
          const auto end = got.find(' ', at);
          record("sniff " + std::to_string(port) + " plain " +
                 (at == std::string::npos ? "?" : got.substr(at + kPrefix.size(), end - at - kPrefix.size())));
          const std::string answer =
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
              "Connection: close\r\n\r\n{}";
          (void)!::write(c, answer.data(), answer.size());
        }
        ::close(c);
      }).detach();
    }
  }).detach();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; i += 2) options[argv[i]] = argv[i + 1];
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  std::stringstream list(option("--listen"));
  for (std::string item; std::getline(list, item, ',');) {
    const auto colon = item.find(':');
    const std::string kind = item.substr(0, colon);
    const int port = std::stoi(item.substr(colon + 1));
    if (kind == "sniff") {
      sniff(port);
      continue;
    }
    std::unique_ptr<httplib::Server> server;
    if (kind == "https")
      server = std::make_unique<httplib::SSLServer>(option("--cert").c_str(), option("--key").c_str());
    else
      server = std::make_unique<httplib::Server>();
    serve(*server, kind, port);
    if (!server->bind_to_port("127.0.0.1", port)) return 4;
    servers.push_back(std::move(server));
  }
  for (auto& s : servers) threads.emplace_back([&s] { s->listen_after_bind(); });
  for (auto& s : servers)
    while (!s->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::ofstream(option("--ready")) << "ready\n";
  for (auto& t : threads) t.join();
  for (;;) ::pause();
}
