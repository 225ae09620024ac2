// Sign-in e-mail and plan texts: anything that is not plainly an address or a short
// word is left out rather than shown or stored.
#include "providers/accounts_profile.hpp"

#include "core/text.hpp"

namespace bv {

std::optional<std::string> email_from_json(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = trim(value.get_ref<const std::string&>());
  if (text.size() > 254 || text.find('@') == std::string::npos) return std::nullopt;
  Utf8Decoder decoder(text);
  while (auto step = decoder.next())
    if (is_unicode_space(step->cp)) return std::nullopt;
  return text;
}

std::optional<std::string> plan_from_json(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = trim(value.get_ref<const std::string&>());
  if (text.empty() || text.size() > 40) return std::nullopt;
  return text;
}

}  // namespace bv
