// HTTP client on libcurl. Each thread keeps one easy handle, reset before every
// request, so connections and DNS answers are reused between requests on that thread.
#include "core/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace bv {
namespace {

struct EasyHandle {
  CURL* curl = nullptr;
  EasyHandle() : curl(curl_easy_init()) {}
  ~EasyHandle() {
    if (curl) curl_easy_cleanup(curl);
  }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
};

bool global_init() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

CURL* thread_handle() {
  thread_local EasyHandle handle;
  return handle.curl;
}

struct SlistGuard {
  curl_slist* list = nullptr;
  ~SlistGuard() { curl_slist_free_all(list); }
};

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

struct BodyTarget {
  CURL* curl;
  std::string* body;
  const std::function<bool(std::string_view)>* sink;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* target = static_cast<BodyTarget*>(user);
  std::string_view chunk(data, size * count);
  if (*target->sink) {
    long status = 0;
    curl_easy_getinfo(target->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) return (*target->sink)(chunk) ? chunk.size() : 0;
  }
  target->body->append(chunk);
  return chunk.size();
}

// Every status line starts a new header block (redirects, 100 Continue); only the
// last block belongs to the answer the caller sees.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* headers = static_cast<HttpHeaders*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    headers->clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    headers->emplace_back(std::string(trim_ows(line.substr(0, colon))),
                          std::string(trim_ows(line.substr(colon + 1))));
  }
  return size * count;
}

HttpFailure classify(CURLcode code, long os_errno) {
  if (code == CURLE_OPERATION_TIMEDOUT || os_errno == ETIMEDOUT) return HttpFailure::timeout;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return HttpFailure::connect;
    default:
      return HttpFailure::other;
  }
}

std::unexpected<HttpError> start_failure(std::string detail) {
  return std::unexpected(HttpError{HttpFailure::start, std::move(detail)});
}

}  // namespace

std::expected<HttpResponse, HttpError> http_send(const HttpRequest& request) {
  if (!global_init()) return start_failure("curl_global_init failed");
  CURL* curl = thread_handle();
  if (!curl) return start_failure("curl_easy_init failed");
  curl_easy_reset(curl);

  HttpResponse response;
  SlistGuard header_list;
  char error_buffer[CURL_ERROR_SIZE] = {};

  for (const auto& [name, value] : request.headers) {
    std::string line = value.empty() ? name + ";" : name + ": " + value;
    header_list.list = curl_slist_append(header_list.list, line.c_str());
  }
  // Large bodies would otherwise wait for a 100 Continue that many servers never send.
  header_list.list = curl_slist_append(header_list.list, "Expect:");
  if (!header_list.list) return start_failure("out of memory");

  // A time-out of zero means "none" to curl; the smallest real one is meant instead.
  long timeout_ms = std::max<long>(1, static_cast<long>(request.timeout.count()));

  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer));
  set(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str()));
  const char* protocols = request.https_only ? "https" : "http,https";
  set(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols));
  set(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
  if (!request.ca_file.empty()) {
    set(curl_easy_setopt(curl, CURLOPT_CAINFO, request.ca_file.c_str()));
    set(curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr));
  }
  set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L));
  set(curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L));
  set(curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms));
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, request.verify_tls ? 1L : 0L));
  set(curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, request.verify_tls ? 2L : 0L));
  set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, header_list.list));
  set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body));
  BodyTarget body_target{curl, &response.body, &request.body_sink};
  set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body_target));
  set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header));
  set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers));

  const std::string& method = request.method;
  if (method == "HEAD") {
    set(curl_easy_setopt(curl, CURLOPT_NOBODY, 1L));
  } else if (method == "POST" || !request.body.empty()) {
    set(curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size())));
    set(curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data()));
  }
  if (method != "GET" && method != "POST" && method != "HEAD") {
    set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str()));
  } else if (method == "GET" && !request.body.empty()) {
    set(curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET"));
  }
  if (!ok) return start_failure("request options refused");

  CURLcode code = curl_easy_perform(curl);
  long os_errno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_errno);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  // The handle stays with the thread; drop pointers into this call's frame.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
  if (code != CURLE_OK) {
    std::string detail = error_buffer[0] ? error_buffer : curl_easy_strerror(code);
    return std::unexpected(HttpError{classify(code, os_errno), std::move(detail)});
  }
  return response;
}

Task<std::expected<HttpResponse, HttpError>> http_send_async(HttpRequest request) {
  // The job borrows the request from this frame: g++ 12 destroys a by-value job
  // twice on its way through run_blocking, so the job must own nothing.
  const HttpRequest* borrowed = &request;
  co_return co_await run_blocking([borrowed] { return http_send(*borrowed); });
}

std::string http_error_text(std::string_view name, const HttpError& error) {
  static constexpr std::string_view kSuffix[] = {
      ": could not start a request", ": timed out", ": could not connect", ": request failed"};
  std::string text(name);
  text += kSuffix[static_cast<size_t>(error.kind)];
  return text;
}

std::string form_encode(const HttpHeaders& fields) {
  auto escape = [](const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '.' || c == '_' || c == '*') {
        out += char(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        static constexpr char kHex[] = "0123456789ABCDEF";
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  };
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += escape(name);
    body += '=';
    body += escape(value);
  }
  return body;
}

const std::string* find_header(const HttpHeaders& headers, std::string_view name) {
  for (const auto& [key, value] : headers)
    if (ascii_iequal(key, name)) return &value;
  return nullptr;
}

}  // namespace bv
