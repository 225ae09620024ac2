// The Kimi answer reader and its balance conversion.
#include "providers/kimi.hpp"

#include "providers/keyed.hpp"

namespace bv {
namespace {

// Turns a Kimi balance answer into a reading, and later that reading into a balance gauge. The two
// steps share only the reading's field names, so a name changed in one must be changed in the
// other.
constexpr std::string_view kName = "Kimi";

Json finite_or_null(const Json* value) {
  auto v = finite_number(value);
  return v ? Json(*v) : Json(nullptr);
}

}  // namespace

std::expected<Json, std::string> read_kimi_balance(const Json& answer, long status,
                                                   std::string_view label) {
  if (status == 200 && answer.is_object()) {
    // A nonzero code in the body is an error even under HTTP 200. A missing code, or one that is
    // not an integer, goes on to the checks below.
    if (auto code = json_integer(member(answer, "code")); code && *code != 0)
      return std::unexpected("kimi: error " + sanitize_word(format_int(*code)));
  }
  const std::string currency = label == "cn" ? "CNY" : "USD";
  if (auto error = status_error(kName, status, answer)) return std::unexpected(*error);
  const Json* data = member(answer, "data");
  if (data != nullptr && data->is_object()) {
    // Only the available balance is required; the voucher and cash amounts become null when they
    // are missing or not finite numbers.
    if (auto available = finite_number(member(data, "available_balance"))) {
      return Json{{"available", *available},
                  {"voucher", finite_or_null(member(data, "voucher_balance"))},
                  {"cash", finite_or_null(member(data, "cash_balance"))},
                  {"currency", currency}};
    }
  }
  return std::unexpected(unexpected_answer_text(kName, answer));
}

Reading kimi_balances(const Json& reading, std::int64_t) {
  Reading out;
  auto available = finite_number(member(reading, "available"));
  const Json* currency = member(reading, "currency");
  // Without an amount or a currency the result is an empty Reading, not an error.
  if (!available || currency == nullptr || !currency->is_string()) return out;
  out.balances.push_back({"kimi:balance", *available, "money", currency->get<std::string>()});
  // The balance is still listed when it is 0 or negative; the detail is added beside it.
  if (*available <= 0) add_detail(out, "credits_depleted");
  return out;
}

}  // namespace bv
