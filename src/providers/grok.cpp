// One agent per read: it lives in a process group of its own, which gets TERM when the
// conversation ends and KILL only when the agent outlives the grace time.
#include "providers/grok.hpp"

#include <utility>
#include <vector>

#include "core/detect.hpp"
#include "core/error_clean.hpp"
#include "core/poll_log.hpp"
#include "core/providers.hpp"
#include "core/text.hpp"
#include "providers/grok_billing.hpp"
#include "providers/grok_rpc.hpp"
#include "refresh/dispatch.hpp"

namespace bv {
namespace {

using std::chrono::milliseconds;

// A limit is a length of time; this turns it into a point on the steady clock, so changes to the
// system's date or time cannot stretch or shorten a wait.
SteadyTime after(milliseconds limit) { return std::chrono::steady_clock::now() + limit; }

// Runs /bin/kill against the group and waits for it; a failure to run it is ignored.
Task<void> signal_group(const char* signal, pid_t pid) {
  auto kill = kill_group_command(signal, pid).spawn();
  if (kill) (void)co_await kill->wait();
}

// Both waits are bounded, by 800 ms after TERM and 500 ms after KILL by default, so a stubborn
// agent cannot hold the read for long. The status of the second wait is dropped because no
// stronger step is left.
Task<void> stop_agent(Child& child, const GrokLimits& limits) {
  // Without a positive pid there is no group to signal.
  if (child.pid() <= 0) co_return;
  co_await signal_group("-TERM", child.pid());
  Child::Wait waited = co_await child.wait(after(limits.after_term));
  if (waited.status == Child::WaitStatus::exited) co_return;
  co_await signal_group("-KILL", child.pid());
  (void)co_await child.wait(after(limits.after_kill));
}

// Callers must have seen an "error" member first, because the lookup on a const object does not
// supply a missing one.
std::expected<Json, std::string> error_of(const Json& reply) {
  return std::unexpected(classify_rpc_error(reply["error"]));
}

// The request, then its reply; stdin and the line reader go when this returns.
Task<std::expected<Json, std::string>> converse(Child& child, milliseconds initialize_limit,
                                                milliseconds billing_limit) {
  auto in = child.take_stdin();
  if (!in) co_return std::unexpected(std::string("no stdin"));
  auto out = child.take_stdout();
  if (!out) co_return std::unexpected(std::string("no stdout"));
  // One reader serves both replies; lines that arrive around the first reply stay in the same
  // stream for the second wait.
  LineReader lines = stdout_line_reader(std::move(*out));

  // The result is used unchecked because rpc_initialize fails only for names outside its two
  // allowed methods, and both names used here are allowed.
  const std::string initialize = *rpc_initialize(1, "initialize");
  if (auto w = co_await in->write_all(initialize); !w) co_return std::unexpected("grok: " + w.error());
  RpcReply reply = co_await rpc_call(rpc_read_reply(initialize_limit, lines, 1));
  if (reply.status == RpcReply::timeout)
    co_return std::unexpected(std::string("grok timed out (initialize)"));
  if (reply.status == RpcReply::closed) co_return std::unexpected(std::string(kGrokClosed));
  // Presence alone counts: an "error" that is null also ends the conversation, with the text
  // "grok: error".
  if (reply.value.contains("error")) co_return error_of(reply.value);

  // A new id keeps a stray second answer to request 1 from being taken for the billing reply.
  const std::string billing = *rpc_initialize(2, "_x.ai/billing");
  if (auto w = co_await in->write_all(billing); !w) co_return std::unexpected("grok: " + w.error());
  reply = co_await rpc_call(rpc_read_reply(billing_limit, lines, 2));
  if (reply.status == RpcReply::timeout)
    co_return std::unexpected(std::string("grok timed out (billing)"));
  if (reply.status == RpcReply::closed) co_return std::unexpected(std::string(kGrokClosed));
  if (reply.value.contains("error")) co_return error_of(reply.value);
  // A reply without "result" is passed on as null, which the parser turns into "grok: format
  // changed, fields none".
  auto result = reply.value.find("result");
  co_return parse_billing_period(result == reply.value.end() ? Json(nullptr) : *result);
}

}  // namespace

void StderrTail::append(std::string_view block) {
  // The collector task may append while read_grok copies the bytes for its log line, so both sides
  // take the lock.
  std::lock_guard lock(mu_);
  bytes_.append(block);
  // The oldest bytes go first: 16000 kept plus a block of 4096 makes 20096, so 3712 are cut from
  // the front. The cut can fall inside a UTF-8 character.
  if (bytes_.size() > kKeep) bytes_.erase(0, bytes_.size() - kKeep);
}

std::string StderrTail::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

Task<void> collect_stderr(ChildPipe pipe, std::shared_ptr<StderrTail> tail,
                          std::shared_ptr<std::atomic<bool>> stop) {
  std::string block;
  // Short waits, so that a stream some grandchild keeps open cannot hold the task.
  while (!stop->load()) {
    // Emptied each round so that the tail receives only the bytes of the latest read.
    block.clear();
    auto r = co_await pipe.read_some(block, StderrTail::kBlock, after(milliseconds(50)));
    if (r.status == ChildPipe::Status::data) tail->append(block);
    else if (r.status != ChildPipe::Status::timeout) break;
  }
}

Task<std::expected<Json, std::string>> read_grok(GrokConfig config) {
  // A missing tool returns before grok_started is touched, so the longer first limit stays
  // available for a later read that finds one.
  const auto tool = config.find_tool ? config.find_tool() : grok_cli_path();
  if (!tool) co_return std::unexpected(std::string(kGrokNotInstalled));
  // The exchange is atomic, so of several reads running at once exactly one gets the longer limit.
  // It is used up even if the start below fails.
  const bool first = !grok_started.exchange(true);
  const GrokLimits& limits = config.limits;

  Command command(tool->string());
  command.args({"--no-auto-update", "agent", "--no-leader", "stdio"})
      .current_dir(user_temp_dir())
      .stdin_mode(Stdio::pipe)
      .stdout_mode(Stdio::pipe)
      .stderr_mode(Stdio::pipe)
      .own_process_group();
  auto spawned = command.spawn();
  if (!spawned) co_return std::unexpected("grok: " + spawned.error());
  Child child = std::move(*spawned);  // killed and reaped if this frame goes early

  // Shared ownership is needed because the collector can still be running after this function has
  // returned.
  auto tail = std::make_shared<StderrTail>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::optional<TaskHandle<void>> collector;
  // Draining stderr alongside the conversation keeps a talkative agent from blocking on a full
  // pipe before it answers.
  if (auto err = child.take_stderr())
    collector = start_task("grok-stderr", collect_stderr(std::move(*err), tail, stop));

  // The result is kept rather than returned at once, so that the agent is stopped after success
  // and failure alike.
  auto result = co_await converse(child, first ? limits.first_initialize : limits.initialize,
                                  limits.billing);
  co_await stop_agent(child, limits);

  if (!result) {
    // The agent has been stopped by now, so its stderr normally ends soon; this short wait lets
    // the last lines reach the log. Only then is the collector told to stop.
    if (collector) (void)co_await collector->wait_for(limits.stderr_finish);
    stop->store(true);
    // The tail may start in the middle of a character, so it is made valid UTF-8 before it is
    // cleaned.
    const std::string line = "grok-read failed: " + clean_error_text(result.error()) +
                             "; stderr=\"" + clean_error_text(utf8_lossy(tail->bytes())) + "\"";
    if (config.log) config.log(line);
    else append_poll_log(line);
  }
  // A good reading needs no stderr, so the collector is told to stop but not waited for.
  stop->store(true);
  co_return result;
}

void install_grok_reader() {
  register_source_reader(kGrok, [](ReadRequest) -> Task<ReadOutcome> {
    Task<std::expected<Json, std::string>> read = read_grok();
    co_return co_await std::move(read);
  });
}

}  // namespace bv
