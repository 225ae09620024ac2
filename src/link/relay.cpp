// The relay exchange of an unpairing: DELETE <relay>/v1/phones/<id>, authenticated by
// "<id>:<key>" in X-BV-Auth. The credential goes only over https (or to this machine)
// and never into a log line.
#include "link/relay.hpp"

#include <limits>
#include <mutex>

#include "core/http.hpp"
#include "core/report_sender.hpp"
#include "link/phone_store.hpp"

namespace bv {
namespace {

// Our own ids only: they end up in the request's path.
bool is_phone_id(std::string_view id) {
  // Matches what new_phone_id makes. Characters such as "/", "?" or "." that could change the path
  // are refused along with uppercase digits.
  if (id.size() != 8) return false;
  for (char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// 64 hex digits decode to the required 32 bytes. phone_unpair uses the result only as a test and
// sends the hex text as stored.
std::optional<std::string> usable_key(std::string_view hex) {
  auto bytes = hex_decode(hex);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return *bytes;
}

}  // namespace

// "120" gives 120 and "-5" gives -5; an HTTP date, a lone sign, an empty value or one with spaces
// gives none.
std::optional<int64_t> parse_retry_after(std::string_view value) {
  for (unsigned char c : value) {
    if (!((c >= 32 && c <= 126) || c == '\t')) return std::nullopt;
  }
  bool negative = false;
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
    negative = value.front() == '-';
    value.remove_prefix(1);
  }
  if (value.empty()) return std::nullopt;
  // Accumulated on the negative side, so that the lowest value fits too.
  int64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined. With n at -922337203685477580,
    // a next digit 8 lands exactly on the lowest value; for 9 the bound is -922337203685477579 and
    // the number is refused.
    if (n < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
    n = n * 10 - d;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so "9223372036854775808" is refused while the
    // same digits after a minus sign are accepted.
    if (n == std::numeric_limits<int64_t>::min()) return std::nullopt;
    n = -n;
  }
  return n;
}

std::expected<RelayAnswer, std::string> relay_request(std::string_view method, std::string url,
                                                      const std::optional<Json>& body,
                                                      const std::optional<std::string>& auth,
                                                      std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = std::string(method);
  request.url = std::move(url);
  request.timeout = timeout;
  // Keeps X-BV-Auth at the given url; a 3xx comes back to the caller as an ordinary status.
  request.follow_redirects = false;
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = json_compact(*body);
  }
  if (auth) request.headers.emplace_back("X-BV-Auth", *auth);
  auto response = http_send(request);
  // Only a failed exchange is an error here. A 404 or 500 is an answer for the caller to judge.
  if (!response) return std::unexpected(std::string(kRelayUnreachable));
  RelayAnswer answer;
  answer.status = static_cast<uint16_t>(response->status);
  if (const std::string* retry = find_header(response->headers, "Retry-After")) {
    answer.retry_after = parse_retry_after(*retry);
  }
  if (auto parsed = parse_json(response->body)) answer.body = std::move(*parsed);
  return answer;
}

bool phone_unpair(const PhoneLinkEnv& env, std::string_view relay_base, std::string_view id,
                  std::chrono::milliseconds timeout) {
  bool relay_ok = false;
  // The relay is told first because its credential comes from the secret that forget_phone_secret
  // deletes below. An unknown id or unusable key skips the request, not the local removal.
  if (!relay_base.empty() && usable_ingest_base(relay_base) && is_phone_id(id)) {
    if (auto secret = load_phone_secret(id)) {
      auto prk0 = usable_key(secret->prk0);
      auto prk = usable_key(secret->prk);
      if (prk0 && prk) {
        std::string url = std::string(relay_base) + "/v1/phones/" + std::string(id);
        std::string auth = std::string(id) + ":" + secret->prk;
        auto answer = relay_request("DELETE", std::move(url), std::nullopt, auth, timeout);
        relay_ok = answer && answer->status == 204;
      }
    }
  }
  {
    // Taken after the request, so a relay that runs into the timeout does not hold up other
    // changes of phone.json.
    std::lock_guard store_lock(phone_store_lock());
    PhoneStore store = load_phone_store(env.data_dir);
    std::erase_if(store.phones, [id](const StoredPhone& p) { return p.id == id; });
    (void)save_phone_store(env.data_dir, store);
  }
  forget_phone_secret(id);
  forget_phone_delivery(id);
  if (env.log) env.log(std::string("phone: unpaired here (relay told: ") + (relay_ok ? "true" : "false") + ")");
  if (env.changed) env.changed();
  return relay_ok;
}

}  // namespace bv
