// The key commands: save, state and removal of the stored API keys.
#include "app/commands/keys.hpp"

#include <utility>

#include "providers/keyed_save.hpp"

namespace bv {
namespace {

// Written out as text so that the member order stays fixed; state() answers it whenever the read
// throws.
constexpr std::string_view kNotSet = R"({"set":false,"masked":null})";

// Takes its arguments by value because its callers are not coroutines: their CommandCall is gone
// once they return the task, so the coroutine frame has to own the handle, name and key.
Task<CommandAnswer> save(AppHandle app, std::string name, std::string key) {
  Task<std::expected<std::string, std::string>> saving =
      save_provider_key(std::move(app), std::move(name), std::move(key));
  auto saved = co_await std::move(saving);
  if (!saved) co_return std::unexpected(saved.error());
  co_return CommandReply(Json(*saved));
}

// A key store that fails or a blocking task that ends badly reads as no key.
Task<CommandAnswer> state(const KeyItem* item) {
  std::string text(kNotSet);
  try {
    // The job copies the pointer, not the item, so the KeyItem must outlive the read.
    auto job = [item] { return key_state_json(*item); };
    text = co_await run_blocking(job);
  } catch (...) {
    text = std::string(kNotSet);
  }
  co_return CommandReply::raw_json(std::move(text));
}

CommandAnswer remove(const AppHandle& app, std::string_view name) {
  auto removed = remove_provider_key(app, name);
  if (!removed) return std::unexpected(removed.error());
  return CommandReply();
}

}  // namespace

Task<CommandAnswer> provider_key_save_command(CommandCall call) {
  return save(call.app, call.args.text("id"), call.args.text("key"));
}

Task<CommandAnswer> manus_key_save_command(CommandCall call) {
  return save(call.app, "manus", call.args.text("key"));
}

Task<CommandAnswer> provider_key_state_command(CommandCall call) {
  auto found = key_source(call.args.text("id"));
  // Only a failed lookup of the id makes this command fail. Once an item is found, a read that
  // throws is answered as a key that is not set, not as an error.
  if (!found) co_return std::unexpected(found.error());
  Task<CommandAnswer> reading = state(found->item);
  co_return co_await std::move(reading);
}

Task<CommandAnswer> manus_key_state_command(CommandCall) { return state(&kManusKeyItem); }

CommandAnswer provider_key_remove_command(CommandCall& call) {
  return remove(call.app, call.args.text("id"));
}

// The same removal as the general command with the name fixed, so the page passes no id.
CommandAnswer manus_key_remove_command(CommandCall& call) { return remove(call.app, "manus"); }

}  // namespace bv
