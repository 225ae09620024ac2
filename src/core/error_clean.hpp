// Source failures: the one-line cleaned text for the poll log and the pages, and the
// hand-over of a failure to the error reporter.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace bv {

// Escape sequences removed, redacted, lines trimmed and joined with " | ", control
// characters dropped, at most 600 characters (the tail kept); "(nothing)" when empty.
std::string clean_error_text(std::string_view raw);

// Hands a failure to the reporter with the environment filter on; nothing happens
// before setup has given the reporter its data folder.
void record_source_error(std::string_view label, std::string_view text, std::string_view stack,
                         std::optional<std::string_view> context = std::nullopt);

}  // namespace bv
