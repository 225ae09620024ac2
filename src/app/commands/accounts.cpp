// The account command bodies: argument in, the account operation, and a refresh once
// an account was added or removed.
#include "app/commands/accounts.hpp"

#include "providers/accounts_ops.hpp"
#include "refresh/cycle.hpp"

namespace bv {

namespace {

std::filesystem::path data_folder(const CommandCall& call) { return call.app.paths().app_data_dir(); }

// Turns an operation that yields nothing into an answer: the error text passes through unchanged,
// and success becomes the default reply, whose value is null.
CommandAnswer null_or_error(const std::expected<void, std::string>& done) {
  if (!done) return std::unexpected(done.error());
  return CommandReply();
}

}  // namespace

Task<CommandAnswer> accounts_state_command(CommandCall call) {
  co_return CommandReply(accounts_state(data_folder(call), AccountTools{}));
}

Task<CommandAnswer> account_add_command(CommandCall call) {
  auto added = add_account(data_folder(call), call.args.text("tool"), AccountTools{});
  if (!added) co_return std::unexpected(added.error());
  // Reached only when the add succeeded, so a failed add triggers no refresh; the new account's id
  // then goes back as an object with the single member id.
  request_refresh(call.app);
  co_return CommandReply(Json{{"id", *added}});
}

Task<CommandAnswer> account_login_command(CommandCall call) {
  co_return null_or_error(login_account(data_folder(call), call.args.text("id"), AccountTools{}));
}

Task<CommandAnswer> account_remove_command(CommandCall call) {
  auto removed = co_await remove_account(data_folder(call), call.args.text("id"), AccountTools{});
  // The refresh is requested only after the awaited removal has succeeded. A failure skips it and
  // still reaches the page as error text through the return below.
  if (removed) request_refresh(call.app);
  co_return null_or_error(removed);
}

Task<CommandAnswer> codex_login_command(CommandCall call) {
  (void)call;
  co_return null_or_error(codex_login(AccountTools{}));
}

}  // namespace bv
