// A prediction for the user's eyes: the same constants as the scheduler, but the
// daily window is tested in ms from the anchor and retry selections are not looked at.
#include "wake/autostart_state.hpp"

#include <algorithm>

#include "core/settings.hpp"
#include "providers/claude_usage.hpp"
#include "wake/schedule.hpp"

namespace bv {

std::optional<int64_t> predicted_next_start(const AutoStartSettings& s, const AutoStartState& state,
                                            const date::time_zone* zone, int64_t now_ms) {
  if (!s.on || (s.targets.empty() && s.account_targets.empty())) return std::nullopt;
  const Anchors an = repeat_anchors(s.time, zone, now_ms);
  const std::string anchor_date =
      format_iso_date(an.a == INT64_MAX ? local_date(zone, now_ms) : local_date(zone, an.a));
  int64_t next = an.n;
  if (now_ms <= saturating_add(an.a, kDailyWindowMinutes * 60000) && state.last_run_date != anchor_date) {
    next = now_ms;
    if (state.daily && state.daily->date == anchor_date)
      next = state.daily->count >= kAttemptLimit
                 ? an.n
                 : std::max(saturating_add(state.daily->last_ms, kRetrySpacingMs), now_ms);
  }
  if (s.repeat) {
    const int64_t interval = int64_t(std::clamp<uint32_t>(s.interval_minutes, 60, 1440)) * 60000;
    const int64_t last = state.last_start_ms;
    std::optional<int64_t> candidate;
    int64_t base = 0;
    if (an.a <= last && last <= now_ms) {
      candidate = std::max(now_ms, saturating_add(last, interval));
      base = last;
    } else if (now_ms > saturating_add(an.a, kRepeatHoldOffMs) && last >= an.p) {
      candidate = now_ms;
      base = an.a;
    }
    if (candidate && state.repeat && state.repeat->base == base) {
      if (state.repeat->count >= kAttemptLimit)
        candidate.reset();
      else
        candidate = std::max(*candidate, saturating_add(state.repeat->last_ms, kRetrySpacingMs));
    }
    if (candidate && saturating_add(*candidate, interval) <= an.n) next = std::min(next, *candidate);
  }
  return next;
}

std::optional<int64_t> predicted_next_remind(const AutoStartSettings& s, const AutoStartState& state,
                                             const date::time_zone* zone, int64_t now_ms) {
  if (!s.on || s.remind_targets.empty()) return std::nullopt;
  if (remind_due_date(s, state.last_remind_date, zone, now_ms)) return now_ms;
  return repeat_anchors(s.time, zone, now_ms).n;
}

Json autostart_state_json(const AutoStartSettings& s, const AutoStartState& state,
                          const CliSigninState& flags, const std::vector<AccountSigninState>& accounts,
                          const date::time_zone* zone, int64_t now_ms) {
  auto or_null = [](std::optional<int64_t> v) { return v ? Json(*v) : Json(nullptr); };
  Json offers = Json::object();
  offers["claudeCode"] = flags.claude_ready;
  offers["codex"] = flags.codex_five_hour;
  offers["antigravity"] = flags.antigravity_installed;
  if (!accounts.empty()) {
    Json list = Json::object();
    for (const AccountSigninState& a : accounts) list[a.account_id] = a.ready;
    offers["accounts"] = std::move(list);
  }
  Json out = Json::object();
  out["last"] = state.last ? Json::parse(json_compact(last_run_json(*state.last))) : Json(nullptr);
  out["next"] = or_null(predicted_next_start(s, state, zone, now_ms));
  out["nextRemind"] = or_null(predicted_next_remind(s, state, zone, now_ms));
  out["now"] = now_ms;
  out["offers"] = std::move(offers);
  out["perDay"] = 1440 / std::clamp<uint32_t>(s.interval_minutes, 60, 1440);
  return out;
}

Json autostart_state_json(const AppHandle& app) {
  const std::filesystem::path data = app.paths().app_data_dir();
  const Json settings = load_settings_json(data);
  const SigninInputs inputs = SigninInputs::current(app, settings);
  const LocalNow local = local_now();
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(local.now.time_since_epoch()).count();
  return autostart_state_json(read_autostart_settings(settings), load_autostart_state(data),
                              cli_signin_state(inputs), account_signin_states(inputs), local.zone, now_ms);
}

}  // namespace bv
