// The Copilot usage of the signed-in GitHub user for the current UTC month: premium
// requests and AI credits, read through the gh tool's own sign-in or with the app's token.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/process.hpp"
#include "providers/github_app.hpp"

namespace bv {

enum class CopilotUnit { ai_credit, premium_request };

// The user request, or one billing request of a month.
struct CopilotRequest {
  bool billing = false;
  CopilotUnit unit = CopilotUnit::ai_credit;
  std::string login;
  int year = 0;
  int month = 0;
  static CopilotRequest user() { return {}; }
  static CopilotRequest usage(CopilotUnit unit, std::string login, int year, int month) {
    return {true, unit, std::move(login), year, month};
  }
};

struct GhApiAnswer {
  std::optional<std::uint16_t> status;
  std::vector<std::string> scopes;    // x-oauth-scopes
  std::vector<std::string> accepted;  // x-accepted-oauth-scopes
  bool scopes_header = false;         // x-oauth-scopes was present
  Json body;
};

// Either way's answer, judged down to a status and a body.
using CopilotAnswer = std::expected<GithubAnswer, std::string>;

struct UsageTotals {
  bool any = false;
  double used = 0, included = 0, billed = 0;
};

// "user", or "users/<login>/settings/billing/<unit>/usage?year=Y&month=M"; "copilot: not asked".
std::expected<std::string, std::string> copilot_request_path(const CopilotRequest& request);

// The text of `gh api --include`: status line, scope headers and the JSON body.
GhApiAnswer parse_gh_output(std::string_view out);
// The run judged: sign-in and scope problems, a run without a status line, or the answer.
std::expected<GhApiAnswer, std::string> judge_gh_run(const CliOutput& run);
Task<std::expected<GhApiAnswer, std::string>> gh_api_get(std::filesystem::path gh, CopilotRequest request);
// A GET with the app's token.
Task<CopilotAnswer> github_api_get(const GithubHttp& http, CopilotRequest request, std::string token);

std::expected<std::string, std::string> parse_copilot_user(long status, const Json& body);
// unit word "credit" or "request".
std::expected<UsageTotals, std::string> sum_copilot_usage_items(long status, const Json& body,
                                                                std::string_view unit_word);
Json usage_totals_value(const UsageTotals& totals);
std::expected<Json, std::string> parse_copilot_billing(const CopilotAnswer& ai, const CopilotAnswer& premium,
                                                      std::string_view month);

// The read of the copilot source: gh when found (the app path after a gh sign-in error when
// a token is stored), else the app path with a token, else "GitHub CLI is not installed".
Task<std::expected<Json, std::string>> read_copilot_usage(std::optional<std::filesystem::path> gh,
                                                         std::optional<std::string> client_id,
                                                         std::filesystem::path data_folder);

}  // namespace bv
