// The DeepSeek answer reader and its balance conversion.
#include "providers/deepseek.hpp"

#include "providers/keyed.hpp"

namespace bv {
namespace {

// Turns a DeepSeek balance answer into a stored reading, and that reading into balance entries.
// read_deepseek_balance filters the elements through deepseek_balance_info, and deepseek_balances
// later works from the reading alone, so the key names written by the first two must match those
// read by the last.
constexpr std::string_view kName = "DeepSeek";

// The granted and topped-up parts are optional: a missing or unreadable one is stored as null and
// does not cost the whole balance.
Json number_or_null(const Json* value) {
  auto v = json_number(value);
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::optional<Json> deepseek_balance_info(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  auto currency = currency_code(member(element, "currency"));
  auto total = json_number(member(element, "total_balance"));
  if (!currency || !total) return std::nullopt;
  return Json{{"currency", *currency},
              {"total", *total},
              {"granted", number_or_null(member(element, "granted_balance"))},
              {"topped_up", number_or_null(member(element, "topped_up_balance"))}};
}

std::expected<Json, std::string> read_deepseek_balance(const Json& answer, long status,
                                                       std::string_view) {
  if (auto error = status_error(kName, status, answer)) return std::unexpected(*error);
  const Json* infos = member(answer, "balance_infos");
  if (infos != nullptr && infos->is_array()) {
    Json balances = Json::array();
    for (const Json& element : *infos)
      if (auto info = deepseek_balance_info(element)) balances.push_back(std::move(*info));
    // An empty list is a valid answer with no balances, but a list whose elements were all
    // rejected is an error. One good element among bad ones is enough to succeed.
    if (!balances.empty() || infos->empty()) {
      const Json* available = member(answer, "is_available");
      // Null records that the answer gave no boolean, which keeps unknown apart from false.
      return Json{{"is_available", available && available->is_boolean() ? *available : Json(nullptr)},
                  {"balances", std::move(balances)}};
    }
  }
  return std::unexpected(unexpected_answer_text(kName, answer));
}

Reading deepseek_balances(const Json& reading, std::int64_t) {
  Reading out;
  if (const Json* balances = member(reading, "balances"); balances && balances->is_array()) {
    for (const Json& balance : *balances) {
      const Json* currency = member(balance, "currency");
      const Json* total = member(balance, "total");
      if (currency == nullptr || !currency->is_string() || total == nullptr || !total->is_number())
        continue;
      const std::string& code = currency->get_ref<const std::string&>();
      out.balances.push_back({"deepseek:" + code, total->get<double>(), "money", code});
    }
  }
  // Only an explicit false marks the credits as depleted; null or a missing flag adds nothing.
  if (const Json* available = member(reading, "is_available");
      available && available->is_boolean() && !available->get<bool>())
    add_detail(out, "credits_depleted");
  return out;
}

}  // namespace bv
