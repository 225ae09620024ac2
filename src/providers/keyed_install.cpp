// The installation of the key-based readers.
#include "providers/keyed_install.hpp"

#include <utility>

#include "core/clock.hpp"
#include "core/detect.hpp"
#include "core/keyed.hpp"
#include "refresh/cycle.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/gauges.hpp"
#include "providers/copilot.hpp"
#include "providers/costs.hpp"
#include "providers/deepseek.hpp"
#include "providers/jetbrains.hpp"
#include "providers/keyed_read.hpp"
#include "providers/kimi.hpp"
#include "providers/manus.hpp"
#include "providers/minimax.hpp"
#include "providers/openrouter.hpp"

namespace bv {
namespace {

// Connects the source slots to the code that reads them, all from one call of
// install_keyed_readers. For each table-driven source it sets an answer reader, a query where
// there is one and a gauge mapping, then registers a reader that works from the row found by id.
// Manus and Copilot have coroutines of their own, and JetBrains a blocking file read.
struct KeyedOperations {
  std::string_view id;
  KeyedAnswerReader reader;
  KeyedQuerySuffix query;
  KeyedMapping mapping;
};

// The six rows' operations; the keyed table holds everything else about them.
const KeyedOperations* keyed_operations() {
  // The array is static, so the returned pointer stays valid after the call. Its length is not
  // passed along: the loop in install_keyed_readers repeats the 6, and a new row must change both.
  // The two cost rows use lambdas because costs_to_spend also needs the provider id.
  static const KeyedOperations rows[] = {
      {"openrouter", read_openrouter_key, {}, openrouter_gauges},
      {"deepseek", read_deepseek_balance, {}, deepseek_balances},
      {"kimi", read_kimi_balance, {}, kimi_balances},
      {"minimax", read_minimax_remains, {}, minimax_windows},
      {"openai", read_openai_costs, openai_costs_query,
       [](const Json& r, std::int64_t now) { return costs_to_spend("openai", r, now); }},
      {"anthropic", read_anthropic_costs, anthropic_costs_query,
       [](const Json& r, std::int64_t now) { return costs_to_spend("anthropic", r, now); }},
  };
  return rows;
}

Task<ReadOutcome> keyed_source_read(const KeyedSource* source, ReadRequest request) {
  // A request without a key is sent on with an empty one. The source is passed by reference, so
  // its row must outlive the read.
  Task<std::expected<Json, std::string>> reading = read_keyed_source(
      *source, request.key.value_or(""), request.data_folder, now_millis());
  co_return co_await std::move(reading);
}

Task<ReadOutcome> manus_read(ReadRequest request) {
  Task<std::expected<Json, std::string>> reading =
      read_manus_usage(request.key.value_or(""), request.data_folder);
  co_return co_await std::move(reading);
}

Task<ReadOutcome> copilot_read(ReadRequest request) {
  Task<std::expected<Json, std::string>> reading =
      read_copilot_usage(gh_cli_path(), github_client_id(), request.data_folder);
  co_return co_await std::move(reading);
}

}  // namespace

void install_keyed_readers() {
  register_source_reader(kCopilot, copilot_read);
  // The client id is looked up at each probe, not once at installation.
  set_github_signed_in_probe([] { return has_github_tokens(github_client_id()); });
  register_source_reader(kManus, manus_read);
  register_source_reader(kJetbrains,
                         blocking_source_reader([] { return read_jetbrains_quota(jetbrains_quota_file()); },
                                                "jetbrains: could not read the quota file"));
  const KeyedOperations* rows = keyed_operations();
  for (std::size_t i = 0; i < 6; ++i) {
    set_keyed_operations(rows[i].id, rows[i].reader, rows[i].query);
    set_keyed_mapping(rows[i].id, rows[i].mapping);
    // The result is used without a null test, so every id in the rows above must exist in the
    // keyed table. The lambda keeps a copy of this pointer for later reads.
    const KeyedSource* source = keyed_source_by_id(rows[i].id);
    register_source_reader(source->slot, [source](ReadRequest request) {
      return keyed_source_read(source, std::move(request));
    });
  }
}

}  // namespace bv
