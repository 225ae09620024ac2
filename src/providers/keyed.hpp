// What the web-API readers share: small readers of numbers, currency codes and error
// words in JSON answers, the field description of an answer of the wrong shape, and the
// three error texts every answer reader of a key-based source words the same way.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace bv {

// A JSON number (not a string) that is finite and above 0.
std::optional<double> json_positive_number(const Json* value);
// A JSON string that is three ASCII letters once trimmed, in upper case.
std::optional<std::string> currency_code(const Json* value);
// An integer JSON number (no fraction form) that fits a signed 64-bit integer.
std::optional<std::int64_t> json_integer(const Json* value);

// Only _ 0-9 A-Z a-z, at most 40 of them.
std::string sanitize_word(std::string_view text);
// The first string or number of /error/code, /error/type, code, /base_resp/status_code,
// as a sanitised word; empty when none.
std::string error_detail(const Json& answer);
// An object's sanitised keys, sorted and joined with ","; "none" for any other value.
std::string field_list(const Json& value);
// field_list of the answer, then " / key[0]: ..." for its first array of objects, or
// else " / key: ..." for its first object member.
std::string answer_shape(const Json& answer);

// name + " key not accepted".
std::string key_rejected_text(std::string_view name);
// name + ": HTTP " + status + " " + error_detail, trimmed.
std::string http_status_text(std::string_view name, long status, const Json& answer);
// name + ": unexpected answer, fields " + answer_shape.
std::string unexpected_answer_text(std::string_view name, const Json& answer);
// The texts of status 401/403 and of any other status than 200; none for 200.
std::optional<std::string> status_error(std::string_view name, long status, const Json& answer);

// Half away from zero to this many decimals.
double round_decimals(double value, int decimals);

}  // namespace bv
