// The Copilot usage reader.
#include "providers/copilot.hpp"

#include <cmath>
#include <ctime>
#include <utility>

#include "core/clock.hpp"
#include "core/text.hpp"
#include "providers/keyed.hpp"
#include "refresh/gauges.hpp"
#include "refresh/reading.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;

// Shared by the three signs of a missing sign-in that judge_gh_run knows: exit code 4, a login
// hint without a status line, and status 401.
constexpr std::string_view kNotLoggedIn = "copilot: gh is not logged in";
// Sent by both gh_api_get and github_api_get, so the same parsers can read the answers of either
// way.
constexpr std::string_view kApiVersion = "2026-03-10";

// Changes only A to Z, whatever the locale, and leaves the bytes of multi-byte UTF-8 characters as
// they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      // A run of white space yields no empty words. The clear that follows gives the moved-from
      // string a known state before it is filled again.
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> scope_list(std::string_view value) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The bound includes the end itself: an empty value or a trailing comma gives one last empty
  // piece, which is dropped. "repo, read:user," becomes "repo" and "read:user".
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    std::string name = trim(value.substr(start, comma - start));
    if (!name.empty()) names.push_back(std::move(name));
    start = comma + 1;
  }
  return names;
}

// A scope name fit to show in advice: a-z, ":" and "_", at most 40 characters.
std::optional<std::string> clean_scope_name(std::string_view raw) {
  std::string name = trim(raw);
  if (name.starts_with('"')) name.erase(0, 1);
  if (name.ends_with('"')) name.pop_back();
  // An overlong name is cut and not refused, while any other character, such as a digit, a hyphen
  // or a capital, refuses the whole name.
  if (name.size() > 40) name.resize(40);
  if (name.empty()) return std::nullopt;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || c == ':' || c == '_')) return std::nullopt;
  return name;
}

// Besides an exact match, only the broad "user" scope is taken to cover narrower ones: it grants
// "read:user" and "user:email", but a granted "read:user" does not grant "user".
bool scope_granted(const std::string& accepted, const std::vector<std::string>& granted) {
  for (const std::string& g : granted) {
    if (g == accepted) return true;
    if (g == "user" && (accepted == "read:user" || accepted.starts_with("user:"))) return true;
  }
  return false;
}

std::string needs_scope(const std::string& name) { return "copilot: needs scope " + name; }

// A missing or non-string member becomes an empty text, in which no search word is found, so the
// caller needs no separate check.
std::string field(const Json& item, std::string_view key) {
  const Json* v = member(item, key);
  return v && v->is_string() ? ascii_lower(v->get_ref<const std::string&>()) : std::string();
}

// JSON has no infinity or NaN, which a sum of very large quantities could reach.
Json finite_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

struct UtcMonth {
  int year = 0, month = 0;
};

// The tm fields count years from 1900 and months from 0: 1767225600000 ms gives 126 and 0, hence
// January 2026. gmtime_r fills the local tm and not a buffer shared between threads.
UtcMonth utc_month(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1};
}

bool sign_in_error(const std::string& text) { return classify_error_text(text) == ErrorCategory::sign_in; }

CopilotAnswer from_gh(std::expected<GhApiAnswer, std::string> got) {
  if (!got) return std::unexpected(got.error());
  return GithubAnswer{static_cast<long>(got->status.value_or(0)), std::move(got->body)};
}

// The requests run one after the other because both billing paths need the login from the first.
// Each answer passes through judge_gh_run before it is looked at here.
Task<std::expected<Json, std::string>> gh_path(std::filesystem::path gh) {
  Task<std::expected<GhApiAnswer, std::string>> asking = gh_api_get(gh, CopilotRequest::user());
  auto user = co_await std::move(asking);
  if (!user) co_return std::unexpected(user.error());
  auto login = parse_copilot_user(user->status.value_or(0), user->body);
  if (!login) co_return std::unexpected(login.error());
  // One moment serves both requests and the month label, so a read that runs across the end of a
  // month still describes a single month.
  const std::int64_t now = now_millis();
  const UtcMonth m = utc_month(now);
  Task<std::expected<GhApiAnswer, std::string>> first =
      gh_api_get(gh, CopilotRequest::usage(CopilotUnit::ai_credit, *login, m.year, m.month));
  CopilotAnswer ai = from_gh(co_await std::move(first));
  // Only a sign-in error stops here, which lets read_copilot_usage turn to the app's token.
  // Another error is carried on to parse_copilot_billing, which returns it.
  if (!ai && sign_in_error(ai.error())) co_return std::unexpected(ai.error());
  Task<std::expected<GhApiAnswer, std::string>> second =
      gh_api_get(gh, CopilotRequest::usage(CopilotUnit::premium_request, *login, m.year, m.month));
  CopilotAnswer premium = from_gh(co_await std::move(second));
  co_return parse_copilot_billing(ai, premium, month_key(now));
}

// When unauthorized is set, some request met a 401 and outcome holds only an empty error text;
// app_path puts its own error in its place.
struct AppRun {
  std::expected<Json, std::string> outcome;
  bool unauthorized = false;
};

// Steps from the user request to the combined billing, with one token.
Task<AppRun> app_requests(const GithubHttp& http, const std::string& token, std::int64_t now) {
  // http and token are borrowed, so the caller must keep both unchanged until this task has
  // finished.
  Task<CopilotAnswer> asking = github_api_get(http, CopilotRequest::user(), token);
  CopilotAnswer user = co_await std::move(asking);
  if (!user) co_return AppRun{std::unexpected(user.error())};
  if (user->status == 401) co_return AppRun{std::unexpected(std::string()), true};
  auto login = parse_copilot_user(user->status, user->body);
  if (!login) co_return AppRun{std::unexpected(login.error())};
  const UtcMonth m = utc_month(now);
  Task<CopilotAnswer> first =
      github_api_get(http, CopilotRequest::usage(CopilotUnit::ai_credit, *login, m.year, m.month), token);
  CopilotAnswer ai = co_await std::move(first);
  if (ai && ai->status == 401) co_return AppRun{std::unexpected(std::string()), true};
  Task<CopilotAnswer> second = github_api_get(
      http, CopilotRequest::usage(CopilotUnit::premium_request, *login, m.year, m.month), token);
  CopilotAnswer premium = co_await std::move(second);
  // A 401 on any of the three requests gives up the whole run. After a renewal app_path starts
  // again from the user request, so answers obtained with two tokens are not mixed.
  if (premium && premium->status == 401) co_return AppRun{std::unexpected(std::string()), true};
  co_return AppRun{parse_copilot_billing(ai, premium, month_key(now))};
}

Task<std::expected<Json, std::string>> app_path(std::optional<std::string> client_id,
                                                std::filesystem::path data_folder) {
  if (!client_id) co_return std::unexpected("copilot: GitHub sign-in is not set up");
  // The lambda borrows client_id, which stays in this coroutine's frame while the call is awaited.
  auto load = [&client_id] { return load_github_tokens(client_id); };
  std::optional<Tokens> tokens = co_await run_blocking(load);
  if (!tokens) co_return std::unexpected(std::string(kSignInExpired));
  auto http = github_endpoints(data_folder);
  if (!http) co_return std::unexpected(http.error());

  const std::int64_t now = now_millis();
  bool refreshed = false;
  std::expected<Json, std::string> outcome = std::unexpected(std::string(kSignInExpired));
  bool go = true;
  // Renews a minute ahead, so the token does not run out between the requests: one that expires in
  // 30 s is renewed first, one with 90 s left is used as it is. A token without an expiry is
  // simply tried.
  if (tokens->expires_at && *tokens->expires_at - 60000 <= now) {
    Task<std::expected<Tokens, std::string>> renewing = github_refresh_token(*http, *client_id, *tokens, now);
    auto fresh = co_await std::move(renewing);
    if (fresh) {
      tokens = std::move(*fresh);
      refreshed = true;
    } else {
      // A failed early renewal ends the read with the renewal's error, and no usage request is
      // sent.
      outcome = std::unexpected(fresh.error());
      go = false;
    }
  }
  // Runs at most twice. The first 401 may lead to one renewal, and since refreshed is then set, a
  // second 401 ends the loop; after an early renewal the first 401 already does.
  while (go) {
    Task<AppRun> running = app_requests(*http, tokens->access, now);
    AppRun run = co_await std::move(running);
    if (!run.unauthorized) {
      outcome = std::move(run.outcome);
      break;
    }
    // Set before the checks, so leaving the loop without a renewal reports the expired sign-in and
    // not the run's empty text.
    outcome = std::unexpected(std::string(kSignInExpired));
    // No renewal is tried when one was already made, when there is no refresh token, or when that
    // token's own expiry has passed.
    if (refreshed || !tokens->refresh || (tokens->refresh_expires_at && *tokens->refresh_expires_at <= now))
      break;
    Task<std::expected<Tokens, std::string>> renewing = github_refresh_token(*http, *client_id, *tokens, now);
    auto fresh = co_await std::move(renewing);
    if (!fresh) {
      outcome = std::unexpected(fresh.error());
      break;
    }
    tokens = std::move(*fresh);
    refreshed = true;
  }
  // A token that cannot be stored still served this read.
  if (refreshed) {
    Task<std::expected<void, std::string>> saving = spawn_save_github_tokens(*tokens);
    (void)co_await std::move(saving);
  }
  co_return outcome;
}

}  // namespace

std::expected<std::string, std::string> copilot_request_path(const CopilotRequest& request) {
  if (!request.billing) return std::string("user");
  // The login becomes part of a URL path and of a gh argument, so it must pass the token check
  // first. Both senders build their path here and send nothing when it is refused.
  if (!valid_short_token(request.login) || request.year < 2000 || request.year > 2100 || request.month < 1 ||
      request.month > 12)
    return std::unexpected("copilot: not asked");
  const char* unit = request.unit == CopilotUnit::ai_credit ? "ai_credit" : "premium_request";
  return "users/" + request.login + "/settings/billing/" + unit + "/usage?year=" +
         std::to_string(request.year) + "&month=" + std::to_string(request.month);
}

GhApiAnswer parse_gh_output(std::string_view out) {
  GhApiAnswer answer;
  answer.body = nullptr;
  // Drops a UTF-8 byte order mark, which would hide the "HTTP/" prefix and spoil the JSON parse.
  if (out.starts_with("\xEF\xBB\xBF")) out.remove_prefix(3);
  // Takes one line off the front of out and accepts both LF and CRLF ends. A last line without a
  // line feed empties out, which ends the header loop.
  auto next_line = [&out]() {
    const std::size_t end = out.find('\n');
    std::string_view line = out.substr(0, end);
    out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  const std::string_view saved = out;
  const std::string_view first = next_line();
  if (!first.starts_with("HTTP/")) {
    // Without a status line the text is put back whole and read as the body, and status stays
    // empty, which judge_gh_run treats as a failed run unless an earlier check applies.
    out = saved;
  } else {
    const std::vector<std::string> words = split_words(first);
    // At most five digits are let through, so stoul cannot throw or overflow, and the next check
    // keeps the value within 16 bits: "404" is taken, "99999" leaves the status empty.
    if (words.size() >= 2 && !words[1].empty() && words[1].size() <= 5 &&
        words[1].find_first_not_of("0123456789") == std::string::npos) {
      const unsigned long v = std::stoul(words[1]);
      if (v <= 0xFFFF) answer.status = static_cast<std::uint16_t>(v);
    }
    while (!out.empty()) {
      const std::string_view line = next_line();
      // The blank line ends the headers; what is then left in out is the body.
      if (line.empty()) break;
      // Only the first colon splits the line, so scope names such as "read:user" stay whole in the
      // value.
      const std::size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const std::string name = ascii_lower(trim(line.substr(0, colon)));
      if (name == "x-oauth-scopes") {
        answer.scopes = scope_list(line.substr(colon + 1));
        // Tells a header that is present but lists nothing, meaning no scopes granted, from one
        // that was not sent, where nothing is known about the scopes.
        answer.scopes_header = true;
      } else if (name == "x-accepted-oauth-scopes") {
        answer.accepted = scope_list(line.substr(colon + 1));
      }
    }
  }
  // An empty or unreadable body becomes null and not an error, so that the status can still be
  // judged.
  answer.body = parse_json(trim(out)).value_or(Json(nullptr));
  return answer;
}

std::expected<GhApiAnswer, std::string> judge_gh_run(const CliOutput& run) {
  GhApiAnswer answer = parse_gh_output(run.stdout);
  const std::string& err = run.stderr;
  // The checks go from sure to vague: sign-in first, then a scope named by gh itself, then one
  // worked out from the headers, and last a run without a status. gh uses exit code 4 when
  // authentication is required.
  if (run.code == 4) return std::unexpected(std::string(kNotLoggedIn));
  if (!answer.status && err.find("gh auth login") != std::string::npos)
    return std::unexpected(std::string(kNotLoggedIn));
  if (answer.status == 401) return std::unexpected(std::string(kNotLoggedIn));
  // Reads the scope out of gh's own advice: "gh auth refresh -h github.com -s read:user" gives
  // "read:user". Only the first "-s" is tried; if its name is unfit to show, the header check
  // below still gets its turn.
  if (const std::size_t at = err.find("gh auth refresh"); at != std::string::npos) {
    const std::vector<std::string> words = split_words(std::string_view(err).substr(at));
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (words[i] != "-s") continue;
      if (auto name = clean_scope_name(words[i + 1])) return std::unexpected(needs_scope(*name));
      break;
    }
  }
  // GitHub may also answer 404 for something the token may not see, so both statuses can mean a
  // missing scope. Without the granted scopes header that cannot be told, and the answer passes
  // on.
  if ((answer.status == 403 || answer.status == 404) && answer.scopes_header && !answer.accepted.empty()) {
    // The accepted scopes are alternatives, so holding one is enough. With "user" accepted and
    // only "repo" granted, the error names "user".
    bool any_granted = false;
    for (const std::string& a : answer.accepted) any_granted = any_granted || scope_granted(a, answer.scopes);
    if (!any_granted)
      for (const std::string& a : answer.accepted)
        if (auto name = clean_scope_name(a)) return std::unexpected(needs_scope(*name));
  }
  if (!answer.status) {
    std::string text = "copilot: gh failed";
    // The exit code is added only when there is one.
    if (run.code) text += " (" + std::to_string(*run.code) + ")";
    return std::unexpected(text);
  }
  // Other HTTP statuses, such as 404 or 500, are not errors here; parse_copilot_user and
  // sum_copilot_usage_items decide what they mean.
  return answer;
}

Task<std::expected<GhApiAnswer, std::string>> gh_api_get(std::filesystem::path gh, CopilotRequest request) {
  auto path = copilot_request_path(request);
  if (!path) co_return std::unexpected(path.error());
  std::vector<std::string> args = {"api", "--method", "GET", "--include",
                                   "-H", "Accept: application/vnd.github+json",
                                   "-H", "X-GitHub-Api-Version: " + std::string(kApiVersion),
                                   *path};
  // Keeps gh from waiting for an answer nobody can type, and keeps notices, colour codes and the
  // spinner out of the output parsed afterwards.
  EnvPairs env = {{"GH_PROMPT_DISABLED", "1"}, {"GH_NO_UPDATE_NOTIFIER", "1"}, {"NO_COLOR", "1"},
                  {"GH_PAGER", ""}, {"GH_SPINNER_DISABLED", "1"}};
  Task<std::expected<CliOutput, std::string>> running =
      run_cli(gh.string(), std::move(args), std::move(env), 20s, "copilot: gh");
  auto run = co_await std::move(running);
  if (!run) co_return std::unexpected(run.error());
  co_return judge_gh_run(*run);
}

Task<CopilotAnswer> github_api_get(const GithubHttp& http, CopilotRequest request, std::string token) {
  auto path = copilot_request_path(request);
  if (!path) co_return std::unexpected(path.error());
  HttpRequest get;
  get.url = http.api_base + "/" + *path;
  get.headers = {{"Authorization", "Bearer " + token},
                 {"Accept", "application/vnd.github+json"},
                 {"X-GitHub-Api-Version", std::string(kApiVersion)}};
  // The status is handed on unjudged, since app_requests has to see a 401 to ask for a renewal.
  Task<std::expected<GithubAnswer, std::string>> sending = github_send(http, std::move(get));
  co_return co_await std::move(sending);
}

std::expected<std::string, std::string> parse_copilot_user(long status, const Json& body) {
  if (status != 200) return std::unexpected("copilot: HTTP " + std::to_string(status));
  const Json* login = member(body, "login");
  // The login is checked before it is returned because it goes into the path of the billing
  // requests. The error lists the answer's fields to show what came instead.
  if (login && login->is_string() && valid_short_token(login->get_ref<const std::string&>()))
    return login->get<std::string>();
  return std::unexpected("copilot: unexpected answer, fields " + field_list(body));
}

std::expected<UsageTotals, std::string> sum_copilot_usage_items(long status, const Json& body,
                                                                std::string_view unit_word) {
  UsageTotals totals;
  // A 404 counts as no usage and not as a failure: the totals stay at zero with any unset, and
  // parse_copilot_billing decides whether the other unit has something to show.
  if (status == 404) return totals;
  if (status != 200) return std::unexpected(trim("copilot: HTTP " + std::to_string(status) + " " + error_detail(body)));
  const Json* items = member(body, "usageItems");
  if (items == nullptr || !items->is_array())
    return std::unexpected("copilot: unexpected answer, fields " + field_list(body));
  for (const Json& item : *items) {
    // One hit in product, sku or unit type is enough. The fields are lowered by field(), so
    // unit_word must be given in lower case.
    const bool matches = field(item, "product").find("copilot") != std::string::npos ||
                         field(item, "sku").find("copilot") != std::string::npos ||
                         field(item, "unitType").find(unit_word) != std::string::npos;
    if (!matches) continue;
    const auto gross = json_number(member(item, "grossQuantity"));
    // An item without a gross quantity is left out entirely, while a missing discount or net
    // quantity counts as 0. Items of 300 gross, 300 discount, 0 net and 50 gross, 0 discount, 50
    // net add up to used 350, included 300, billed 50.
    if (!gross) continue;
    totals.used += *gross;
    totals.included += json_number(member(item, "discountQuantity")).value_or(0);
    totals.billed += json_number(member(item, "netQuantity")).value_or(0);
    totals.any = true;
  }
  return totals;
}

Json usage_totals_value(const UsageTotals& totals) {
  // Null means that no item matched; matching items that add up to zero still give an object with
  // zeros.
  if (!totals.any) return nullptr;
  return Json{{"used", finite_or_null(totals.used)},
              {"included", finite_or_null(totals.included)},
              {"billed", finite_or_null(totals.billed)}};
}

std::expected<Json, std::string> parse_copilot_billing(const CopilotAnswer& ai, const CopilotAnswer& premium,
                                                      std::string_view month) {
  // The two answers are not equal: a failed credits answer fails the reading, but a failed premium
  // answer is dropped as long as some credits item was found.
  if (!ai) return std::unexpected(ai.error());
  auto a = sum_copilot_usage_items(ai->status, ai->body, "credit");
  if (!a) return std::unexpected(a.error());
  // Starts as an error because there is no result yet. The empty text is a placeholder that the
  // next line replaces whenever premium holds an answer.
  std::expected<UsageTotals, std::string> p = std::unexpected(premium ? std::string() : premium.error());
  if (premium) p = sum_copilot_usage_items(premium->status, premium->body, "request");
  if (!p) {
    if (!a->any) return std::unexpected(p.error());
    return Json{{"month", month}, {"ai_credits", usage_totals_value(*a)}, {"premium_requests", nullptr}};
  }
  // Both answers were readable but neither held a matching item, for instance two 404s, so there
  // is nothing to show.
  if (!a->any && !p->any) return std::unexpected("copilot: no personal Copilot billing");
  return Json{{"month", month}, {"ai_credits", usage_totals_value(*a)}, {"premium_requests", usage_totals_value(*p)}};
}

Task<std::expected<Json, std::string>> read_copilot_usage(std::optional<std::filesystem::path> gh,
                                                         std::optional<std::string> client_id,
                                                         std::filesystem::path data_folder) {
  // Stays false without a client id, so the app path is entered only when has_github_tokens found
  // something stored.
  bool token = false;
  if (client_id) {
    auto probe = [&client_id] { return has_github_tokens(client_id); };
    token = co_await run_blocking(probe);
  }
  if (gh) {
    Task<std::expected<Json, std::string>> through_gh = gh_path(*gh);
    auto got = co_await std::move(through_gh);
    // The gh result stands if it is a reading, if no token is stored, or if the error is not about
    // signing in. A timeout of gh, for example, is reported unless it classifies as a sign-in
    // error.
    if (got || !token || !sign_in_error(got.error())) co_return got;
  } else if (!token) {
    co_return std::unexpected("GitHub CLI is not installed");
  }
  // The moves are the last use of both values; the probe that borrowed client_id has finished by
  // now.
  Task<std::expected<Json, std::string>> through_app = app_path(std::move(client_id), std::move(data_folder));
  co_return co_await std::move(through_app);
}

}  // namespace bv
