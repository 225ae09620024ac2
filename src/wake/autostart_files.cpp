// Strict reading: any part of the wrong shape makes the whole state empty, and the next
// save replaces the file. Writes go through a temporary file and a rename.
#include "wake/autostart_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <limits>
#include <mutex>
#include <set>

#include "core/files.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

struct BadShape {};

const Json* member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::string text_at(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return {};
  if (!v->is_string()) throw BadShape{};
  return v->get<std::string>();
}

int64_t i64_at(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return 0;
  if (v->is_number_unsigned()) {
    if (v->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) throw BadShape{};
    return int64_t(v->get<uint64_t>());
  }
  if (!v->is_number_integer()) throw BadShape{};
  return v->get<int64_t>();
}

uint32_t u32_at(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return 0;
  if (!v->is_number_integer() || v->is_number_float()) throw BadShape{};
  if (v->is_number_unsigned() ? v->get<uint64_t>() > UINT32_MAX
                              : (v->get<int64_t>() < 0 || v->get<int64_t>() > int64_t(UINT32_MAX)))
    throw BadShape{};
  return uint32_t(v->get<uint64_t>());
}

bool bool_at(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v) return false;
  if (!v->is_boolean()) throw BadShape{};
  return v->get<bool>();
}

const Json* array_at(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (v && !v->is_array()) throw BadShape{};
  return v;
}

// A record that may be null; none for null or missing.
const Json* record_at(const Json& obj, const char* key) {
  const Json* v = member(obj, key);
  if (!v || v->is_null()) return nullptr;
  if (!v->is_object()) throw BadShape{};
  return v;
}

Attempts read_attempts(const Json& o, bool daily) {
  Attempts a;
  if (daily)
    a.date = text_at(o, "date");
  else
    a.base = i64_at(o, "base");
  a.count = u32_at(o, "count");
  a.last_ms = i64_at(o, "lastMs");
  if (const Json* retry = array_at(o, "retry")) {
    for (const Json& e : *retry) {
      if (!e.is_string()) throw BadShape{};
      auto t = wake_target_from_name(e.get<std::string>());
      if (!t) throw BadShape{};
      a.retry.push_back(*t);
    }
  }
  if (const Json* ids = array_at(o, "retryAccounts")) {
    for (const Json& e : *ids) {
      if (!e.is_string()) throw BadShape{};
      a.retry_accounts.push_back(e.get<std::string>());
    }
  }
  return a;
}

OrderedJson attempts_json(const Attempts& a, bool daily) {
  OrderedJson o = OrderedJson::object();
  if (daily)
    o["date"] = a.date;
  else
    o["base"] = a.base;
  o["count"] = a.count;
  o["lastMs"] = a.last_ms;
  OrderedJson retry = OrderedJson::array();
  for (WakeTarget t : a.retry) retry.push_back(wake_target_name(t));
  o["retry"] = std::move(retry);
  o["retryAccounts"] = a.retry_accounts;
  return o;
}

// An exclusive flock on the lock file for the life of the object; none when the file
// cannot be opened (the claim then goes on without it).
class FolderLock {
 public:
  explicit FolderLock(const fs::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

std::mutex claimed_mu;
std::set<std::string> claimed;

}  // namespace

OrderedJson last_run_json(const LastRun& last) {
  OrderedJson o = OrderedJson::object();
  o["at"] = last.at;
  OrderedJson results = OrderedJson::array();
  for (const TargetResult& r : last.results) results.push_back(target_result_json(r));
  o["results"] = std::move(results);
  o["counted"] = last.counted;
  o["retry"] = last.retry;
  return o;
}

std::string autostart_state_text(const AutoStartState& s) {
  OrderedJson o = OrderedJson::object();
  o["lastRunDate"] = s.last_run_date;
  o["lastStartMs"] = s.last_start_ms;
  o["daily"] = s.daily ? attempts_json(*s.daily, true) : OrderedJson(nullptr);
  o["repeat"] = s.repeat ? attempts_json(*s.repeat, false) : OrderedJson(nullptr);
  o["last"] = s.last ? last_run_json(*s.last) : OrderedJson(nullptr);
  o["lastRemindDate"] = s.last_remind_date;
  return json_compact(o);
}

AutoStartState parse_autostart_state(std::string_view text) {
  auto doc = parse_json(text);
  if (!doc || !doc->is_object()) return {};
  try {
    const Json& o = *doc;
    AutoStartState s;
    s.last_run_date = text_at(o, "lastRunDate");
    s.last_start_ms = i64_at(o, "lastStartMs");
    if (const Json* d = record_at(o, "daily")) s.daily = read_attempts(*d, true);
    if (const Json* r = record_at(o, "repeat")) s.repeat = read_attempts(*r, false);
    if (const Json* l = record_at(o, "last")) {
      LastRun last;
      last.at = i64_at(*l, "at");
      if (const Json* results = array_at(*l, "results")) {
        for (const Json& e : *results) {
          auto r = target_result_from_json(e);
          if (!r) throw BadShape{};
          last.results.push_back(*r);
        }
      }
      last.counted = bool_at(*l, "counted");
      last.retry = bool_at(*l, "retry");
      s.last = std::move(last);
    }
    s.last_remind_date = text_at(o, "lastRemindDate");
    return s;
  } catch (const BadShape&) {
    return {};
  }
}

AutoStartState load_autostart_state(const fs::path& data_dir) {
  auto text = read_file(data_dir / std::string(kAutostartStateFile));
  return text ? parse_autostart_state(*text) : AutoStartState{};
}

std::expected<void, std::string> save_autostart_state(const fs::path& data_dir,
                                                      const AutoStartState& state) {
  if (auto made = ensure_dir(data_dir); !made) return made;
  return write_file_atomic(data_dir / std::string(kAutostartStateFile), autostart_state_text(state));
}

bool claim_slot_file(const fs::path& data_dir, std::string_view slot, int64_t now_ms) {
  (void)ensure_dir(data_dir);
  FolderLock lock(data_dir / std::string(kAutostartLockFile));
  const fs::path file = data_dir / std::string(kAutostartSlotFile);
  if (auto doc = parse_json(read_file(file).value_or("")); doc && doc->is_object()) {
    auto it = doc->find("slot");
    if (it != doc->end() && it->is_string() && it->get<std::string>() == slot) return false;
  }
  OrderedJson o = OrderedJson::object();
  o["at"] = now_ms;
  o["slot"] = slot;
  (void)write_file_atomic(file, json_compact(o));
  return true;
}

bool claim_autostart_slot(const fs::path& data_dir, std::string_view slot, int64_t now_ms) {
  const std::string key = data_dir.string() + '\n' + std::string(slot);
  {
    std::lock_guard lock(claimed_mu);
    if (claimed.contains(key)) return false;
  }
  if (!claim_slot_file(data_dir, slot, now_ms)) return false;
  std::lock_guard lock(claimed_mu);
  return claimed.insert(key).second;
}

}  // namespace bv
