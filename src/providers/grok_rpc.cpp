// The agent's stream mixes log text, notifications and replies; only a line that is an
// object without "method" and with the awaited integer id is the reply.
#include "providers/grok_rpc.hpp"

#include "core/text.hpp"

namespace bv {
namespace {

bool is_reply_to(const Json& value, std::uint64_t id) {
  // The agent's own requests may carry the same id as ours; "method" tells them from replies.
  if (!value.is_object() || value.contains("method")) return false;
  auto it = value.find("id");
  if (it == value.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() == id;
  const std::int64_t v = it->get<std::int64_t>();
  // Negative ids are refused before the cast, which would otherwise turn -1 into the largest
  // unsigned value.
  return v >= 0 && static_cast<std::uint64_t>(v) == id;
}

}  // namespace

std::string without_controls(std::string_view text, size_t max_chars) {
  std::string kept;
  size_t count = 0;
  Utf8Decoder decoder(text);
  // The limit counts kept characters, not bytes, and dropped ones cost nothing: "a", a tab and "b"
  // with a limit of 2 give "ab".
  while (count < max_chars) {
    auto step = decoder.next();
    if (!step) break;
    if (step->cp < 0x20 || (step->cp >= 0x7F && step->cp <= 0x9F)) continue;
    append_utf8(kept, step->cp);
    ++count;
  }
  return kept;
}

std::expected<std::string, std::string> rpc_initialize(std::uint64_t id, std::string_view method) {
  Json params = Json::object();
  // Only "initialize" has parameters; the billing request goes out with an empty object.
  if (method == "initialize") {
    params = {{"protocolVersion", 1},
              {"clientCapabilities", Json::object()},
              {"clientInfo", {{"name", "brimvane"}, {"version", "1.0.42"}}}};
  } else if (method != "_x.ai/billing") {
    return std::unexpected("grok: method " + std::string(method) + " is not allowed");
  }
  // Json keeps members in name order, which is the order the line needs.
  const Json request = {{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}};
  // The line feed ends the message. Compact JSON escapes line feeds inside strings, so one request
  // is always one line.
  return json_compact(request) + "\n";
}

RpcWait rpc_read_reply(std::chrono::milliseconds limit, LineReader& lines, std::uint64_t id) {
  // The deadline is fixed here, once, so the lines rpc_call skips do not extend the wait.
  return RpcWait{&lines, id, std::chrono::steady_clock::now() + limit};
}

Task<RpcReply> rpc_call(RpcWait wait) {
  for (;;) {
    LineReader::Line line = co_await wait.lines->next_line(wait.deadline);
    if (line.status == LineReader::Status::timeout) co_return RpcReply{RpcReply::timeout, nullptr};
    // Every outcome other than a line or a timeout counts as closed, read failures included.
    if (line.status != LineReader::Status::line) co_return RpcReply{RpcReply::closed, nullptr};
    auto value = parse_json(line.text);
    if (value && is_reply_to(*value, wait.id)) co_return RpcReply{RpcReply::reply, std::move(*value)};
  }
}

std::string rpc_error_text(const Json& error, std::string_view member) {
  if (!error.is_object()) return "";
  auto it = error.find(member);
  if (it == error.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  return json_compact(*it);
}

std::string classify_rpc_error(const Json& error) {
  // Message and data are searched together in lower case, so "Unauthorized" in either is found.
  // This comes before the code test, so a sign-in problem wins over any code.
  const std::string text =
      ascii_lowercase(rpc_error_text(error, "message") + " " + rpc_error_text(error, "data"));
  for (std::string_view word : {"authentication required", "grok login", "not authenticated",
                                "unauthorized", "not logged in"})
    if (text.find(word) != std::string::npos) return "grok: not signed in";
  // -32601 is JSON-RPC's code for an unknown method. Unsigned values are excluded because a huge
  // one could wrap to that negative number when read as signed.
  if (error.is_object())
    if (auto code = error.find("code");
        code != error.end() && code->is_number_integer() && code->get<std::int64_t>() == -32601 &&
        !(code->is_number_unsigned()))
      return "grok: format changed, method not found";

  std::string kept = without_controls(rpc_error_text(error, "message"), 120);
  // A message that is missing, or blank once control characters are gone, still yields a readable
  // "grok: error".
  if (trim_view(kept).empty()) kept = "error";
  return "grok: " + kept;
}

}  // namespace bv
