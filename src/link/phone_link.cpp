// The pending-pairing slot and the phone commands built on it. The slot's lock is held
// for one copy or take only, never across file, key store or event work.
#include "link/phone_link.hpp"

#include <atomic>
#include <mutex>

#include "core/clock.hpp"
#include "link/phone_store.hpp"

namespace bv {
namespace {

// mu guards pairing. slot() allocates the one instance on first use and does not free it, so it
// stays usable while other statics are destroyed at exit.
struct Slot {
  std::mutex mu;
  std::optional<PendingPairing> pairing;
};
Slot& slot() {
  static auto* s = new Slot;
  return *s;
}

// Raised by cancel_pairing, even with an empty slot, and by a completed phone_pair_confirm, so a
// value read earlier through pairing_generation no longer matches. Filling the slot does not raise
// it.
std::atomic<uint64_t> g_generation{0};

std::string bytes_hex(const unsigned char* data, size_t size) {
  return hex_encode(std::string_view(reinterpret_cast<const char*>(data), size));
}

void write_words(JsonWriter& w, const std::vector<std::string>& words) {
  w.begin_array();
  for (const auto& word : words) w.value(word);
  w.end_array();
}

// An empty slot is written as a bare null. With a pairing but no answer yet, words and device are
// null, which keeps "not answered" distinct from an answer with an empty word list.
void write_pairing(JsonWriter& w, const std::optional<PendingPairing>& pairing) {
  if (!pairing) {
    w.null();
    return;
  }
  w.begin_object();
  w.member("stage", pairing->stage);
  w.member("code", pairing->code);
  w.member("expiresAt", pairing->expires_at);
  w.member("error", pairing->error);
  w.key("words");
  if (pairing->answer) {
    write_words(w, pairing->answer->words);
  } else {
    w.null();
  }
  w.key("device");
  if (pairing->answer) {
    w.value(pairing->answer->device);
  } else {
    w.null();
  }
  w.end_object();
}

}  // namespace

void cancel_pairing(const PhoneLinkEnv& env) {
  g_generation.fetch_add(1);
  std::optional<PendingPairing> taken;
  {
    std::lock_guard lock(slot().mu);
    taken = std::move(slot().pairing);
    // Moving from an optional leaves it engaged with a moved-from value; without the reset the
    // slot would still look occupied.
    slot().pairing.reset();
  }
  // Called with the lock released: a callback that asks for phone_state_json takes the same
  // non-recursive mutex and would deadlock.
  if (taken && env.changed) env.changed();
}

uint64_t pairing_generation() { return g_generation.load(); }

std::string phone_state_json(const PhoneLinkEnv& env) {
  const int64_t now = now_millis();
  bool lapsed = false;
  {
    std::lock_guard lock(slot().mu);
    const auto& p = slot().pairing;
    // A pairing lapses here by the age of its answer: 600000 ms is still good, 600001 is not. One
    // without an answer stays, and expires_at is shown but not tested.
    lapsed = p && p->answer && now - p->answer->at > kPairingAnswerLifetimeMs;
  }
  // cancel_pairing locks the slot itself, so it has to run between the two locked blocks. The copy
  // below is taken afresh and no longer holds the lapsed answer.
  if (lapsed) cancel_pairing(env);
  std::optional<PendingPairing> pairing;
  {
    std::lock_guard lock(slot().mu);
    pairing = slot().pairing;
  }
  const auto delivery = phone_delivery_copy();
  const PhoneStore store = load_phone_store(env.data_dir);

  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.member("available", false);
  w.member("max", 5);
  w.key("pairing");
  write_pairing(w, pairing);
  w.key("phones").begin_array();
  for (const StoredPhone& phone : store.phones) {
    const PhoneDelivery* status = nullptr;
    for (const auto& [id, entry] : delivery) {
      if (id == phone.id) status = &entry;
    }
    w.begin_object();
    w.member("id", phone.id);
    w.member("device", phone.device);
    w.member("pairedAt", phone.paired_at);
    w.member("lastSent", phone.last_ok);
    w.key("words");
    write_words(w, phone.words);
    w.member("problem", status ? status->problem : std::nullopt);
    w.member("nextTry", status ? status->next_try : std::nullopt);
    w.end_object();
  }
  w.end_array();
  w.member("removedByPhone", false);
  w.end_object();
  return out;
}

std::expected<void, std::string> phone_pair_confirm(const PhoneLinkEnv& env, bool matches) {
  if (!matches) {
    cancel_pairing(env);
    return {};
  }
  PairingAnswer answer;
  {
    std::lock_guard lock(slot().mu);
    auto& p = slot().pairing;
    if (!p || p->stage != "confirm" || !p->answer) {
      return std::unexpected(std::string(kNothingToConfirm));
    }
    // Taking the answer out under the lock reserves it for this call; a second confirmation
    // arriving meanwhile finds none and gets kNothingToConfirm.
    answer = std::move(*p->answer);
    p->answer.reset();
  }
  const std::string id = new_phone_id();
  PhoneSecret secret;
  secret.prk0 = bytes_hex(answer.prk0.data(), answer.prk0.size());
  secret.prk = bytes_hex(answer.prk.data(), answer.prk.size());
  secret.epoch = answer.epoch;
  secret.phone_pub = hex_encode(answer.phone_pub);
  // The secret goes in before the phone.json entry, so a failed key store write cannot leave a
  // listed phone without its keys.
  if (auto saved = save_phone_secret(id, secret); !saved) {
    // Kept, so that the user can try again.
    std::lock_guard lock(slot().mu);
    // A cancel may have emptied the slot during the key store write; the answer is then dropped
    // instead of reviving the pairing.
    if (slot().pairing) slot().pairing->answer = std::move(answer);
    return std::unexpected(saved.error());
  }
  {
    // Loading and saving do not take this lock themselves. Held across both, it stops a concurrent
    // unpairing from writing back a list that lacks the new phone.
    std::lock_guard store_lock(phone_store_lock());
    PhoneStore store = load_phone_store(env.data_dir);
    StoredPhone phone;
    phone.id = id;
    phone.device = answer.device;
    phone.paired_at = now_millis();
    phone.words = answer.words;
    phone.seq = 0;
    phone.epoch_at = now_millis();
    store.phones.push_back(std::move(phone));
    if (auto written = save_phone_store(env.data_dir, store); !written) {
      return std::unexpected(written.error());
    }
  }
  g_generation.fetch_add(1);
  {
    std::lock_guard lock(slot().mu);
    slot().pairing.reset();
  }
  if (env.log) env.log("phone: paired");
  if (env.changed) env.changed();
  return {};
}

void set_pending_pairing_for_tests(std::optional<PendingPairing> pairing) {
  std::lock_guard lock(slot().mu);
  slot().pairing = std::move(pairing);
}

}  // namespace bv
