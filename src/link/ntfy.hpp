// ntfy messages: one JSON publish to the service's base address per call, no retry,
// no log line.
#pragma once
#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace bv {

inline constexpr std::string_view kNtfyPublicBase = "https://ntfy.sh";
inline constexpr std::chrono::milliseconds kNtfyTimeout{10000};
inline constexpr std::string_view kInvalidTopic = "invalid topic";

// Non-empty, ASCII letters, digits, "-" and "_" only.
bool valid_ntfy_topic(std::string_view topic);

// Blocking. "invalid topic" sends nothing; a failed exchange or a 4xx/5xx answer is
// the client's description of it.
std::expected<void, std::string> ntfy_send(std::string_view base, std::string_view topic,
                                           std::string_view title, std::string_view message,
                                           std::chrono::milliseconds timeout = kNtfyTimeout);

}  // namespace bv
