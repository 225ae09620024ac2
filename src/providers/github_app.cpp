// The GitHub device sign-in, its stored token and the shared GitHub HTTP pieces.
#include "providers/github_app.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/clock.hpp"
#include "core/detect.hpp"
#include "core/key_cache.hpp"
#include "core/keyed.hpp"
#include "core/providers.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"
#include "providers/keyed.hpp"
#include "refresh/cycle.hpp"
#include "refresh/reading.hpp"
#include "refresh/result_table.hpp"

namespace bv {
namespace {

// Signs the application in to GitHub by device code, keeps the token in the key store and sends
// the HTTP requests this needs. A device request publishes a waiting state and spawns a poll,
// which ends by saving a token or recording why it could not. The state lives in one process-wide
// Flow behind a mutex, and its generation number tells a running poll that a newer request or a
// sign-out has replaced it. Requests go through github_send, which checks the URL against the
// configured bases first.
constexpr std::string_view kUnreachable = "copilot: could not reach GitHub";
// A waiting code is handed out again only while more than this remains, so the user has time to
// type it in.
constexpr std::int64_t kReuseMarginMs = 30000;

struct Flow {
  // Guards both state and generation. It is not recursive, so code holding it must not call
  // flow_snapshot, flow_generation or set_flow_if_current.
  std::mutex mu;
  FlowState state;
  // Goes up with each new device code and each reset. A poll carries the value it was started with
  // and stops when the two differ.
  std::uint64_t generation = 0;
};

// The static is built on first use, and C++ runs that once even when several threads arrive
// together. The caller still has to lock mu before touching the fields.
Flow& flow() {
  static Flow f;
  return f;
}

std::optional<std::int64_t> optional_int(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  return json_integer(value);
}

std::optional<std::uint64_t> unsigned_of(const Json* value) {
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

// Turns a lifetime in seconds into an absolute time in ms: 28,800 at now 1,000,000 gives
// 29,800,000. A lifetime that is zero, negative or not an integer gives none, which the token then
// carries as no known expiry.
std::optional<std::int64_t> lifetime_ms(const Json* value, std::int64_t now_ms) {
  if (value == nullptr || !value->is_number_integer()) return std::nullopt;
  const auto seconds = json_integer(value);
  // Dividing the room left below INT64_MAX by 1000 tests for overflow before the multiplication
  // and addition are done.
  if (!seconds || *seconds <= 0 || *seconds > (INT64_MAX - now_ms) / 1000) return std::nullopt;
  return now_ms + 1000 * *seconds;
}

bool user_code_valid(const Json* value) {
  if (value == nullptr || !value->is_string()) return false;
  const std::string& code = value->get_ref<const std::string&>();
  if (code.size() < 4 || code.size() > 16) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

bool device_code_valid(const Json* value) {
  if (value == nullptr || !value->is_string()) return false;
  const std::string& code = value->get_ref<const std::string&>();
  return key_text_valid(code) && code.size() <= 100;
}

std::string unexpected_fields(const Json& body) {
  return "github: unexpected answer, fields " + field_list(body);
}

// The device-code answer judged: a DeviceCode or the error the command answers.
std::expected<DeviceCode, std::string> device_code_of(const GithubAnswer& answer) {
  // The error field is read before the status because GitHub can report OAuth errors with HTTP
  // 200. A status check placed first would let those through to the vaguer fields message.
  if (auto code = oauth_error_code(answer.body)) {
    if (*code == "incorrect_client_credentials") return std::unexpected("github: client id not accepted");
    if (*code == "device_flow_disabled") return std::unexpected("github: device flow is off for this app");
    return std::unexpected("github: " + *code);
  }
  if (answer.status != 200) return std::unexpected("github: HTTP " + std::to_string(answer.status));
  const Json& body = answer.body;
  if (!body.is_object() || !device_code_valid(member(body, "device_code")) ||
      !user_code_valid(member(body, "user_code")))
    return std::unexpected(unexpected_fields(body));
  DeviceCode code;
  code.device_code = body["device_code"].get<std::string>();
  code.user_code = body["user_code"].get<std::string>();
  // The lifetime is held between 1 and 30 minutes: 3600 becomes 1800, and 10 becomes 60. A missing
  // value, or one that is not an unsigned number, leaves the default of 900.
  if (auto v = unsigned_of(member(body, "expires_in"))) code.expires_in = std::clamp<std::uint64_t>(*v, 60, 1800);
  // The lower bound of 5 seconds keeps the poll from running in a tight loop if the answer says 0.
  if (auto v = unsigned_of(member(body, "interval"))) code.interval = std::clamp<std::uint64_t>(*v, 5, 60);
  return code;
}

// Sets the state only while the flow still has this generation.
bool set_flow_if_current(std::uint64_t generation, FlowState state) {
  std::lock_guard lock(flow().mu);
  if (flow().generation != generation) return false;
  flow().state = std::move(state);
  return true;
}

FlowState failed(std::string why) {
  FlowState s;
  s.kind = FlowState::Kind::failed;
  s.why = std::move(why);
  return s;
}

FlowState of_kind(FlowState::Kind kind) {
  FlowState s;
  s.kind = kind;
  return s;
}

// The copilot slot emptied, detection again and a refresh, after the stored token changed.
void after_token_change(const AppHandle& app) {
  empty_source_slot(kCopilot);
  (void)detect_providers();
  request_refresh(app);
}

}  // namespace

std::string tokens_json(const Tokens& tokens) {
  std::string out;
  JsonWriter w(out);
  w.begin_object()
      .member("access", tokens.access)
      .member("refresh", tokens.refresh)
      .member("expires_at", tokens.expires_at)
      .member("refresh_expires_at", tokens.refresh_expires_at)
      .end_object();
  return out;
}

std::optional<Tokens> parse_tokens(std::string_view text) {
  const std::optional<Json> parsed = parse_json(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json* access = member(*parsed, "access");
  if (access == nullptr || !access->is_string()) return std::nullopt;
  Tokens tokens;
  tokens.access = access->get<std::string>();
  // Only access is required; a refresh of the wrong type is dropped and the token is still used.
  if (const Json* refresh = member(*parsed, "refresh"); refresh && refresh->is_string())
    tokens.refresh = refresh->get<std::string>();
  tokens.expires_at = optional_int(member(*parsed, "expires_at"));
  tokens.refresh_expires_at = optional_int(member(*parsed, "refresh_expires_at"));
  return tokens;
}

std::optional<Tokens> load_github_tokens(const std::optional<std::string>& client_id) {
  if (!client_id) return std::nullopt;
  const std::optional<std::string> text = keystore_read_cached(kGithubTokenItem);
  if (!text) return std::nullopt;
  return parse_tokens(*text);
}

bool has_github_tokens(const std::optional<std::string>& client_id) {
  return load_github_tokens(client_id).has_value();
}

std::expected<void, std::string> save_github_tokens(const Tokens& tokens) {
  std::string text;
  // Building the text may throw, for instance when memory runs out; that becomes an error value
  // here so callers have one kind of failure to handle.
  try {
    text = tokens_json(tokens);
  } catch (...) {
    return std::unexpected("github: could not save");
  }
  return keystore_write(kGithubTokenItem, text);
}

Task<std::expected<void, std::string>> spawn_save_github_tokens(Tokens tokens) {
  try {
    // The closure owns the tokens, so the job on the pool does not depend on the caller's copy.
    auto job = [tokens = std::move(tokens)] { return save_github_tokens(tokens); };
    co_return co_await run_blocking(std::move(job));
  } catch (...) {
    co_return std::unexpected("key store");
  }
}

std::string write_flow_json(const FlowState& state) {
  using K = FlowState::Kind;
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  switch (state.kind) {
    case K::idle: w.member("state", "idle"); break;
    case K::waiting:
      w.member("state", "waiting").member("userCode", state.user_code).member("expiresAt", state.expires_at);
      break;
    case K::done: w.member("state", "done"); break;
    case K::denied: w.member("state", "denied"); break;
    case K::expired: w.member("state", "expired"); break;
    case K::failed: w.member("state", "failed").member("why", state.why); break;
  }
  w.end_object();
  return out;
}

// Raising the generation is what stops a running poll, at its next check; setting the state to
// idle alone would let it write its outcome over the top.
void reset_device_flow() {
  std::lock_guard lock(flow().mu);
  ++flow().generation;
  flow().state = FlowState{};
}

FlowState flow_snapshot() {
  std::lock_guard lock(flow().mu);
  return flow().state;
}

std::uint64_t flow_generation() {
  std::lock_guard lock(flow().mu);
  return flow().generation;
}

std::expected<GithubHttp, std::string> github_endpoints(const std::filesystem::path& data_folder) {
  GithubHttp http;
  http.web_base = endpoint_base(data_folder, kGithubWebEndpoint, kGithubPublicWeb);
  http.api_base = endpoint_base(data_folder, kGithubApiEndpoint, kGithubPublicApi);
  if (http.web_base.empty() || http.api_base.empty())
    return std::unexpected("github: could not start a request");
  return http;
}

std::expected<void, std::string> github_url_allowed(const GithubHttp& http, std::string_view url) {
  for (const std::string& base : {http.web_base, http.api_base})
    if (url.size() > base.size() && url.starts_with(base) && url[base.size()] == '/') return {};
  return std::unexpected("github: host not allowed");
}

Task<std::expected<GithubAnswer, std::string>> github_send(const GithubHttp& http, HttpRequest request) {
  // The check runs before anything is sent, so a credential in the headers or body does not leave
  // for another host.
  if (auto allowed = github_url_allowed(http, request.url); !allowed)
    co_return std::unexpected(allowed.error());
  request.headers.emplace_back("User-Agent", "Brimvane");
  request.timeout = http.timeout;
  // A redirect would carry the credential to whatever host it names.
  request.follow_redirects = false;
  auto sent = co_await http_send_async(std::move(request));
  if (!sent) co_return std::unexpected(std::string(kUnreachable));
  GithubAnswer answer;
  answer.status = sent->status;
  // A body that is not JSON becomes null instead of an error, so the caller still has the status
  // to judge by.
  answer.body = parse_json(trim(sent->body)).value_or(Json(nullptr));
  co_return answer;
}

Task<std::expected<GithubAnswer, std::string>> github_form_post(const GithubHttp& http,
                                                               std::string path, HttpHeaders fields) {
  HttpRequest request;
  request.method = "POST";
  request.url = http.web_base + path;
  request.headers = {{"Accept", "application/json"},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = form_encode(fields);
  Task<std::expected<GithubAnswer, std::string>> sending = github_send(http, std::move(request));
  co_return co_await std::move(sending);
}

std::optional<Tokens> parse_token_answer(const Json& body, std::int64_t now_ms) {
  if (!body.is_object()) return std::nullopt;
  const Json* access = member(body, "access_token");
  if (access == nullptr || !access->is_string() || !key_text_valid(access->get_ref<const std::string&>()))
    return std::nullopt;
  // A missing token_type is accepted, but a text other than "bearer" is refused. Letter case is
  // ignored, so "Bearer" passes.
  if (const Json* type = member(body, "token_type"); type && type->is_string()) {
    std::string lower = type->get<std::string>();
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower != "bearer") return std::nullopt;
  }
  Tokens tokens;
  tokens.access = access->get<std::string>();
  // An unusable refresh token is left out while the access token is kept; github_refresh_token
  // will then ask for a new sign-in.
  if (const Json* refresh = member(body, "refresh_token");
      refresh && refresh->is_string() && key_text_valid(refresh->get_ref<const std::string&>()))
    tokens.refresh = refresh->get<std::string>();
  tokens.expires_at = lifetime_ms(member(body, "expires_in"), now_ms);
  tokens.refresh_expires_at = lifetime_ms(member(body, "refresh_token_expires_in"), now_ms);
  return tokens;
}

std::optional<std::string> oauth_error_code(const Json& body) {
  const Json* error = member(body, "error");
  if (error == nullptr || !error->is_string()) return std::nullopt;
  const std::string& code = error->get_ref<const std::string&>();
  // The code ends up in messages shown to the user, so only short plain words pass unchanged:
  // "access_denied" stays, while "Bad code" becomes "unknown" for its capital and space.
  const bool word = !code.empty() && code.size() <= 40 &&
                    std::all_of(code.begin(), code.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
  return word ? code : std::string("unknown");
}

Task<std::expected<Tokens, std::string>> github_refresh_token(const GithubHttp& http,
                                                              std::string client_id, Tokens tokens,
                                                              std::int64_t now_ms) {
  // A refresh token that is absent, or whose known expiry has been reached, ends here without a
  // request. With no known expiry the request is tried.
  if (!tokens.refresh || (tokens.refresh_expires_at && *tokens.refresh_expires_at <= now_ms))
    co_return std::unexpected(std::string(kSignInExpired));
  HttpHeaders fields = {{"client_id", std::move(client_id)},
                        {"grant_type", "refresh_token"},
                        {"refresh_token", *tokens.refresh}};
  Task<std::expected<GithubAnswer, std::string>> posting =
      github_form_post(http, "/login/oauth/access_token", std::move(fields));
  auto answer = co_await std::move(posting);
  if (!answer) co_return std::unexpected(answer.error());
  auto fresh = parse_token_answer(answer->body, now_ms);
  // An answer without a usable token counts as an expired sign-in, whereas a failure to reach
  // GitHub keeps its own text above.
  if (!fresh) co_return std::unexpected(std::string(kSignInExpired));
  co_return *fresh;
}

Task<std::expected<std::string, std::string>> github_device_request(
    AppHandle app, std::optional<std::string> client_id, PollSleep sleep) {
  if (!client_id) co_return std::unexpected("GitHub sign-in is not available");
  const std::int64_t now = now_millis();
  {
    std::lock_guard lock(flow().mu);
    const FlowState& state = flow().state;
    // Asking again while a code is still good returns the same code and leaves its poll running,
    // so a page opened twice does not invalidate what the user is typing.
    if (state.kind == FlowState::Kind::waiting && state.expires_at > now + kReuseMarginMs)
      co_return write_flow_json(state);
  }
  auto http = github_endpoints(app.paths().app_data_dir());
  if (!http) co_return std::unexpected(http.error());
  Task<std::expected<GithubAnswer, std::string>> posting =
      github_form_post(*http, "/login/device/code", {{"client_id", *client_id}});
  auto answer = co_await std::move(posting);
  if (!answer) co_return std::unexpected(answer.error());
  auto code = device_code_of(*answer);
  if (!code) co_return std::unexpected(code.error());

  std::uint64_t generation = 0;
  {
    std::lock_guard lock(flow().mu);
    // The new number retires an earlier poll, and the state is filled in under the same lock, so
    // no reader sees the new generation with the old code.
    generation = ++flow().generation;
    flow().state.kind = FlowState::Kind::waiting;
    flow().state.user_code = code->user_code;
    // Counted from the time taken before the request, so the shown expiry errs on the early side.
    // A lifetime of 900 gives now + 900,000 ms.
    flow().state.expires_at = now + 1000 * static_cast<std::int64_t>(code->expires_in);
    flow().state.why.clear();
  }
  spawn("github-device-poll",
        github_device_poll(app, *http, *client_id, *code, generation, std::move(sleep)));
  co_return write_flow_json(flow_snapshot());
}

Task<void> github_device_poll(AppHandle app, GithubHttp http, std::string client_id,
                              DeviceCode code, std::uint64_t generation, PollSleep sleep) {
  using K = FlowState::Kind;
  // Uses the monotonic clock, so a change to the system time neither shortens nor extends the
  // polling.
  const MonoTime deadline = mono_now() + std::chrono::seconds(code.expires_in);
  std::uint64_t interval = code.interval;
  int failures = 0;
  std::optional<FlowState> outcome;
  std::optional<Tokens> tokens;
  while (!outcome && !tokens) {
    co_await sleep(std::chrono::milliseconds(interval * 1000));
    // Checked after the sleep and again after the answer, because a new request or a sign-out may
    // come during either wait. The poll then leaves without touching the state that replaced its
    // own.
    if (flow_generation() != generation) co_return;
    if (mono_now() >= deadline) {
      outcome = of_kind(K::expired);
      break;
    }
    HttpHeaders fields = {{"client_id", client_id},
                          {"device_code", code.device_code},
                          {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"}};
    Task<std::expected<GithubAnswer, std::string>> posting =
        github_form_post(http, "/login/oauth/access_token", std::move(fields));
    auto answer = co_await std::move(posting);
    if (flow_generation() != generation) co_return;
    if (!answer) {
      // The third failure in a row to reach GitHub ends the flow; an answer of any kind sets the
      // count back to zero.
      if (++failures > 2) outcome = failed(answer.error());
      continue;
    }
    failures = 0;
    // The token is looked for before the error and the status, so an answer holding a usable one
    // ends the loop at once.
    if ((tokens = parse_token_answer(answer->body, now_millis()))) break;
    if (auto error = oauth_error_code(answer->body)) {
      if (*error == "authorization_pending") continue;
      if (*error == "slow_down") {
        const std::uint64_t asked = unsigned_of(member(answer->body, "interval")).value_or(0);
        // The wait grows by at least 5 seconds, or to what the answer asks if that is longer, up
        // to 60: from 5 it becomes 10, or 15 when 15 is asked.
        interval = std::min<std::uint64_t>(60, std::max(interval + 5, asked));
        continue;
      }
      if (*error == "expired_token" || *error == "token_expired")
        outcome = of_kind(K::expired);
      else if (*error == "access_denied")
        outcome = of_kind(K::denied);
      else
        outcome = failed("github: " + *error);
      // With outcome now set, continue leads to the loop condition, which ends the polling.
      continue;
    }
    outcome = answer->status != 200 ? failed("github: HTTP " + std::to_string(answer->status))
                                    : failed(unexpected_fields(answer->body));
  }
  if (tokens) {
    Task<std::expected<void, std::string>> saving = spawn_save_github_tokens(std::move(*tokens));
    auto saved = co_await std::move(saving);
    // Done is reported only once the token is stored, so a key store failure shows as failed even
    // though GitHub granted the sign-in.
    outcome = saved ? of_kind(K::done) : failed("key store");
  }
  // Read before outcome is moved from in the next line.
  const bool done = outcome->kind == K::done;
  // Detection and refresh run only if this poll's result was the one published and it was a
  // success.
  if (set_flow_if_current(generation, std::move(*outcome)) && done) {
    auto change = [&app] { after_token_change(app); };
    co_await run_blocking(change);
  }
}

Task<std::string> github_device_state(std::optional<std::string> client_id) {
  if (!client_id) co_return std::string(R"({"available":false,"signedIn":false,"flow":{"state":"idle"}})");
  bool signed_in = false;
  try {
    // Reading the key store blocks, so it runs on the pool. Capturing by reference works because
    // client_id lives in this coroutine's frame until the await is over.
    auto probe = [&client_id] { return has_github_tokens(client_id); };
    signed_in = co_await run_blocking(probe);
  } catch (...) {
    // A probe that throws counts as not signed in, so the page still gets its flow state.
    signed_in = false;
  }
  std::string out;
  JsonWriter w(out);
  w.begin_object().member("available", true).member("signedIn", signed_in).key("flow").raw(
      write_flow_json(flow_snapshot()));
  w.end_object();
  co_return out;
}

Task<std::expected<void, std::string>> github_sign_out(AppHandle app,
                                                       std::optional<std::string> client_id) {
  std::expected<void, std::string> deleted;
  try {
    auto job = [&client_id]() -> std::expected<void, std::string> {
      // The flow is reset before the token is deleted, so a poll still waiting stops at its next
      // check. This happens even without a client id.
      reset_device_flow();
      if (!client_id) return {};
      return keystore_delete(kGithubTokenItem);
    };
    deleted = co_await run_blocking(job);
  } catch (...) {
    co_return std::unexpected("GitHub key store unavailable");
  }
  // If the deletion fails the token may still be there, so detection and refresh are left out and
  // the error is returned.
  if (!deleted) co_return deleted;
  auto change = [&app] { after_token_change(app); };
  co_await run_blocking(change);
  co_return deleted;
}

}  // namespace bv
