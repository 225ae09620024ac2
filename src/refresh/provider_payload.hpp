// The provider cards as the pages read them: one compact JSON array with fixed member
// order, null and omitted members, and the page number form for every float.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "refresh/reading.hpp"

namespace bv {

std::string_view window_kind_word(WindowKind kind);
std::string_view card_state_word(CardState state);
std::string_view provider_kind_word(ProviderKind kind);
std::string_view visibility_word(VisibilityMode mode);

// Appends the card array at the writer's position (after a key, or at the top).
void serialize_provider_state(JsonWriter& writer, std::span<const ProviderCard> cards);
// The card array on its own, as the provider commands answer it.
std::string provider_state_json(std::span<const ProviderCard> cards);

}  // namespace bv
