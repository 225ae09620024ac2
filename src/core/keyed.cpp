// The keyed-source table, keyed_request on the HTTP client, key-hosts.json, and the
// form check and masking of keys.
#include "core/keyed.hpp"

#include <array>

#include "core/files.hpp"
#include "core/http.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

constexpr KeyedEndpoint kOpenrouterTargets[] = {
    {"intl", "openrouter", "https://openrouter.ai", "/api/v1/key"}};
constexpr KeyedEndpoint kDeepseekTargets[] = {
    {"intl", "deepseek", "https://api.deepseek.com", "/user/balance"}};
constexpr KeyedEndpoint kKimiTargets[] = {
    {"intl", "kimi", "https://api.moonshot.ai", "/v1/users/me/balance"},
    {"cn", "kimi-cn", "https://api.moonshot.cn", "/v1/users/me/balance"}};
constexpr KeyedEndpoint kMinimaxTargets[] = {
    {"intl", "minimax", "https://api.minimax.io", "/v1/token_plan/remains"},
    {"cn", "minimax-cn", "https://api.minimaxi.com", "/v1/token_plan/remains"}};
constexpr KeyedEndpoint kOpenaiTargets[] = {
    {"intl", "openai", "https://api.openai.com", "/v1/organization/costs"}};
constexpr KeyedEndpoint kAnthropicTargets[] = {
    {"intl", "anthropic", "https://api.anthropic.com", "/v1/organizations/cost_report"}};

// The fixed prefixes of the providers' organization admin keys.
constexpr std::string_view kOpenaiPrefixes[] = {"sk-admin-"};
constexpr std::string_view kAnthropicPrefixes[] = {"sk-ant-admin"};
static_assert(kOpenaiPrefixes[0].size() == 9 && kAnthropicPrefixes[0].size() == 12);

constexpr HeaderView kAnthropicHeaders[] = {{"anthropic-version", "2023-06-01"}};

std::array<KeyedSource, 6>& table() {
  static std::array<KeyedSource, 6> rows{{
      {"openrouter", "OpenRouter", &kKeyItems[1], kOpenrouterTargets, {}, {}, std::nullopt, {}, {}, 5},
      {"deepseek", "DeepSeek", &kKeyItems[2], kDeepseekTargets, {}, {}, std::nullopt, {}, {}, 6},
      {"kimi", "Kimi", &kKeyItems[3], kKimiTargets, {}, {}, std::nullopt, {}, {}, 7},
      {"minimax", "MiniMax", &kKeyItems[4], kMinimaxTargets, {}, {}, std::nullopt, {}, {}, 8},
      {"openai", "OpenAI", &kKeyItems[5], kOpenaiTargets, {}, kOpenaiPrefixes, std::nullopt, {}, {},
       9},
      {"anthropic", "Anthropic", &kKeyItems[6], kAnthropicTargets, {}, kAnthropicPrefixes,
       "x-api-key", kAnthropicHeaders, {}, 10},
  }};
  return rows;
}

constexpr std::string_view kKeyHostsFile = "key-hosts.json";

// CR, LF or NUL in a header would split it or cut it short on the wire.
bool header_safe(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::span<const KeyedSource> keyed_sources() { return table(); }

const KeyedSource* keyed_source_by_id(std::string_view id) {
  for (const KeyedSource& row : table())
    if (row.id == id) return &row;
  return nullptr;
}

const KeyedSource* keyed_source_for_slot(std::size_t slot) {
  for (const KeyedSource& row : table())
    if (row.slot == slot) return &row;
  return nullptr;
}

bool set_keyed_operations(std::string_view id, KeyedAnswerReader reader,
                          KeyedQuerySuffix query_suffix) {
  for (KeyedSource& row : table()) {
    if (row.id != id) continue;
    row.answer_reader = std::move(reader);
    row.query_suffix = std::move(query_suffix);
    return true;
  }
  return false;
}

std::vector<KeyedTarget> keyed_targets(const KeyedSource& source, std::int64_t now_ms,
                                       const std::filesystem::path& data_folder) {
  const std::string suffix = source.query_suffix ? source.query_suffix(now_ms) : std::string();
  std::vector<KeyedTarget> out;
  out.reserve(source.targets.size());
  for (const KeyedEndpoint& target : source.targets) {
    out.push_back({std::string(target.label),
                   endpoint_base(data_folder, target.endpoint, target.public_base) +
                       std::string(target.path) +
                       suffix});
  }
  return out;
}

Task<std::expected<KeyedAnswer, std::string>> keyed_request(KeyedRequest request) {
  HttpRequest http;
  http.method = "GET";
  http.url = std::move(request.url);
  http.timeout = request.timeout;
  http.follow_redirects = false;
  http.headers.emplace_back("Accept", "application/json");
  if (request.key_header)
    http.headers.emplace_back(*request.key_header, request.key);
  else
    http.headers.emplace_back("Authorization", "Bearer " + request.key);
  for (auto& header : request.extra_headers) http.headers.push_back(std::move(header));

  for (const auto& [name, value] : http.headers)
    if (!header_safe(name) || !header_safe(value))
      co_return std::unexpected(request.source_name + ": could not start a request");

  auto sent = co_await http_send_async(std::move(http));
  if (!sent) co_return std::unexpected(http_error_text(request.source_name, sent.error()));
  co_return KeyedAnswer{parse_json(sent->body).value_or(Json(nullptr)), sent->status};
}

// An unresolved data folder (empty path) reads as empty and is never written, so the file
// cannot land in the working folder.
Json read_key_hosts(const std::filesystem::path& folder) {
  if (folder.empty()) return Json::object();
  Json hosts = read_json_file(folder / kKeyHostsFile, Json::object());
  return hosts.is_object() ? hosts : Json::object();
}

void update_key_hosts(const std::filesystem::path& folder, std::string_view source_id,
                      std::optional<std::string_view> label) {
  if (folder.empty()) return;
  Json hosts = read_key_hosts(folder);
  const std::string key(source_id);
  if (label)
    hosts[key] = std::string(*label);
  else
    hosts.erase(key);
  if (!ensure_dir(folder)) return;
  (void)write_json_file(folder / kKeyHostsFile, hosts);
}

bool key_text_valid(std::string_view text) {
  if (text.empty() || text.size() > 512) return false;
  Utf8Decoder decoder(text);
  while (auto step = decoder.next())
    if (!step->valid || is_unicode_space(step->cp) || is_control(step->cp)) return false;
  return true;
}

std::string mask_key(std::string_view key) {
  static constexpr std::string_view kBullets = "\u2022\u2022\u2022\u2022";
  const std::string text = utf8_lossy(key);
  const std::size_t count = count_chars(text);
  if (count <= 8) return std::string(kBullets);
  // Skip to the fourth character from the end.
  Utf8Decoder decoder(text);
  std::size_t seen = 0, tail = 0;
  while (auto step = decoder.next())
    if (++seen == count - 3) tail = step->offset;
  return std::string(kBullets) + text.substr(tail);
}

}  // namespace bv
