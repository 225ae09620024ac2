// The application's own GitHub sign-in by device code: the stored token, the sign-in flow
// the pages show, and the HTTP pieces the Copilot reader shares (the client, the URL check,
// the form POST, the token answer and the refresh grant).
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "shell/app.hpp"

namespace bv {

inline constexpr std::string_view kGithubWebEndpoint = "github";
inline constexpr std::string_view kGithubApiEndpoint = "github-api";
inline constexpr std::string_view kGithubPublicWeb = "https://github.com";
inline constexpr std::string_view kGithubPublicApi = "https://api.github.com";
inline constexpr std::string_view kSignInExpired = "copilot: app sign-in expired (not signed in)";

struct Tokens {
  std::string access;
  std::optional<std::string> refresh;
  std::optional<std::int64_t> expires_at;          // ms since the epoch
  std::optional<std::int64_t> refresh_expires_at;  // ms since the epoch
  bool operator==(const Tokens&) const = default;
};

// Compact JSON, keys access, refresh, expires_at, refresh_expires_at, all present.
std::string tokens_json(const Tokens& tokens);
// None when the text is no object or its access is missing or not a text.
std::optional<Tokens> parse_tokens(std::string_view text);

// The stored token; none without a client id (the store is then not asked). Blocking.
std::optional<Tokens> load_github_tokens(const std::optional<std::string>& client_id);
bool has_github_tokens(const std::optional<std::string>& client_id);
// Writes the token into the GitHub key item. Blocking.
std::expected<void, std::string> save_github_tokens(const Tokens& tokens);
// save_github_tokens on the blocking pool; a job that throws gives "key store".
Task<std::expected<void, std::string>> spawn_save_github_tokens(Tokens tokens);

// ---- the flow the pages show ----

struct FlowState {
  enum class Kind { idle, waiting, done, denied, expired, failed };
  Kind kind = Kind::idle;
  std::string user_code;       // waiting
  std::int64_t expires_at = 0;  // waiting, ms since the epoch
  std::string why;             // failed
};

std::string write_flow_json(const FlowState& state);
// Generation + 1 and idle.
void reset_device_flow();
FlowState flow_snapshot();
std::uint64_t flow_generation();

// ---- HTTP ----

struct GithubHttp {
  std::string web_base;  // no trailing "/"
  std::string api_base;
  std::chrono::milliseconds timeout{10000};
};

struct GithubAnswer {
  long status = 0;
  Json body;  // null when the body was not JSON
};

// The bases from endpoints.github and endpoints.github-api of the data folder's settings.
std::expected<GithubHttp, std::string> github_endpoints(const std::filesystem::path& data_folder);
// Only URLs under web base + "/" or API base + "/"; else "github: host not allowed".
std::expected<void, std::string> github_url_allowed(const GithubHttp& http, std::string_view url);
// One request with the app's user agent, no redirects followed; failures give
// "copilot: could not reach GitHub".
Task<std::expected<GithubAnswer, std::string>> github_send(const GithubHttp& http, HttpRequest request);
// POST of form fields, in order, to web base + path.
Task<std::expected<GithubAnswer, std::string>> github_form_post(const GithubHttp& http,
                                                               std::string path, HttpHeaders fields);

std::optional<Tokens> parse_token_answer(const Json& body, std::int64_t now_ms);
// "error" as a code: 1 to 40 of a-z and "_", any other text "unknown"; none without one.
std::optional<std::string> oauth_error_code(const Json& body);
// A new token from the stored refresh token; the caller stores it.
Task<std::expected<Tokens, std::string>> github_refresh_token(const GithubHttp& http,
                                                              std::string client_id, Tokens tokens,
                                                              std::int64_t now_ms);

// ---- the device flow ----

struct DeviceCode {
  std::string device_code;
  std::string user_code;
  std::uint64_t expires_in = 900;  // seconds
  std::uint64_t interval = 5;      // seconds
};

using PollSleep = std::function<Task<void>(std::chrono::milliseconds)>;

// Asks for a device code (or keeps a flow with more than 30 s left) and starts the poll;
// answers the flow object.
Task<std::expected<std::string, std::string>> github_device_request(
    AppHandle app, std::optional<std::string> client_id, PollSleep sleep = sleep_for);

// Polls until a token, a refusal, the end of the code's life or a newer flow.
Task<void> github_device_poll(AppHandle app, GithubHttp http, std::string client_id,
                              DeviceCode code, std::uint64_t generation, PollSleep sleep = sleep_for);

// The ordered {available, signedIn, flow} text.
Task<std::string> github_device_state(std::optional<std::string> client_id);

// Resets the flow, deletes the stored token (only with a client id), empties the copilot
// slot, runs detection again and requests a refresh.
Task<std::expected<void, std::string>> github_sign_out(AppHandle app,
                                                       std::optional<std::string> client_id);

}  // namespace bv
