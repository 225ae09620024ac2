// Only JSON true switches anything on; texts and numbers never do.
#include "wake/autostart_settings.hpp"

#include <algorithm>
#include <cstdio>

#include "core/text.hpp"

namespace bv {
namespace {

bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "H:MM" or "HH:MM" split into its numbers, before any range check.
std::optional<std::pair<unsigned, unsigned>> split_hm(std::string_view text) {
  const std::string trimmed = trim(text);
  const std::string_view t = trimmed;
  const size_t colon = t.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view h = t.substr(0, colon), m = t.substr(colon + 1);
  if (h.empty() || h.size() > 2 || !digits(h) || m.size() != 2 || !digits(m)) return std::nullopt;
  unsigned hour = 0;
  for (char c : h) hour = hour * 10 + unsigned(c - '0');
  return std::pair<unsigned, unsigned>{hour, unsigned(m[0] - '0') * 10 + unsigned(m[1] - '0')};
}

bool is_true(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

std::string text_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::optional<std::pair<unsigned, unsigned>> parse_clock_time(std::string_view text) {
  auto hm = split_hm(text);
  if (!hm || hm->first > 23 || hm->second > 59) return std::nullopt;
  return hm;
}

uint32_t parse_interval_minutes(std::string_view text) {
  auto hm = split_hm(text);
  if (!hm || hm->second >= 60) return 301;
  const unsigned total = hm->first * 60 + hm->second;
  return total >= 60 && total <= 1440 ? total : 301;
}

AutoStartSettings read_autostart_settings(const Json& settings) {
  AutoStartSettings s;
  if (!settings.is_object()) return s;
  auto it = settings.find("autoStart");
  if (it == settings.end() || !it->is_object()) return s;
  const Json& a = *it;

  s.on = is_true(a, "on");
  s.repeat = is_true(a, "repeat");
  const bool agy_auto = text_of(a, "agyMode") == "auto" && is_true(a, "agyConsent");
  if (a.contains("time") && a["time"].is_string()) {
    if (auto hm = parse_clock_time(a["time"].get<std::string>())) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02u:%02u", hm->first, hm->second);
      s.time = buf;
    }
  }
  if (a.contains("interval") && a["interval"].is_string())
    s.interval_minutes = parse_interval_minutes(a["interval"].get<std::string>());

  auto targets = a.find("targets");
  if (targets == a.end() || !targets->is_array()) return s;
  bool chosen[4] = {};
  for (const Json& e : *targets) {
    if (!e.is_string()) continue;
    const std::string text = e.get<std::string>();
    if (auto t = wake_target_from_name(text)) chosen[size_t(*t)] = true;
    if (auto acct = parse_account_target(text)) {
      if (std::find(s.account_targets.begin(), s.account_targets.end(), *acct) == s.account_targets.end())
        s.account_targets.push_back(*acct);
    }
  }
  for (WakeTarget t : kWakeTargets) {
    if (!chosen[size_t(t)]) continue;
    const bool agy = t == WakeTarget::antigravityGemini || t == WakeTarget::antigravityClaude;
    (agy && !agy_auto ? s.remind_targets : s.targets).push_back(t);
  }
  return s;
}

}  // namespace bv
