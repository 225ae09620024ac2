// The two update commands over an updater: what each answers, and which failures go to
// the error reporter ("update-check", "update-install").
#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "link/updater.hpp"

namespace bv {

// kind, message: a stand-in for the reporter in tests.
using UpdateErrorRecorder = std::function<void(std::string_view kind, std::string_view message)>;

// Blocking. {"current", "latest", "newer"} and, without a build for this platform,
// "noBuild" true; an error text otherwise.
std::expected<Json, std::string> check_update(const std::expected<Updater, std::string>& updater,
                                              std::string_view current,
                                              const UpdateErrorRecorder& record);

// Blocking. Installs a newer release and then calls `restart`, which does not return
// when it works; its error text is answered otherwise.
std::expected<void, std::string> install_update(const std::expected<Updater, std::string>& updater,
                                                const UpdateErrorRecorder& record,
                                                const std::function<std::string()>& restart);

}  // namespace bv
