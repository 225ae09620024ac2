// A test tool over the auto-start rules and slot claims (never installed):
//   bv_autostart --data DIR --now MS    one JSON line {"due", "anchors", "state"}, the
//                                       zone from TZ; claims and wakes nothing
//   bv_autostart --data DIR --claim SLOT  claims the slot, prints true or false
#include <cstdio>
#include <cstring>
#include <string>

#include "core/clock.hpp"
#include "core/settings.hpp"
#include "providers/claude_usage.hpp"
#include "wake/autostart_state.hpp"
#include "wake/schedule.hpp"

int main(int argc, char** argv) {
  using namespace bv;
  std::string data, now_text, slot;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--data")) data = argv[i + 1];
    else if (!std::strcmp(argv[i], "--now")) now_text = argv[i + 1];
    else if (!std::strcmp(argv[i], "--claim")) slot = argv[i + 1];
  }
  if (data.empty() || (now_text.empty() == slot.empty())) {
    std::fprintf(stderr, "usage: bv_autostart --data DIR (--now MS | --claim SLOT)\n");
    return 2;
  }
  if (!slot.empty()) {
    std::puts(claim_autostart_slot(data, slot, now_millis()) ? "true" : "false");
    return 0;
  }
  int64_t now = 0;
  try {
    now = std::stoll(now_text);
  } catch (const std::exception&) {
    std::fprintf(stderr, "bv_autostart: --now wants whole milliseconds\n");
    return 2;
  }
  const date::time_zone* zone = local_now().zone;
  const Json settings = load_settings_json(data);
  const AutoStartSettings s = read_autostart_settings(settings);
  const AutoStartState state = load_autostart_state(data);
  std::optional<DueStart> due = daily_rule(s, state, zone, now);
  if (!due) due = repeat_rule(s, state, zone, now);
  const Anchors an = repeat_anchors(s.time, zone, now);

  SigninInputs in;
  in.settings = settings.is_object() ? settings : Json::object();
  in.data_folder = data;
  in.tools = SigninTools::find();
  Json out = Json::object();
  out["due"] = due ? Json(due->slot) : Json(nullptr);
  out["anchors"] = Json::array({an.a, an.n, an.p});
  out["state"] = autostart_state_json(s, state, cli_signin_state(in), account_signin_states(in), zone, now);
  std::puts(json_compact(out).c_str());
  return 0;
}
