// The built-in readings are pure functions of the time, so every view can be shown and
// tested without tools, keys or accounts.
#include "refresh/demo.hpp"

#include <cmath>
#include <numbers>

#include "core/providers.hpp"
#include "core/settings.hpp"
#include "refresh/cycle.hpp"

namespace bv {
namespace {

constexpr int64_t kBlock = 18000;  // five hours
constexpr int64_t kDay = 86400;
constexpr int64_t kWeek = 604800;

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct DemoClock {
  int64_t s;      // whole seconds
  int64_t block;  // start of the five-hour block
  double phase;   // 0 <= phase < 1 through the block
  double wave;    // the day wave, -1 to 1
  int64_t week;   // next Tuesday 00:00 UTC
};

DemoClock demo_clock(int64_t now_ms) {
  DemoClock c;
  c.s = now_ms / 1000;
  c.block = floor_div(c.s, kBlock) * kBlock;
  c.phase = static_cast<double>(c.s - c.block) / kBlock;
  const int64_t in_day = c.s - floor_div(c.s, kDay) * kDay;
  c.wave = std::sin(2 * std::numbers::pi * static_cast<double>(in_day) / kDay);
  c.week = demo_week_reset(c.s);
  return c;
}

}  // namespace

int64_t demo_week_reset(int64_t s) {
  const int64_t week_start = floor_div(s, kWeek) * kWeek;  // a Thursday 00:00 UTC
  const int64_t tuesday = week_start + 5 * kDay;
  return tuesday > s ? tuesday : tuesday + kWeek;
}

Json demo_codex_reading(int64_t now_ms) {
  const DemoClock c = demo_clock(now_ms);
  return Json{
      {"rateLimits",
       {{"planType", "plus"},
        {"primary",
         {{"usedPercent", std::round(c.phase * 40 + 12)},
          {"windowDurationMins", 300},
          {"resetsAt", c.block + kBlock}}},
        {"secondary",
         {{"usedPercent", std::round(c.wave * 4 + 38)},
          {"windowDurationMins", 10080},
          {"resetsAt", c.week}}}}},
      {"ageSeconds", 40},
      {"demo", true},
  };
}

Json demo_claude_reading(int64_t now_ms) {
  const DemoClock c = demo_clock(now_ms);
  return Json{
      {"fiveHour",
       {{"used_percentage", std::round(std::sin(2 * std::numbers::pi * c.phase) * 8 + 22)},
        {"resets_at", c.block + 14400}}},
      {"sevenDay", {{"used_percentage", std::round(c.wave * 3 + 61)}, {"resets_at", c.week + kDay}}},
      {"ageSeconds", 25},
      {"demo", true},
  };
}

void demonstration_run(const AppHandle& app, int64_t now_ms,
                       const std::filesystem::path& data_folder) {
  RunRecord record;
  record.now = now_ms;
  record.data_folder = data_folder;
  record.demo = true;
  record.results[kAntigravity].error = "Antigravity is not running";
  record.results[kCodex].reading = demo_codex_reading(now_ms);
  record.results[kClaude].reading = demo_claude_reading(now_ms);
  record.settings = load_settings_json(data_folder);
  finish_run(app, record);
}

}  // namespace bv
