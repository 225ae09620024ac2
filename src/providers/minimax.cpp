// The MiniMax answer reader and its window conversion.
#include "providers/minimax.hpp"

#include <cmath>

#include "providers/keyed.hpp"

namespace bv {
namespace {

// Collects the share left per model from an answer and turns it into usage windows.
// read_minimax_remains checks the HTTP status, then the code inside the body, then builds one
// bucket per usable entry; minimax_windows makes up to two windows from each bucket. The two are
// tied only by the field names of the reading, so a renamed field must change in both. A missing
// figure is stored as null and passed over in the second step.
constexpr std::string_view kName = "MiniMax";

Json or_null(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

// The length check comes first so that the loop can index seven characters; "General" matches, as
// only ASCII case is ignored.
bool is_general(const std::string& name) {
  if (name.size() != 7) return false;
  constexpr std::string_view general = "general";
  for (std::size_t i = 0; i < 7; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != general[i]) return false;
  }
  return true;
}

}  // namespace

std::expected<Json, std::string> read_minimax_remains(const Json& answer, long status,
                                                      std::string_view) {
  if (auto error = status_error(kName, status, answer)) return std::unexpected(*error);
  // The body has a result code of its own beside the HTTP status; a missing code or 0 lets the
  // reading go on.
  if (auto code = json_integer(member(member(answer, "base_resp"), "status_code")); code && *code != 0) {
    if (*code == 1004 || *code == 2049) return std::unexpected(key_rejected_text(kName));
    return std::unexpected("minimax: error " + sanitize_word(format_int(*code)));
  }
  const auto unexpected = [&] { return std::unexpected(unexpected_answer_text(kName, answer)); };
  const Json* remains = member(answer, "model_remains");
  if (remains == nullptr || !remains->is_array()) return unexpected();

  Json buckets = Json::array();
  for (const Json& entry : *remains) {
    auto name = clean_label(member(entry, "model_name"));
    if (!name) continue;
    auto five = finite_number(member(entry, "current_interval_remaining_percent"));
    auto week = finite_number(member(entry, "current_weekly_remaining_percent"));
    // One of the two shares is enough to keep the entry; the other is then stored as null.
    if (!five && !week) continue;
    buckets.push_back({{"name", *name},
                       {"five", or_null(five)},
                       {"five_start", or_null(json_positive_number(member(entry, "start_time")))},
                       {"five_end", or_null(json_positive_number(member(entry, "end_time")))},
                       {"week", or_null(week)},
                       {"week_end", or_null(json_positive_number(member(entry, "weekly_end_time")))}});
  }
  // An empty list is a valid reading without buckets, but a list whose entries were all skipped is
  // an error.
  if (!remains->empty() && buckets.empty()) return unexpected();

  std::optional<std::string> plan;
  for (std::string_view key : {"current_subscribe_title", "plan_name", "plan"}) {
    plan = clean_label(member(answer, key));
    if (plan) break;
  }
  return Json{{"plan", plan ? Json(*plan) : Json(nullptr)}, {"buckets", std::move(buckets)}};
}

Reading minimax_windows(const Json& reading, std::int64_t now_ms) {
  Reading out;
  out.plan = clean_label(member(reading, "plan"));
  const Json* buckets = member(reading, "buckets");
  if (buckets == nullptr || !buckets->is_array()) return out;
  for (const Json& bucket : *buckets) {
    const Json* name_value = member(bucket, "name");
    if (name_value == nullptr || !name_value->is_string()) continue;
    const std::string& name = name_value->get_ref<const std::string&>();
    // The general bucket gets no group label, yet its name still goes into the ids. The ids keep
    // the name's case as given.
    const std::optional<std::string> group = is_general(name) ? std::nullopt : clean_label(name);
    const std::string group_id = "minimax:" + name;

    if (auto five = finite_number(member(bucket, "five"))) {
      double mins = 300;
      auto start = finite_number(member(bucket, "five_start"));
      auto end = finite_number(member(bucket, "five_end"));
      // The length comes from the two times in milliseconds when both are there and in order:
      // 14400000 ms apart gives 240 minutes. Otherwise it stays at 300, which is five hours.
      if (start && end && *end > *start) mins = std::round((*end - *start) / 60000.0);
      window_to_gauge(out.windows,
                      {group_id + ":5h", WindowKind::s, left_pct(*five), end, group, mins, group_id},
                      now_ms);
    }
    // The week has only an end time in the reading, so its length is fixed at 7 * 24 * 60 = 10080
    // minutes.
    if (auto week = finite_number(member(bucket, "week"))) {
      window_to_gauge(out.windows,
                      {group_id + ":w", WindowKind::w, left_pct(*week),
                       finite_number(member(bucket, "week_end")), group, 10080.0, group_id},
                      now_ms);
    }
  }
  return out;
}

}  // namespace bv
