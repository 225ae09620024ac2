// The phone commands' logic: the process-wide pending-pairing slot, what phone_state
// shows, and the confirmation that turns a phone's answer into a stored phone.
#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace bv {

// What a phone answered to a pairing offer.
struct PairingAnswer {
  std::string device;
  std::vector<std::string> words;
  std::array<unsigned char, 32> prk0{};
  std::array<unsigned char, 32> prk{};
  uint32_t epoch = 0;
  std::string phone_pub;  // raw bytes
  int64_t at = 0;         // ms since the epoch
};

struct PendingPairing {
  std::string stage;  // "confirm": a phone answered, the user compares the words
  std::string code;
  int64_t expires_at = 0;
  std::optional<std::string> error;
  std::optional<PairingAnswer> answer;
};

// Where the phone commands write and whom they tell.
struct PhoneLinkEnv {
  std::filesystem::path data_dir;
  std::function<void(std::string_view line)> log;  // the poll log
  std::function<void()> changed;                   // emits "phone" to the pages
};

inline constexpr int64_t kPairingAnswerLifetimeMs = 600000;
inline constexpr std::string_view kPairUnavailable = "unavailable";
inline constexpr std::string_view kNothingToConfirm = "nothing to confirm";

// The phone_state answer, its members in their fixed order.
std::string phone_state_json(const PhoneLinkEnv& env);
// matches false cancels; true stores the answered phone.
std::expected<void, std::string> phone_pair_confirm(const PhoneLinkEnv& env, bool matches);
// Empties the slot; tells the pages only when a pairing was taken.
void cancel_pairing(const PhoneLinkEnv& env);

uint64_t pairing_generation();

// Fills the slot. No command reaches it: this build has no pairing exchange, and tests
// stand in for the phone's answer.
void set_pending_pairing_for_tests(std::optional<PendingPairing> pairing);

}  // namespace bv
