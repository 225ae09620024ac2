// JSON-RPC 2.0 over an agent's standard streams: the request lines the Grok reader may
// send, the wait for the reply with a given id, and the wording of error replies.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/async.hpp"
#include "core/json.hpp"
#include "core/process.hpp"

namespace bv {

// The compact request line with its line feed: members id, jsonrpc, method, params in
// that order. Only "initialize" and "_x.ai/billing" may be sent; any other method gives
// "grok: method <name> is not allowed".
std::expected<std::string, std::string> rpc_initialize(std::uint64_t id, std::string_view method);

// A prepared wait for the reply to request `id`, due by `deadline` (monotonic).
struct RpcWait {
  LineReader* lines;
  std::uint64_t id;
  SteadyTime deadline;
};
RpcWait rpc_read_reply(std::chrono::milliseconds limit, LineReader& lines, std::uint64_t id);

// How a wait ended: the reply object, the end of the agent's output (or a read
// failure), or the deadline.
struct RpcReply {
  enum Status { reply, closed, timeout } status;
  Json value;
};
inline constexpr std::string_view kGrokClosed = "grok closed before answering";
// Passes over lines that are not JSON objects, that carry a "method", or whose "id" is
// not the awaited whole number (1.0 is no id).
Task<RpcReply> rpc_call(RpcWait wait);

// A member of an error object as text: a string as it is, any other value as compact
// JSON, "" when missing or when `error` is no object.
std::string rpc_error_text(const Json& error, std::string_view member);
// "grok: not signed in", "grok: format changed, method not found", or "grok: " and the
// message without control characters (at most 120 characters; "error" when blank).
std::string classify_rpc_error(const Json& error);

// The first `max_chars` characters that are not U+0000..U+001F or U+007F..U+009F.
std::string without_controls(std::string_view text, size_t max_chars);

}  // namespace bv
