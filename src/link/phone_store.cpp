// phone.json and the phone secrets: strict readers that turn the file and the key store
// items into records, the fixed-order writers, and the caches in front of the key store.
#include "link/phone_store.hpp"

#include <sys/random.h>

#include <cerrno>
#include <limits>
#include <unordered_map>

#include "core/async.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"

namespace bv {
namespace fs = std::filesystem;

namespace {

// Takes whole numbers; 3.0 is a float and is refused. The unsigned test comes first because
// is_number_integer is also true for unsigned values, and reading one above 9223372036854775807 as
// int64_t would wrap negative.
std::optional<int64_t> as_i64(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// Parsed non-negative integers arrive as unsigned. The second test also takes a non-negative value
// stored as signed, and turns away -1 instead of letting it become 18446744073709551615.
std::optional<uint64_t> as_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer() && v.get<int64_t>() >= 0) return static_cast<uint64_t>(v.get<int64_t>());
  return std::nullopt;
}

// Negatives and fractions are already gone after as_u64; 4294967295 fits, and 4294967296 is
// refused instead of being cut to 0.
std::optional<uint32_t> as_u32(const Json& v) {
  auto u = as_u64(v);
  if (!u || *u > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(*u);
}

// The pointer refers into object, so it is good only while that document lives unchanged. Null
// means absent; a member holding JSON null gives a real pointer, so optional members need an
// is_null test as well.
const Json* member(const Json& object, std::string_view key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// One missing or mistyped required member refuses the phone, and through parse_phone_store the
// whole file. An empty words array passes, unknown members are ignored, and the form of the id is
// not checked.
std::optional<StoredPhone> parse_phone(const Json& v) {
  if (!v.is_object()) return std::nullopt;
  const Json* id = member(v, "id");
  const Json* device = member(v, "device");
  const Json* paired_at = member(v, "pairedAt");
  const Json* words = member(v, "words");
  const Json* seq = member(v, "seq");
  const Json* epoch_at = member(v, "epochAt");
  if (!id || !device || !paired_at || !words || !seq || !epoch_at) return std::nullopt;
  if (!id->is_string() || !device->is_string() || !words->is_array()) return std::nullopt;
  StoredPhone phone;
  phone.id = id->get<std::string>();
  phone.device = device->get<std::string>();
  auto p = as_i64(*paired_at);
  auto s = as_u64(*seq);
  auto e = as_i64(*epoch_at);
  if (!p || !s || !e) return std::nullopt;
  phone.paired_at = *p;
  phone.seq = *s;
  phone.epoch_at = *e;
  for (const Json& w : *words) {
    if (!w.is_string()) return std::nullopt;
    phone.words.push_back(w.get<std::string>());
  }
  // Absent and null both mean "not set", since phone_store_text writes null for an empty optional.
  // A value of the wrong type still refuses the phone.
  if (const Json* last_ok = member(v, "lastOk"); last_ok && !last_ok->is_null()) {
    auto t = as_i64(*last_ok);
    if (!t) return std::nullopt;
    phone.last_ok = *t;
  }
  if (const Json* last_key = member(v, "lastKey"); last_key && !last_key->is_null()) {
    if (!last_key->is_string()) return std::nullopt;
    phone.last_key = last_key->get<std::string>();
  }
  return phone;
}

// Secrets by phone id, filled by save_phone_secret and load_phone_secret. Misses are not recorded,
// so an absent item is looked up in the key store again next time.
struct SecretCache {
  std::mutex mu;
  std::unordered_map<std::string, PhoneSecret> secrets;
};
SecretCache& secret_cache() {
  static auto* cache = new SecretCache;
  return *cache;
}

// Has its own mutex, so reading delivery state does not wait for the secret cache.
struct DeliveryMap {
  std::mutex mu;
  std::unordered_map<std::string, PhoneDelivery> entries;
};
DeliveryMap& delivery_map() {
  static auto* map = new DeliveryMap;
  return *map;
}

std::string secret_service() { return app_service_name(kPhoneSecretService); }

}  // namespace

// Accepts {"v":1,"phones":[]} and the positional [1,[]]; other shapes leave both pointers null and
// fail the shared test. The version must fit 32 bits but no particular one is demanded: it is kept
// in the record and written back on save.
std::optional<PhoneStore> parse_phone_store(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::nullopt;
  const Json* version = nullptr;
  const Json* phones = nullptr;
  if (doc->is_object()) {
    version = member(*doc, "v");
    phones = member(*doc, "phones");
  } else if (doc->is_array() && doc->size() == 2) {
    version = &(*doc)[0];
    phones = &(*doc)[1];
  }
  if (!version || !phones || !phones->is_array()) return std::nullopt;
  auto v = as_u32(*version);
  if (!v) return std::nullopt;
  PhoneStore store;
  store.version = *v;
  for (const Json& p : *phones) {
    auto phone = parse_phone(p);
    if (!phone) return std::nullopt;
    store.phones.push_back(std::move(*phone));
  }
  return store;
}

PhoneStore load_phone_store(const fs::path& data_dir) {
  auto text = read_file(data_dir / kPhoneStoreFile);
  if (!text) return {};
  auto store = parse_phone_store(*text);
  return store ? std::move(*store) : PhoneStore{};
}

std::string phone_store_text(const PhoneStore& store) {
  OrderedJson phones = OrderedJson::array();
  for (const StoredPhone& p : store.phones) {
    OrderedJson o;
    o["id"] = p.id;
    o["device"] = p.device;
    o["pairedAt"] = p.paired_at;
    o["words"] = p.words;
    o["seq"] = p.seq;
    o["epochAt"] = p.epoch_at;
    o["lastOk"] = p.last_ok ? OrderedJson(*p.last_ok) : OrderedJson(nullptr);
    o["lastKey"] = p.last_key ? OrderedJson(*p.last_key) : OrderedJson(nullptr);
    phones.push_back(std::move(o));
  }
  OrderedJson root;
  root["v"] = store.version;
  root["phones"] = std::move(phones);
  // Indents by two spaces and keeps non-ASCII text as UTF-8. The default handler would throw on
  // invalid UTF-8, such as a device name cut inside a character; this one writes U+FFFD in its
  // place.
  return root.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

// A failure to make the directory is not reported by itself; the write that follows then fails and
// supplies the error text.
std::expected<void, std::string> save_phone_store(const fs::path& data_dir, const PhoneStore& store) {
  (void)ensure_dir(data_dir);
  return write_file_atomic(data_dir / kPhoneStoreFile, phone_store_text(store));
}

std::string phone_secret_text(const PhoneSecret& secret) {
  OrderedJson o;
  o["prk0"] = secret.prk0;
  o["prk"] = secret.prk;
  o["epoch"] = secret.epoch;
  o["phonePub"] = secret.phone_pub;
  // rk crosses from one JSON type to the other as text, so its inner members keep the order that
  // dump gives them.
  o["rk"] = OrderedJson::parse(secret.rk.dump());
  return json_compact(o);
}

// The array form lists the members in the order phone_secret_text writes them. In the object form
// rk may be absent and then stays null. Keys are checked as strings only; usable_key tests their
// hex when they are needed.
std::optional<PhoneSecret> parse_phone_secret(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc) return std::nullopt;
  const Json* fields[5] = {};
  if (doc->is_object()) {
    fields[0] = member(*doc, "prk0");
    fields[1] = member(*doc, "prk");
    fields[2] = member(*doc, "epoch");
    fields[3] = member(*doc, "phonePub");
    fields[4] = member(*doc, "rk");
  } else if (doc->is_array() && doc->size() == 5) {
    for (size_t i = 0; i < 5; ++i) fields[i] = &(*doc)[i];
  } else {
    return std::nullopt;
  }
  // Index 2 is the epoch, a number tested separately, and index 4 is rk, which may hold any JSON.
  for (int i : {0, 1, 3}) {
    if (!fields[i] || !fields[i]->is_string()) return std::nullopt;
  }
  if (!fields[2]) return std::nullopt;
  auto epoch = as_u32(*fields[2]);
  if (!epoch) return std::nullopt;
  PhoneSecret secret;
  secret.prk0 = fields[0]->get<std::string>();
  secret.prk = fields[1]->get<std::string>();
  secret.epoch = *epoch;
  secret.phone_pub = fields[3]->get<std::string>();
  if (fields[4]) secret.rk = *fields[4];
  return secret;
}

// The key store comes first: if its write fails, the cache keeps its former value and does not
// offer a secret that would be gone after a restart.
std::expected<void, std::string> save_phone_secret(std::string_view id, const PhoneSecret& secret) {
  auto store = current_keystore();
  if (!store) return std::unexpected(std::string(kKeyStoreUnavailable));
  if (!store->write(secret_service(), id, phone_secret_text(secret))) {
    return std::unexpected(std::string(kKeyStoreUnavailable));
  }
  auto& cache = secret_cache();
  std::lock_guard lock(cache.mu);
  cache.secrets.insert_or_assign(std::string(id), secret);
  return {};
}

// The cache lock is dropped around the key store read, so a slow key store does not hold up
// lookups of cached phones. Two threads may then read the same item, and the later insert simply
// replaces the earlier.
std::optional<PhoneSecret> load_phone_secret(std::string_view id) {
  auto& cache = secret_cache();
  {
    std::lock_guard lock(cache.mu);
    if (auto it = cache.secrets.find(std::string(id)); it != cache.secrets.end()) return it->second;
  }
  auto store = current_keystore();
  if (!store) return std::nullopt;
  auto read = store->read(secret_service(), id);
  // The outer test catches a failed read, the inner one a read that worked but found no item.
  if (!read || !*read) return std::nullopt;
  auto secret = parse_phone_secret(**read);
  if (!secret) return std::nullopt;
  std::lock_guard lock(cache.mu);
  cache.secrets.insert_or_assign(std::string(id), *secret);
  return secret;
}

// The key store item goes before the cache entry: in the other order, a load between the two steps
// would read the item and cache it again.
void forget_phone_secret(std::string_view id) {
  if (auto store = current_keystore()) (void)store->remove(secret_service(), id);
  auto& cache = secret_cache();
  std::lock_guard lock(cache.mu);
  cache.secrets.erase(std::string(id));
}

std::optional<PhoneDelivery> phone_delivery(std::string_view id) {
  auto& map = delivery_map();
  std::lock_guard lock(map.mu);
  auto it = map.entries.find(std::string(id));
  if (it == map.entries.end()) return std::nullopt;
  return it->second;
}

// A snapshot in unspecified order. phone_state_json walks it without the lock and matches entries
// by id.
std::vector<std::pair<std::string, PhoneDelivery>> phone_delivery_copy() {
  auto& map = delivery_map();
  std::lock_guard lock(map.mu);
  return {map.entries.begin(), map.entries.end()};
}

void forget_phone_delivery(std::string_view id) {
  auto& map = delivery_map();
  std::lock_guard lock(map.mu);
  map.entries.erase(std::string(id));
}

// Not recursive, so a holder must not call something that takes it again, such as phone_unpair or
// phone_pair_confirm.
std::mutex& phone_store_lock() {
  static auto* mu = new std::mutex;
  return *mu;
}

std::string hex_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: where char is signed, 0xAF would be negative and c >> 4 would index
  // before the table. Here it picks digits 10 and 15, giving "af".
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Takes both letter cases. Refusing an odd length up front also keeps text[i + 1] in range. "4f"
// gives 4 * 16 + 15 = 79, and empty text gives an empty string, not an error.
std::expected<std::string, std::string> hex_decode(std::string_view text) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return std::unexpected(std::string("bad hex"));
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]);
    const int lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::unexpected(std::string("bad hex"));
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

std::array<unsigned char, 4> random_id_bytes() {
  std::array<unsigned char, 4> bytes{};
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked, so the loop requests the rest, and it retries
  // when a signal interrupts. Zero counts as failure, since repeating it might never end.
  while (got < bytes.size()) {
    const ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw Panic("system random");
    got += static_cast<size_t>(n);
  }
  return bytes;
}

// Four bytes give eight lowercase digits, the form is_phone_id demands before an id enters a relay
// path.
std::string new_phone_id() {
  const auto bytes = random_id_bytes();
  return hex_encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Delivery entries and the key store stay as they are, so the next load_phone_secret reads its
// item from the key store again.
void reset_phone_caches_for_tests() {
  auto& cache = secret_cache();
  std::lock_guard lock(cache.mu);
  cache.secrets.clear();
}

}  // namespace bv
