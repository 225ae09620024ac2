// The auto-start settings: the object autoStart of settings.json read into one record,
// every missing or malformed value taking its default.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "wake/vocab.hpp"

namespace bv {

struct AutoStartSettings {
  std::string time = "07:00";
  std::vector<WakeTarget> targets;
  std::vector<WakeTarget> remind_targets;
  std::vector<AccountTarget> account_targets;
  uint32_t interval_minutes = 301;
  bool on = false;
  bool repeat = false;
};

AutoStartSettings read_autostart_settings(const Json& settings);

// (hour, minute) of "H:MM" or "HH:MM" (trimmed); none otherwise.
std::optional<std::pair<unsigned, unsigned>> parse_clock_time(std::string_view text);
// "H:MM"/"HH:MM" between 60 and 1440 minutes; 301 otherwise.
uint32_t parse_interval_minutes(std::string_view text);

}  // namespace bv
