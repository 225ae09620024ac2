// The provider table as data, and its lookup by id or alias.
#include "core/providers.hpp"

#include <utility>

namespace bv {
namespace {

using std::chrono::seconds;

// Holds the provider rows as compile-time constants and hands them out as one fixed-size span or
// through a linear search by id or alias. Rows refer to the link and wait arrays by span, so those
// arrays sit at namespace scope and live as long as the table. Two static_asserts tie each row's
// index to its position and the header's named positions to the ids, so a reordering stops the
// build until both agree. Nothing here changes at run time, so callers share the table without a
// lock.
constexpr std::int64_t kWaitsShort[] = {60000, 120000};
// Milliseconds in the order they are used. Paired with a stale time of 900000, these give waits of
// 2 and 5 minutes, then 15 minutes, since the schedule's stale time doubles as its last wait.
constexpr std::int64_t kWaitsLong[] = {120000, 300000};
constexpr std::int64_t kWaitsKiro[] = {300000};
constexpr std::int64_t kWaitsJetbrains[] = {60000};

// Link keys are unique across these arrays, not just within one, so a new key must not repeat one
// from another provider.
constexpr ProviderLink kManusLinks[] = {
    {"manus-keys", "https://manus.im/app?show_settings=integrations&app_name=api"}};
constexpr ProviderLink kAntigravityLinks[] = {
    {"antigravity-download", "https://antigravity.google/download"}};
constexpr ProviderLink kCodexLinks[] = {
    {"codex-app", "https://openai.com/codex/"},
    {"codex-install", "https://developers.openai.com/codex/cli/"}};
constexpr ProviderLink kClaudeLinks[] = {
    {"claude-desktop", "https://claude.ai/download"},
    {"claude-install", "https://docs.claude.com/en/docs/claude-code/quickstart"}};
constexpr ProviderLink kGrokLinks[] = {{"grok-install", "https://docs.x.ai/docs/overview"}};
constexpr ProviderLink kOpenrouterLinks[] = {
    {"openrouter-keys", "https://openrouter.ai/settings/keys"}};
constexpr ProviderLink kDeepseekLinks[] = {
    {"deepseek-keys", "https://platform.deepseek.com/api_keys"}};
constexpr ProviderLink kKimiLinks[] = {
    {"kimi-keys", "https://platform.moonshot.ai/console/api-keys"},
    {"kimi-keys-cn", "https://platform.moonshot.cn/console/api-keys"}};
constexpr ProviderLink kMinimaxLinks[] = {
    {"minimax-keys", "https://platform.minimax.io/user-center/basic-information/interface-key"},
    {"minimax-keys-cn",
     "https://platform.minimaxi.com/user-center/basic-information/interface-key"}};
constexpr ProviderLink kOpenaiLinks[] = {
    {"openai-admin-keys", "https://platform.openai.com/settings/organization/admin-keys"}};
constexpr ProviderLink kAnthropicLinks[] = {
    {"anthropic-admin-keys", "https://console.anthropic.com/settings/admin-keys"}};
constexpr ProviderLink kCopilotLinks[] = {
    {"gh-install", "https://cli.github.com/"},
    {"copilot-usage",
     "https://docs.github.com/en/copilot/how-tos/manage-and-track-spending/monitor-premium-requests"},
    {"github-device", "https://github.com/login/device"},
    {"github-authorizations", "https://github.com/settings/applications"}};
constexpr ProviderLink kKiroLinks[] = {{"kiro-install", "https://kiro.dev/docs/cli/"}};
constexpr ProviderLink kJetbrainsLinks[] = {
    {"jetbrains-ai",
     "https://www.jetbrains.com/help/ai-assistant/installation-guide-ai-assistant.html"}};

// The result only views `waits`, so pass an array with static storage; a temporary would leave the
// row with a dangling span.
constexpr ProviderSchedule every(std::int64_t stale_after_ms, std::span<const std::int64_t> waits) {
  return ProviderSchedule{stale_after_ms, waits};
}

constexpr auto K = ProviderKind::user_key;
constexpr auto L = ProviderKind::local_cli;

// Rows are filled by position, so their values must follow the field order of ProviderInfo.
// `uses_cli` and the kind are set independently: codex is a local_cli row that takes no
// command-line permit. A nullopt schedule and a zero time-out are separate choices too; claude has
// both, codex only the first.
constexpr std::array<ProviderInfo, kProviderCount> kProviders{{
    {seconds{12}, "m", "manus", kManusLinks, every(270000, kWaitsShort), false, K, 0},
    {seconds{20}, "a", "antigravity", kAntigravityLinks, std::nullopt, false,
     ProviderKind::local_process, 1},
    {seconds{20}, "x", "codex", kCodexLinks, std::nullopt, false, L, 2},
    {seconds{0}, "c", "claude", kClaudeLinks, std::nullopt, true, L, 3},
    {seconds{8}, "g", "grok", kGrokLinks, every(900000, kWaitsLong), true, L, 4},
    {seconds{12}, "openrouter", "openrouter", kOpenrouterLinks, every(900000, kWaitsLong), false, K, 5},
    {seconds{12}, "deepseek", "deepseek", kDeepseekLinks, every(900000, kWaitsLong), false, K, 6},
    {seconds{12}, "kimi", "kimi", kKimiLinks, every(900000, kWaitsLong), false, K, 7},
    {seconds{12}, "minimax", "minimax", kMinimaxLinks, every(900000, kWaitsLong), false, K, 8},
    {seconds{12}, "openai", "openai", kOpenaiLinks, every(900000, kWaitsLong), false, K, 9},
    {seconds{12}, "anthropic", "anthropic", kAnthropicLinks, every(900000, kWaitsLong), false, K, 10},
    {seconds{10}, "copilot", "copilot", kCopilotLinks, every(900000, kWaitsLong), true, L, 11},
    {seconds{10}, "kiro", "kiro", kKiroLinks, every(900000, kWaitsKiro), true, L, 12},
    {seconds{2}, "jetbrains", "jetbrains", kJetbrainsLinks, every(60000, kWaitsJetbrains), false,
     ProviderKind::local_file, 13},
}};

constexpr bool indexes_match_positions() {
  // Also catches a row left out at the end: std::array would fill the gap with a zeroed row, whose
  // index 0 differs from its position 13.
  for (std::size_t i = 0; i < kProviders.size(); ++i)
    if (kProviders[i].index != i) return false;
  return true;
}
static_assert(indexes_match_positions());

// The named positions name the rows they stand for.
constexpr bool names_match_rows() {
  // Covers what the index check cannot see: two rows swapped with their index values corrected
  // would pass there, but fail here because kKimi, say, would land on another id. A new provider
  // needs its pair in this list, or its constant goes unchecked.
  constexpr std::pair<std::size_t, std::string_view> kNamed[] = {
      {kManus, "manus"},       {kAntigravity, "antigravity"}, {kCodex, "codex"},
      {kClaude, "claude"},     {kGrok, "grok"},               {kOpenrouter, "openrouter"},
      {kDeepseek, "deepseek"}, {kKimi, "kimi"},               {kMinimax, "minimax"},
      {kOpenai, "openai"},     {kAnthropic, "anthropic"},     {kCopilot, "copilot"},
      {kKiro, "kiro"},         {kJetbrains, "jetbrains"}};
  for (const auto& [row, id] : kNamed)
    if (kProviders[row].id != id) return false;
  return true;
}
static_assert(names_match_rows());

}  // namespace

std::span<const ProviderInfo, kProviderCount> provider_table() { return kProviders; }

// Matching is exact and case-sensitive: "x" and "codex" both give row 2, "X" gives null. Id and
// alias are tested row by row, so an alias equal to a later row's id would hide that row. The
// pointer refers to static data and never needs freeing.
const ProviderInfo* provider_by_id(std::string_view name) {
  for (const ProviderInfo& row : kProviders)
    if (row.id == name || row.alias == name) return &row;
  return nullptr;
}

}  // namespace bv
