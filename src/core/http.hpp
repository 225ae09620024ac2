// HTTP client on libcurl: one request at a time with a time-out for the whole
// exchange, failures sorted into time-out / connect / other so callers can word them.
#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async.hpp"

namespace bv {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  HttpHeaders headers{};
  std::string body{};
  std::chrono::milliseconds timeout{10000};
  // Off only for loopback peers with self-made certificates.
  bool verify_tls = true;
  bool follow_redirects = true;
  // Certificates to trust instead of the system's; empty for the system's.
  std::string ca_file{};
  // Plain http refused, for the first request and every redirect.
  bool https_only = false;
  // When set, a 2xx body goes here as it arrives instead of into the response;
  // returning false stops the transfer (an "other" failure). Other bodies stay in memory.
  std::function<bool(std::string_view chunk)> body_sink{};
};

struct HttpResponse {
  long status = 0;
  std::string body{};
  HttpHeaders headers{};  // of the final response, in arrival order
};

enum class HttpFailure { start, timeout, connect, other };

struct HttpError {
  HttpFailure kind;
  std::string detail;  // curl's own words, for logs
};

// Blocking; any HTTP status is an answer.
std::expected<HttpResponse, HttpError> http_send(const HttpRequest& request);

// Runs http_send on the blocking pool.
Task<std::expected<HttpResponse, HttpError>> http_send_async(HttpRequest request);

// name + ": could not start a request" / ": timed out" / ": could not connect" / ": request failed".
std::string http_error_text(std::string_view name, const HttpError& error);

// application/x-www-form-urlencoded body from ordered pairs.
std::string form_encode(const HttpHeaders& fields);

// First header of that name (ASCII case-insensitive), or nullptr.
const std::string* find_header(const HttpHeaders& headers, std::string_view name);

}  // namespace bv
