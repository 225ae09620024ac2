// Writes the UI state payload member by member; raw readings go out as the readers made
// them, in the page number form.
#include "refresh/ui_payload.hpp"

#include "refresh/provider_payload.hpp"
#include "shell/app.hpp"

namespace bv {
namespace {

// Builds the snapshot text in one pass over a UiState and emits it to the application's windows.
// The writer appends to a single string, so the order of the calls is the order of the members.
// Raw readings are first turned into page-form text and spliced in, while the provider cards are
// left to serialize_provider_state.
void write_raw(JsonWriter& w, std::string_view name, const std::optional<Json>& value) {
  w.key(name);
  // A missing reading still writes its name, with null as the value.
  if (!value) {
    w.null();
    return;
  }
  std::string text;
  write_page_json(text, *value);
  w.raw(text);
}

void write_account(JsonWriter& w, const AccountEntry& a) {
  w.begin_object().member("id", a.id).member("tool", a.tool);
  if (a.email) w.member("email", *a.email);
  if (a.plan) w.member("plan", *a.plan);
  write_raw(w, "data", a.data);
  w.member("error", a.error).member("ageS", a.age_s).end_object();
}

}  // namespace

std::string ui_state_json(const UiState& s) {
  std::string out;
  JsonWriter w(out);
  w.begin_object().member("at", s.at);
  write_raw(w, "antigravity", s.antigravity);
  w.member("antigravityError", s.antigravity_error).member("antigravityAge", s.antigravity_age);
  write_raw(w, "codex", s.codex);
  w.member("codexError", s.codex_error).member("codexAge", s.codex_age);
  write_raw(w, "claude", s.claude);
  w.member("claudeError", s.claude_error);
  write_raw(w, "manus", s.manus);
  w.member("manusError", s.manus_error);
  write_raw(w, "grok", s.grok);
  w.member("grokError", s.grok_error);
  w.member("demo", s.demo);
  w.key("providers");
  serialize_provider_state(w, s.providers);
  // Unlike the readings above, accounts and accountDefault are left out altogether when there is
  // nothing to send.
  if (!s.accounts.empty()) {
    w.key("accounts").begin_array();
    for (const auto& a : s.accounts) write_account(w, a);
    w.end_array();
  }
  if (s.account_default) write_raw(w, "accountDefault", s.account_default);
  w.end_object();
  return out;
}

std::expected<void, std::string> serialize_ui_state(const AppHandle& app, const UiState& state) {
  // Checked first, so no payload is built without an application to receive it.
  if (!app.valid()) return std::unexpected("snapshot: no application to send to");
  app.emit_raw("snapshot", ui_state_json(state));
  return {};
}

}  // namespace bv
