// Only a check error that is neither "nothing usable came back" nor "no build here", and
// a failed install, are worth a report; the rest is the page's to show.
#include "link/update_commands.hpp"

namespace bv {

// A missing updater passes its own error on, unrecorded. Otherwise the answer starts as "nothing
// newer" and is changed only by what the check found.
std::expected<Json, std::string> check_update(const std::expected<Updater, std::string>& updater,
                                              std::string_view current,
                                              const UpdateErrorRecorder& record) {
  if (!updater) return std::unexpected(updater.error());
  Json answer = {{"current", std::string(current)}, {"latest", nullptr}, {"newer", false}};
  auto found = updater->check();
  if (!found) {
    switch (found.error().kind) {
      // Having no build is an answer, not an error: latest stays null, newer stays false, and
      // noBuild is added in this case alone.
      case UpdateCheckFailure::no_build:
        answer["noBuild"] = true;
        return answer;
      case UpdateCheckFailure::no_release:
        return std::unexpected(found.error().text);
      case UpdateCheckFailure::other:
        if (record) record("update-check", found.error().text);
        return std::unexpected(found.error().text);
    }
  }
  // A successful check may hold no release; latest then stays null instead of repeating the
  // current version.
  if (*found) {
    answer["latest"] = (*found)->version;
    answer["newer"] = true;
  }
  return answer;
}

// Checks again instead of taking a version from the caller, so it installs what is on offer now.
// Unlike in check_update, a failed check is not recorded.
std::expected<void, std::string> install_update(const std::expected<Updater, std::string>& updater,
                                                const UpdateErrorRecorder& record,
                                                const std::function<std::string()>& restart) {
  if (!updater) return std::unexpected(updater.error());
  auto found = updater->check();
  if (!found) return std::unexpected(found.error().text);
  if (!*found) return std::unexpected(std::string("no update"));
  auto installed = updater->install(**found);
  if (!installed) {
    if (record) record("update-install", installed.error());
    return installed;
  }
  if (!restart) return std::unexpected(std::string("update: installed, but this program cannot restart itself"));
  // A return from restart counts as failure and its string is the error text, so this function has
  // no path that returns success.
  return std::unexpected(restart());
}

}  // namespace bv
