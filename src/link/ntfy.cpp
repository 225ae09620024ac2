// ntfy's publish-as-JSON form: POST to the base address with topic, title and message.
#include "link/ntfy.hpp"

#include <fmt/format.h>

#include "core/http.hpp"
#include "core/json.hpp"

namespace bv {

// Plain range comparisons keep the test independent of the locale. "build-7" passes; a space, a
// slash or a byte of a multi-byte character fails the whole topic.
bool valid_ntfy_topic(std::string_view topic) {
  if (topic.empty()) return false;
  for (char c : topic) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::expected<void, std::string> ntfy_send(std::string_view base, std::string_view topic,
                                           std::string_view title, std::string_view message,
                                           std::chrono::milliseconds timeout) {
  // Tested before the request is built, so a bad topic costs no network wait.
  if (!valid_ntfy_topic(topic)) return std::unexpected(std::string(kInvalidTopic));
  OrderedJson body;
  body["topic"] = std::string(topic);
  body["title"] = std::string(title);
  body["message"] = std::string(message);
  HttpRequest request;
  request.method = "POST";
  request.url = std::string(base);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = json_compact(body);
  request.timeout = timeout;
  auto response = http_send(request);
  if (!response) {
    std::string text = http_error_text("ntfy", response.error());
    // The detail is optional in the client's error, so the brackets appear only when there is
    // something to put in them.
    if (!response.error().detail.empty()) text += " (" + response.error().detail + ")";
    return std::unexpected(std::move(text));
  }
  // A completed exchange can still be a refusal: 404 becomes "ntfy: HTTP status 404", while a
  // status outside 400 to 599 counts as sent.
  if (response->status >= 400 && response->status <= 599) {
    return std::unexpected(fmt::format("ntfy: HTTP status {}", response->status));
  }
  return {};
}

}  // namespace bv
