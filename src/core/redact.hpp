// The one redaction of every text that may leave the machine: private setting values,
// home folders, login names, e-mails, URL queries and paths, credentials, tokens and
// identifiers, and optionally numbers.
#pragma once
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bv {

struct RedactionContext {
  std::string_view home;                       // home folder; empty when unknown
  std::string_view user_name;                  // login name; may be empty
  std::span<const std::string> private_values; // replaced wherever they occur
  bool mask_numbers = false;                   // also mask percentages and numbers
};

// Given back instead of a partly redacted text when a pattern cannot be compiled.
inline constexpr std::string_view kWithheldText = "[not scrubbed, withheld]";

// The redacted copy of the text; invalid UTF-8 becomes U+FFFD first. Never fails.
std::string redact_report_text(std::string_view text, const RedactionContext& context);

// The ntfy topic from settings.json in the folder when it is a string; else nothing.
std::vector<std::string> report_private_values(const std::filesystem::path& data_folder);

// USER, else USERNAME, else LOGNAME: the first that is set and valid UTF-8, even empty.
std::string current_user_names();

}  // namespace bv
