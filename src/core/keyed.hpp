// The six web-API sources that authenticate with the user's key: their table, the one HTTP
// request they all send, the file remembering which regional host took a key, and the checks
// and masking of typed keys.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/key_cache.hpp"

namespace bv {

// One regional host of a source as the table holds it. The base URL is looked up under
// `endpoint` first (core/settings endpoint_base), so tests can point it at loopback.
struct KeyedEndpoint {
  std::string_view label;        // "intl" or "cn"
  std::string_view endpoint;     // the name endpoint_base knows the host by
  std::string_view public_base;  // "https://<host>"
  std::string_view path;
};

// A target with its URL completed for one read.
struct KeyedTarget {
  std::string label;
  std::string url;
};

// Turns one answer (null when the body was not JSON), its status and the target's label into
// the source's reading or an error text.
using KeyedAnswerReader =
    std::function<std::expected<Json, std::string>(const Json& answer, long status,
                                                   std::string_view label)>;
// The query text appended to every target URL, for the current time in ms since the epoch.
using KeyedQuerySuffix = std::function<std::string(std::int64_t now_ms)>;

using HeaderView = std::pair<std::string_view, std::string_view>;

struct KeyedSource {
  std::string_view id;
  std::string_view name;
  const KeyItem* key_item;
  std::span<const KeyedEndpoint> targets;
  KeyedAnswerReader answer_reader;  // empty until the reader layer registers it
  std::span<const std::string_view> required_prefixes;
  std::optional<std::string_view> key_header;  // none: "Authorization: Bearer <key>"
  std::span<const HeaderView> extra_headers;
  KeyedQuerySuffix query_suffix;  // empty: nothing is appended
  std::uint8_t slot;              // the provider table row
};

// openrouter, deepseek, kimi, minimax, openai, anthropic.
std::span<const KeyedSource> keyed_sources();
const KeyedSource* keyed_source_by_id(std::string_view id);
const KeyedSource* keyed_source_for_slot(std::size_t slot);

// Installs a source's answer reader and query suffix; false for an unknown id. Call at
// start-up, before any read uses the table.
bool set_keyed_operations(std::string_view id, KeyedAnswerReader reader,
                          KeyedQuerySuffix query_suffix = {});

// One target per table entry, in order, URL = base + path + the query suffix for now_ms;
// the bases come from the settings of `data_folder`.
std::vector<KeyedTarget> keyed_targets(const KeyedSource& source, std::int64_t now_ms,
                                       const std::filesystem::path& data_folder);

struct KeyedRequest {
  std::optional<std::string> key_header;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  std::string url;
  std::string key;
  std::string source_name;  // the display name every error text starts with
  std::chrono::milliseconds timeout{10000};  // for the whole request; tests shorten it
};

struct KeyedAnswer {
  Json value;  // null when the body was not JSON
  long status = 0;
};

// GET with a 10 s time-out for the whole request, redirects not followed (the key header
// would travel to the redirect's host). Any HTTP status is an answer; failures
// are name + ": could not start a request" / ": timed out" / ": could not connect" /
// ": request failed".
Task<std::expected<KeyedAnswer, std::string>> keyed_request(KeyedRequest request);

// The object of key-hosts.json in `folder`; empty when missing, unreadable or not an object.
Json read_key_hosts(const std::filesystem::path& folder);
// Sets (with a label) or removes (without) the source's member and rewrites the file;
// failures are ignored.
void update_key_hosts(const std::filesystem::path& folder, std::string_view source_id,
                      std::optional<std::string_view> label);

// 1 to 512 bytes of valid UTF-8 with no white space and no control character.
bool key_text_valid(std::string_view text);
// "••••" followed by the last 4 characters when the key has more than 8, else "••••".
std::string mask_key(std::string_view key);

}  // namespace bv
