// Writes provider cards and their readings member by member, through word tables for the
// kind, state, visibility and period bytes.
#include "refresh/provider_payload.hpp"

#include <array>
#include <cstdint>

namespace bv {
namespace {

// Writes cards as JSON directly through a JsonWriter, without building a tree first.
// serialize_provider_state walks the cards, write_card nests the reading, and write_reading nests
// its windows, balances, spend and used amounts. Enum values become words by position, so the
// order of each table must follow the numbers of its enum. Each key call must be followed by one
// value, and each begin by its end, or the output is not valid JSON.
constexpr std::array<std::string_view, 4> kWindowKinds{"s", "d", "w", "mo"};
// A new state goes at the index of its number; inserting it elsewhere would rename the states
// after it.
constexpr std::array<std::string_view, 8> kCardStates{
    "not_detected", "detected_not_configured", "ok",    "auth_needed",
    "format_changed", "managed_by_org",        "error", "not_running"};
constexpr std::array<std::string_view, 5> kProviderKinds{
    "local_process", "local_cli", "local_file", "user_key", "oauth_device"};
constexpr std::array<std::string_view, 3> kVisibilities{"auto", "show", "hide"};

// A value past the table's end gives an empty word instead of a read outside the array.
template <std::size_t N, class E>
std::string_view word(const std::array<std::string_view, N>& table, E value) {
  const auto i = static_cast<std::size_t>(value);
  return i < N ? table[i] : std::string_view("");
}

// Writes a value in both cases, because the caller has already written the key.
void write_period(JsonWriter& w, const std::optional<WindowKind>& period) {
  if (period)
    w.value(window_kind_word(*period));
  else
    w.null();
}

void write_window(JsonWriter& w, const UsageWindow& win) {
  w.begin_object()
      .member("id", win.id)
      .member("kind", window_kind_word(win.kind))
      .member("leftPct", static_cast<std::int64_t>(win.left_pct))
      .member("resetsAt", win.resets_at)
      .member("group", win.group)
      .member("mins", win.mins)
      .member("groupId", win.group_id)
      .end_object();
}

void write_reading(JsonWriter& w, const Reading& r) {
  w.begin_object().member("plan", r.plan);
  w.key("windows").begin_array();
  for (const auto& win : r.windows) write_window(w, win);
  w.end_array();
  w.key("balances").begin_array();
  for (const auto& b : r.balances) {
    w.begin_object().member("id", b.id).member("amount", b.amount).member("unit", b.unit);
    // Left out altogether when there is none, unlike the period below, which is written as null.
    if (b.currency) w.member("currency", *b.currency);
    w.end_object();
  }
  w.end_array();
  w.key("spend").begin_array();
  for (const auto& s : r.spend) {
    w.begin_object().member("id", s.id).member("amount", s.amount).member("currency", s.currency);
    w.key("period");
    write_period(w, s.period);
    w.end_object();
  }
  w.end_array();
  // An empty list omits this member, while windows, balances and spend are still written as empty
  // arrays.
  if (!r.used.empty()) {
    w.key("used").begin_array();
    for (const auto& u : r.used) {
      w.begin_object().member("id", u.id).member("amount", u.amount).member("unit", u.unit);
      w.key("period");
      write_period(w, u.period);
      w.end_object();
    }
    w.end_array();
  }
  // From here on the members follow whether or not "used" was written, so their order stays fixed.
  w.member("renewsAt", r.renews_at);
  w.key("detail").begin_array();
  for (const auto& d : r.detail) w.value(d);
  w.end_array();
  w.end_object();
}

void write_card(JsonWriter& w, const ProviderCard& card) {
  w.begin_object()
      .member("id", card.id)
      .member("name", card.name)
      .member("kind", provider_kind_word(card.kind))
      .member("state", card_state_word(card.state))
      .member("visibility", visibility_word(card.visibility))
      .member("detected", card.detected);
  // The key comes first and then exactly one value, the nested object or null.
  w.key("reading");
  if (card.reading)
    write_reading(w, *card.reading);
  else
    w.null();
  // An age without a reading means nothing to the pages.
  if (card.reading)
    w.member("ageS", card.age_s);
  else
    w.key("ageS").null();
  // Closes the object opened at the top of the method, after the nested reading has closed its
  // own.
  w.member("error", card.error).end_object();
}

}  // namespace

// These four are declared in the header, which is why the writers above can call them before this
// point.
std::string_view window_kind_word(WindowKind kind) { return word(kWindowKinds, kind); }
std::string_view card_state_word(CardState state) { return word(kCardStates, state); }
std::string_view provider_kind_word(ProviderKind kind) { return word(kProviderKinds, kind); }
std::string_view visibility_word(VisibilityMode mode) { return word(kVisibilities, mode); }

// Empty input still writes an array, "[]", so a key written before the call gets its value.
void serialize_provider_state(JsonWriter& writer, std::span<const ProviderCard> cards) {
  writer.begin_array();
  for (const auto& card : cards) write_card(writer, card);
  writer.end_array();
}

std::string provider_state_json(std::span<const ProviderCard> cards) {
  std::string out;
  // The writer fills out, so out is declared first and outlives it.
  JsonWriter writer(out);
  serialize_provider_state(writer, cards);
  return out;
}

}  // namespace bv
