// One scripted loopback server for the web-API readers: each provider is a host name
// under .localhost (libcurl takes any such name for loopback), every request is recorded
// with its host, path, query and headers, and each host and path answers with a scripted
// status, body, delay or a connection closed before the body.
#pragma once
#include <httplib.h>

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loopback_server.hpp"

namespace bv::testing {

struct Seen {
  std::string method;
  std::string host;  // without ".localhost" and the port
  std::string path;
  std::string query;  // after "?", empty when none
  std::string body;
  httplib::Headers headers;
  std::string header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Reply {
  int status = 200;
  std::string body = "{}";
  std::chrono::milliseconds delay{0};
  bool close = false;  // the connection ends after the headers
  std::vector<std::pair<std::string, std::string>> headers{};
};

class ScriptedServer {
 public:
  ScriptedServer() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_.server().Get(".*", handle);
    server_.server().Post(".*", handle);
    server_.start();
  }
  ~ScriptedServer() { server_.stop(); }

  // Replies are used in order; the last one stays for every later request.
  void on(const std::string& host, const std::string& path, std::vector<Reply> replies) {
    std::lock_guard lock(mu_);
    auto& queue = script_[{host, path}];
    queue.assign(replies.begin(), replies.end());
  }
  void on(const std::string& host, const std::string& path, Reply reply) {
    on(host, path, std::vector<Reply>{std::move(reply)});
  }

  std::string base(const std::string& host) const {
    return "http://" + host + ".localhost:" + std::to_string(server_.port());
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  void forget() {
    std::lock_guard lock(mu_);
    seen_.clear();
  }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    Seen s;
    s.method = req.method;
    s.path = req.path;
    if (auto q = req.target.find('?'); q != std::string::npos) s.query = req.target.substr(q + 1);
    s.body = req.body;
    s.headers = req.headers;
    s.host = req.get_header_value("Host");
    if (auto colon = s.host.rfind(':'); colon != std::string::npos) s.host.resize(colon);
    if (s.host.ends_with(".localhost")) s.host.resize(s.host.size() - 10);
    Reply reply{404, "{}"};
    {
      std::lock_guard lock(mu_);
      seen_.push_back(s);
      auto it = script_.find({s.host, s.path});
      if (it != script_.end() && !it->second.empty()) {
        reply = it->second.front();
        if (it->second.size() > 1) it->second.pop_front();
      }
    }
    if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.close) {
      res.set_content_provider(1000, "application/json",
                               [](size_t, size_t, httplib::DataSink&) { return false; });
      return;
    }
    res.set_content(reply.body, "application/json");
  }

  LoopbackServer server_;
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::deque<Reply>> script_;
  std::vector<Seen> seen_;
};

}  // namespace bv::testing
