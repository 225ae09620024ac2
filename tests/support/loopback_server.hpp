// A real HTTP server on 127.0.0.1 for tests that stand in for outside services. Routes
// go on server() before start(); the server runs on its own thread until destroyed.
#pragma once
#include <httplib.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace bv::testing {

class LoopbackServer {
 public:
  LoopbackServer() {
    // One request per connection, so stopping never waits out an idle keep-alive.
    server_.set_keep_alive_max_count(1);
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() { stop(); }

  httplib::Server& server() { return server_; }

  // Binds a free port and serves; returns once the server takes connections.
  int start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return port_;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
  }
  void stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(std::string_view path) const { return base() + std::string(path); }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

}  // namespace bv::testing
