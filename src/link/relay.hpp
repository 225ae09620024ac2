// The relay request (one exchange with an optional JSON body and the X-BV-Auth
// credential) and the unpairing that uses it before removing the phone here.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "link/phone_link.hpp"

namespace bv {

struct RelayAnswer {
  uint16_t status = 0;
  std::optional<Json> body;  // absent when empty or not JSON
  std::optional<int64_t> retry_after;
};

inline constexpr std::string_view kRelayUnreachable = "unreachable";
inline constexpr std::chrono::milliseconds kRelayTimeout{15000};

// A Retry-After value as a signed decimal; none for anything else.
std::optional<int64_t> parse_retry_after(std::string_view value);

// Blocking; never follows a redirect. Every failure to send or receive: "unreachable".
std::expected<RelayAnswer, std::string> relay_request(
    std::string_view method, std::string url, const std::optional<Json>& body,
    const std::optional<std::string>& auth, std::chrono::milliseconds timeout = kRelayTimeout);

// Tells the relay at `relay_base` when the phone's keys are at hand (an empty or
// non-https base sends nothing), then removes the phone here whatever it said. True
// only when the relay answered 204. Blocking.
bool phone_unpair(const PhoneLinkEnv& env, std::string_view relay_base, std::string_view id,
                  std::chrono::milliseconds timeout = kRelayTimeout);

}  // namespace bv
