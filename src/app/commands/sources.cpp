// The sources as a whole: visibility, the Grok switch, the cards with or without a
// fresh detection, and the one source that has a desktop application.
#include "app/commands/shell_more.hpp"
#include "core/files.hpp"
#include "core/settings.hpp"
#include "providers/read_state.hpp"
#include "refresh/cycle.hpp"
#include "refresh/provider_payload.hpp"
#include "refresh/result_table.hpp"

namespace bv {
namespace {

constexpr std::string_view kAppEntries[] = {"antigravity-ide.desktop", "antigravity.desktop"};

CommandReply cards_reply(const std::vector<ProviderCard>& cards) {
  return CommandReply::raw_json(provider_state_json(cards));
}

}  // namespace

std::vector<ProviderCard> merge_detection(std::vector<ProviderCard> cards,
                                          const ProviderFlags& found) {
  for (ProviderCard& card : cards) {
    const ProviderInfo* row = provider_by_id(card.name);
    if (!row) continue;
    const bool present = found[row->index];
    card.detected = present || card.reading.has_value();
    if (!card.reading && !card.error) {
      card.state = present ? CardState::detected_not_configured : CardState::not_detected;
    }
  }
  return cards;
}

CommandAnswer provider_visibility_set_command(CommandCall& call) {
  const ProviderInfo* row = provider_by_id(call.args.text("id"));
  if (!row) return std::unexpected("unknown source");
  const std::string& word = call.args.text("visibility");
  auto mode = visibility_mode_from_text(word);
  if (!mode) return std::unexpected("unknown visibility");

  const std::filesystem::path folder = call.app.paths().app_data_dir();
  if (auto made = ensure_dir(folder); !made) return std::unexpected(made.error());
  Json settings = load_settings_json(folder);
  if (!settings.is_object()) settings = Json::object();
  if (!settings.contains("providers") || !settings["providers"].is_object()) {
    settings["providers"] = Json::object();
  }
  const std::string id(row->id);
  settings["providers"][id] = word;
  if (row->index == kGrok) settings["grok"] = *mode != VisibilityMode::hide;
  if (auto saved = write_json_file(folder / "settings.json", settings); !saved) {
    return std::unexpected(saved.error());
  }

  if (row->schedule) {
    SlotLock slot = lock_source_slot(row->index);
    if (*mode == VisibilityMode::hide) {
      slot->empty();
    } else {
      slot->read_now = true;
    }
  }
  if (*mode != VisibilityMode::hide && row->index == kClaude) mark_claude_read_now();
  request_refresh(call.app);
  return CommandReply(settings["providers"]);
}

CommandAnswer grok_set_command(CommandCall& call) {
  {
    SlotLock slot = lock_source_slot(kGrok);
    if (call.args.boolean("on")) {
      slot->read_now = true;
    } else {
      slot->empty();
    }
  }
  request_refresh(call.app);
  return CommandReply();
}

CommandAnswer providers_state_command(CommandCall&) {
  return cards_reply(latest_provider_cards());
}

Task<CommandAnswer> providers_detect_command(CommandCall call) {
  const ProviderFlags found = co_await run_blocking(&detect_providers);
  std::vector<ProviderCard> cards = merge_detection(latest_provider_cards(), found);
  request_refresh(call.app);
  co_return cards_reply(cards);
}

CommandAnswer provider_open_app_command(CommandCall& call) {
  const ProviderInfo* row = provider_by_id(call.args.text("id"));
  if (!row) return std::unexpected("unknown source");
  if (row->index != kAntigravity) return std::unexpected("app not found");
  auto entry = find_desktop_entry(kAppEntries, call.app.paths().home_dir());
  if (!entry) return std::unexpected("app not found");
  if (auto started = call.app.links().launch_desktop_entry(*entry); !started) {
    return std::unexpected(started.error());
  }
  return CommandReply();
}

}  // namespace bv
