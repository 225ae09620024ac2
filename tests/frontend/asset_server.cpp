// Serves the built asset table on 127.0.0.1 for the browser tests, the way the
// desktop shell's scheme does: "/" is the panel page, other paths exactly, each
// with its media type and policy. Prints the port, serves until stdin closes.
#include <cstdio>
#include <iostream>
#include <string>

#include "config/embedded_assets.hpp"
#include "tests/support/loopback_server.hpp"

int main() {
  bv::testing::LoopbackServer server;
  server.server().Get(R"(/.*)", [](const httplib::Request& request, httplib::Response& response) {
    std::string path = request.path;
    if (path.empty() || path == "/") path = "/index.html";
    auto asset = bv::kEmbeddedAssets.lookup(path);
    if (!asset) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    std::string policy = bv::kEmbeddedAssets.csp(path);
    if (!policy.empty()) response.set_header("Content-Security-Policy", policy);
    response.set_header("Cache-Control", "no-store");
    response.set_content(std::move(asset->bytes), asset->mime_type);
  });
  int port = server.start();
  if (port <= 0) {
    std::cerr << "asset server: no free port\n";
    return 1;
  }
  std::cout << port << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}
