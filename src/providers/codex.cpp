// The Codex app-server conversation: initialize, the rate limits, then optionally the
// account, each reply matched by its fixed id; anything else on the stream is passed over.
#include "providers/codex.hpp"

#include <algorithm>

#include "core/detect.hpp"
#include "core/process.hpp"
#include "core/text.hpp"
#include "providers/accounts_profile.hpp"

namespace bv {
namespace fs = std::filesystem;

namespace {

// The error_code overload turns a failed lookup into false instead of an exception. It follows
// links, so a link whose target is gone does not count as a regular file.
bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Looks at the entry itself and not at a link's target, so a symbolic link counts even when it
// points nowhere, and so does a directory.
bool exists_any(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The reply's id when it is a whole number from 0 up; a float such as 1.0 is no id.
std::optional<uint64_t> reply_id(const Json& line) {
  if (!line.is_object()) return std::nullopt;
  auto it = line.find("id");
  if (it == line.end() || !it->is_number_integer()) return std::nullopt;
  // Unsigned values are read as such first, since one above the int64_t maximum would not survive
  // the signed read below. An id of -1 gives none.
  if (it->is_number_unsigned()) return it->get<uint64_t>();
  const int64_t v = it->get<int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<uint64_t>(v);
}

// Keeps the server's own message when it is a string. An error of another shape still ends as a
// text with the same prefix.
std::string rate_limit_error(const Json& error) {
  if (error.is_object())
    if (auto m = error.find("message"); m != error.end() && m->is_string())
      return "codex: " + m->get<std::string>();
  return "codex: error";
}

// Takes null and non-objects so that calls can be nested: the first missing level gives null for
// the whole chain. The pointer points into the given object and must not outlive it.
const Json* member(const Json* object, const char* key) {
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

SteadyTime earlier(SteadyTime a, SteadyTime b) { return std::min(a, b); }

}  // namespace

std::expected<fs::path, std::string> find_codex_binary_in(std::span<const std::string> places) {
  // A kept path that is no longer a regular file is passed over, and the next place found replaces
  // it. The order of places decides between several installs.
  if (auto kept = kept_codex_path(); kept && is_regular(*kept)) return *kept;
  for (const std::string& place : places)
    if (exists_any(place)) {
      keep_codex_path(place);
      return fs::path(place);
    }
  return std::unexpected(std::string(kCodexNotInstalled));
}

std::expected<fs::path, std::string> find_codex_binary() {
  // The span only views these strings, so the list has to stay in a local until the call returns.
  const auto places = codex_places();
  return find_codex_binary_in(places);
}

Task<std::expected<CodexRead, std::string>> read_codex_app_server_with(
    fs::path codex, std::optional<std::pair<std::string, std::string>> env, bool read_account,
    CodexTimes times) {
  Command command(codex.string());
  command.arg("app-server");
  if (env) command.env(env->first, env->second);
  // The child's stderr is discarded, so it cannot block on a pipe that nobody reads.
  command.stdin_mode(Stdio::pipe).stdout_mode(Stdio::pipe).stderr_mode(Stdio::null);
  auto spawned = command.spawn();
  if (!spawned) co_return std::unexpected("codex: " + spawned.error());
  Child child = std::move(*spawned);  // killed when this frame goes
  auto in = child.take_stdin();
  if (!in) co_return std::unexpected(std::string("no stdin"));
  auto out = child.take_stdout();
  if (!out) co_return std::unexpected(std::string("no stdout"));
  LineReader lines = stdout_line_reader(std::move(*out));

  if (auto w = co_await in->write_all(kCodexInitializeLine); !w) co_return std::unexpected(w.error());
  // Set once, after the initialize line is written, and not renewed by lines that arrive. With 15
  // s in all, an initialize reply after 6 s leaves 9 s for the rate limits.
  const SteadyTime deadline =
      std::chrono::steady_clock::now() +
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(times.conversation);

  CodexRead read;
  for (;;) {
    auto line = co_await lines.next_line(deadline);
    if (line.status == LineReader::Status::timeout)
      co_return std::unexpected(std::string("codex timed out"));
    if (line.status != LineReader::Status::line)
      co_return std::unexpected(std::string("codex closed"));
    const auto value = parse_json(line.text);
    // A line that is not JSON, or has no usable id, leaves id empty. It then equals neither 0 nor
    // 1 and the loop reads on, so the id 1 branch can rely on value holding an object.
    const auto id = value ? reply_id(*value) : std::nullopt;
    if (id == 0u) {
      // Whatever initialize answered, errors included, the conversation goes on.
      if (auto w = co_await in->write_all(kCodexRateLimitsLines); !w)
        co_return std::unexpected(w.error());
    } else if (id == 1u) {
      if (auto e = value->find("error"); e != value->end())
        co_return std::unexpected(rate_limit_error(*e));
      auto r = value->find("result");
      read.rate_limits = r == value->end() ? Json(nullptr) : *r;
      break;
    }
  }
  if (!read_account) co_return read;

  // The account is a bonus: its lack, or a lost stream, keeps the reading.
  if (auto w = co_await in->write_all(kCodexAccountLine); !w) co_return read;
  // If the limits arrive 5 s into a 15 s conversation, the account may take until 8 s, and a
  // timeout there keeps the reading. If they arrive at 13 s, the limit stays at 15 s, and a
  // timeout there is an error.
  const SteadyTime account_deadline = earlier(
      deadline, std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(times.account));
  for (;;) {
    auto line = co_await lines.next_line(account_deadline);
    if (line.status == LineReader::Status::timeout) {
      // The whole conversation's limit came first.
      if (account_deadline == deadline) co_return std::unexpected(std::string("codex timed out"));
      co_return read;
    }
    if (line.status != LineReader::Status::line) co_return read;
    const auto value = parse_json(line.text);
    if (!value || reply_id(*value) != 2u) continue;
    // An error reply or a result without an account object ends the wait too, with email and plan
    // left unset.
    if (const Json* account = member(member(&*value, "result"), "account");
        account && account->is_object()) {
      if (const Json* e = member(account, "email")) read.email = email_from_json(*e);
      if (const Json* p = member(account, "planType")) read.plan = plan_from_json(*p);
    }
    co_return read;
  }
}

Task<std::expected<CodexRead, std::string>> read_codex_app_server(
    std::optional<std::pair<std::string, std::string>> env, bool read_account) {
  auto codex = find_codex_binary();
  if (!codex) co_return std::unexpected(codex.error());
  co_return co_await read_codex_app_server_with(*codex, std::move(env), read_account);
}

}  // namespace bv
