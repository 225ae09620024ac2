// The target walk of the key-based sources.
#include "providers/keyed_read.hpp"

#include <algorithm>
#include <utility>

namespace bv {
namespace {

// Sends one key to the regional targets of a source, one at a time, until an answer settles the
// outcome. read_keyed_source builds the target list, cuts it down to the remembered region if
// there is one, and hands it to walk_keyed_targets. Errors are told apart by their wording alone,
// so these checks and the texts built in providers/keyed.cpp must change together.
bool is_unexpected(const std::string& text) { return text.find(": unexpected answer") != std::string::npos; }
bool is_rejection(const std::string& text) { return text.ends_with("key not accepted"); }

KeyedRequest request_for(const KeyedSource& source, const KeyedTarget& target,
                         const std::string& key, std::chrono::milliseconds timeout) {
  KeyedRequest request;
  // When the row names no header, the default of KeyedRequest stays in place.
  if (source.key_header) request.key_header = std::string(*source.key_header);
  for (const auto& [name, value] : source.extra_headers)
    request.extra_headers.emplace_back(std::string(name), std::string(value));
  request.url = target.url;
  request.key = key;
  request.source_name = std::string(source.name);
  request.timeout = timeout;
  return request;
}

}  // namespace

Task<TargetWalk> walk_keyed_targets(const KeyedSource& source, std::vector<KeyedTarget> targets,
                                    std::string key, std::chrono::milliseconds timeout) {
  std::optional<std::string> first_other;
  std::optional<std::string> rejection;
  for (const KeyedTarget& target : targets) {
    KeyedRequest request = request_for(source, target, key, timeout);
    Task<std::expected<KeyedAnswer, std::string>> sending = keyed_request(std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer) {
      // A request that got no answer does not end the walk, since another region may still
      // respond.
      if (!first_other) first_other = answer.error();
      continue;
    }
    if (!source.answer_reader) {
      if (!first_other) first_other = std::string(source.name) + ": no reader";
      continue;
    }
    auto read = source.answer_reader(answer->value, answer->status, target.label);
    if (read) co_return TargetWalk{std::move(*read), target.label};
    // The label is returned along with the error: check_and_store_key takes a label as the sign
    // that the service accepted the key.
    if (is_unexpected(read.error())) co_return TargetWalk{std::unexpected(read.error()), target.label};
    if (is_rejection(read.error()))
      rejection = read.error();
    else if (!first_other)
      first_other = read.error();
  }
  // If the first region refuses the key and the second cannot be reached, the connection error is
  // reported, because the key was not refused everywhere. The last text also covers an empty
  // target list.
  std::string error = first_other   ? *first_other
                      : rejection   ? *rejection
                                    : std::string(source.name) + " key not accepted";
  co_return TargetWalk{std::unexpected(std::move(error)), std::nullopt};
}

Task<std::expected<Json, std::string>> read_keyed_source(const KeyedSource& source,
                                                         std::string key,
                                                         std::filesystem::path data_folder,
                                                         std::int64_t now_ms,
                                                         std::chrono::milliseconds timeout) {
  std::vector<KeyedTarget> targets = keyed_targets(source, now_ms, data_folder);
  bool pinned = false;
  const Json hosts = read_key_hosts(data_folder);
  if (auto it = hosts.find(std::string(source.id)); it != hosts.end() && it->is_string()) {
    const std::string& label = it->get_ref<const std::string&>();
    auto found = std::find_if(targets.begin(), targets.end(),
                              [&](const KeyedTarget& t) { return t.label == label; });
    // A remembered label that matches no current target is ignored, and the whole list is walked.
    if (found != targets.end()) {
      // The target is moved out first because assign replaces the very elements that found points
      // into.
      KeyedTarget only = std::move(*found);
      targets.assign(1, std::move(only));
      pinned = true;
    }
  }
  Task<TargetWalk> walking = walk_keyed_targets(source, std::move(targets), std::move(key), timeout);
  TargetWalk walk = co_await std::move(walking);
  // An unexpected answer has a label but no reading, so it is not remembered here. The count comes
  // from source.targets because the local list has been moved into the walk and may have been cut
  // to one.
  if (walk.outcome && source.targets.size() >= 2 && !pinned && walk.label)
    update_key_hosts(data_folder, source.id, *walk.label);
  co_return std::move(walk.outcome);
}

}  // namespace bv
