// The e-mail address and plan a tool reports for a sign-in, taken from its JSON answer
// only when they look like one: what the accounts and default sign-ins show and store.
#pragma once
#include <optional>
#include <string>

#include "core/json.hpp"

namespace bv {

// A string that, trimmed, is at most 254 bytes, holds "@" and no white space; trimmed.
std::optional<std::string> email_from_json(const Json& value);
// A string of 1 to 40 bytes after trimming; trimmed.
std::optional<std::string> plan_from_json(const Json& value);

}  // namespace bv
