// The account store: the strict reader and the fixed-order writer of accounts.json,
// the id rule and the profile update.
#include "providers/accounts.hpp"

#include <limits>
#include <set>

#include "core/files.hpp"
#include "core/json.hpp"

namespace bv {
namespace fs = std::filesystem;

namespace {

// nlohmann keeps the last of a repeated key without a word; the callback sees every key.
struct RepeatedKeyWatch {
  // Holds one set of key names for each object still open, innermost last, so the same name in two
  // different objects is no repeat. {"a":1,"b":{"a":2}} passes, while {"a":1,"a":2} sets repeated.
  std::vector<std::set<std::string>> open;
  bool repeated = false;
  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (event == E::object_start) open.emplace_back();
    else if (event == E::object_end && !open.empty()) open.pop_back();
    else if (event == E::key && !open.empty() && !open.back().insert(parsed.get<std::string>()).second)
      repeated = true;
    // The callback's answer decides whether the parser keeps a value. It keeps everything here,
    // and parse_strict judges the repeat once the parse is done.
    return true;
  }
};

std::optional<Json> parse_strict(std::string_view text) {
  RepeatedKeyWatch watch;
  // The parser takes its callback by value, so without std::ref a copy would see the keys and
  // watch.repeated would stay false here. The final false turns a syntax error into a discarded
  // value instead of an exception.
  Json value = Json::parse(text.begin(), text.end(), std::ref(watch), false);
  if (value.is_discarded() || watch.repeated) return std::nullopt;
  return value;
}

// A whole-file failure, as against an entry that is only dropped.
struct Bad {};

// Absent and null both mean none. Any other type throws Bad, which costs the whole list and not
// just this entry.
std::optional<std::string> optional_text(const Json* value) {
  if (value == nullptr || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw Bad{};
  return value->get<std::string>();
}

// A missing field reads as 0, but an explicit null is refused, unlike in optional_text.
int64_t added_value(const Json* value) {
  if (value == nullptr) return 0;
  // A fraction, a string, or an integer past the signed range (read as unsigned) is refused.
  if (!value->is_number_integer()) throw Bad{};
  // The parser stores a plain non-negative number as unsigned, so ordinary times pass through here
  // too. Only values above 9223372036854775807 are refused, as the conversion below could not hold
  // them.
  if (value->is_number_unsigned() &&
      value->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    throw Bad{};
  return value->get<int64_t>();
}

// The raw record, before the id checks.
Account record_of(const Json& entry) {
  // These point into entry, and a null pointer stands for a missing field. Both accepted shapes
  // fill them, so the checks after the branches are shared.
  const Json *id = nullptr, *tool = nullptr, *added = nullptr, *email = nullptr, *plan = nullptr;
  if (entry.is_object()) {
    auto member = [&](const char* key) -> const Json* {
      auto it = entry.find(key);
      return it == entry.end() ? nullptr : &*it;
    };
    id = member("id");
    tool = member("tool");
    added = member("added");
    email = member("email");
    plan = member("plan");
  } else if (entry.is_array()) {
    // Positional form: the fields in declaration order, the trailing ones optional.
    if (entry.size() < 2 || entry.size() > 5) throw Bad{};
    // Slots past the end of a short array stay null: ["codex-2","codex"] gives added 0 and neither
    // e-mail nor plan.
    const Json* fields[5] = {};
    for (size_t i = 0; i < entry.size(); ++i) fields[i] = &entry[i];
    id = fields[0];
    tool = fields[1];
    added = fields[2];
    email = fields[3];
    plan = fields[4];
  } else {
    throw Bad{};
  }
  // The id only has to be a string at this stage. parse_accounts applies the id rule later and
  // drops just that entry, whereas a throw from here empties the list.
  if (id == nullptr || !id->is_string() || tool == nullptr || !tool->is_string()) throw Bad{};
  const auto parsed_tool = parse_cli_tool(tool->get<std::string>());
  if (!parsed_tool) throw Bad{};
  return Account{id->get<std::string>(), *parsed_tool, added_value(added), optional_text(email),
                 optional_text(plan)};
}

// Accepts {"list":...} or a one-element array around the list. The result refers into file, which
// must outlive it, and the caller still has to check that it is an array.
const Json& list_of(const Json& file) {
  if (file.is_object()) {
    auto it = file.find("list");
    if (it == file.end()) throw Bad{};
    return *it;
  }
  if (file.is_array() && file.size() == 1) return file[0];
  throw Bad{};
}

void write_record(std::string& out, const Account& a) {
  out += "{\"id\":";
  write_json_string(out, a.id);
  out += ",\"tool\":";
  write_json_string(out, cli_tool_word(a.tool));
  out += ",\"added\":";
  out += std::to_string(a.added);
  if (a.email) {
    out += ",\"email\":";
    write_json_string(out, *a.email);
  }
  if (a.plan) {
    out += ",\"plan\":";
    write_json_string(out, *a.plan);
  }
  out += '}';
}

}  // namespace

std::string_view cli_tool_word(CliTool tool) { return tool == CliTool::claude ? "claude" : "codex"; }

std::optional<CliTool> parse_cli_tool(std::string_view word) {
  if (word == "claude") return CliTool::claude;
  if (word == "codex") return CliTool::codex;
  return std::nullopt;
}

std::string_view account_env_name(CliTool tool) {
  return tool == CliTool::claude ? "CLAUDE_CONFIG_DIR" : "CODEX_HOME";
}

// Splits at the first dash and compares the number as text, so "claude-2" passes while "claude-02"
// and "claude-5" do not. The three numbers must stay in step with kMaxAccountsPerTool: with a
// larger limit, add_account would hand out ids that parse_accounts drops on the next load.
bool is_valid_account_id(std::string_view id) {
  const size_t dash = id.find('-');
  if (dash == std::string_view::npos || !parse_cli_tool(id.substr(0, dash))) return false;
  const std::string_view number = id.substr(dash + 1);
  return number == "2" || number == "3" || number == "4";
}

fs::path account_dir(const fs::path& data_folder, std::string_view id) {
  return data_folder / "accounts" / fs::path(std::string(id));
}

fs::path accounts_file(const fs::path& data_folder) { return data_folder / "accounts.json"; }

std::vector<Account> parse_accounts(std::string_view text) {
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto file = parse_strict(text);
  if (!file) return {};
  std::vector<Account> kept;
  try {
    const Json& list = list_of(*file);
    if (!list.is_array()) return {};
    std::vector<Account> records;
    // Every entry is read before any id is judged. One malformed entry therefore leaves no
    // accounts at all, while a well-formed entry with a bad id is skipped alone in the next loop.
    for (const Json& entry : list) records.push_back(record_of(entry));
    for (Account& a : records) {
      // The id and the tool field must agree: "codex-2" with the tool "claude" is dropped.
      const bool own_word = a.id.starts_with(std::string(cli_tool_word(a.tool)) + "-");
      bool seen = false;
      // Of entries that share an id, the first in file order wins.
      for (const Account& k : kept) seen = seen || k.id == a.id;
      if (is_valid_account_id(a.id) && own_word && !seen) kept.push_back(std::move(a));
    }
  } catch (const Bad&) {
    return {};
  } catch (const Json::exception&) {
    return {};
  }
  return kept;
}

std::vector<Account> load_accounts(const fs::path& data_folder) {
  const auto text = read_file(accounts_file(data_folder));
  return text ? parse_accounts(*text) : std::vector<Account>{};
}

std::string accounts_json(const std::vector<Account>& list) {
  std::string out = "{\"list\":[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    write_record(out, list[i]);
  }
  out += "]}";
  return out;
}

// Does not take accounts_lock itself. Callers already hold it around their load and save, and
// locking this non-recursive mutex twice on one thread is not allowed.
std::expected<void, std::string> save_accounts(const fs::path& data_folder,
                                               const std::vector<Account>& list) {
  if (auto made = ensure_dir(data_folder); !made) return made;
  return write_file_atomic(accounts_file(data_folder), accounts_json(list));
}

// A function-local static is built on first use, so the lock is ready even for a caller that runs
// during static initialisation.
std::mutex& accounts_lock() {
  static std::mutex lock;
  return lock;
}

void update_account_profile(const fs::path& data_folder, std::string_view id,
                            const std::optional<std::string>& email,
                            const std::optional<std::string>& plan) {
  // Taken before the load, so that a concurrent add or removal is not overwritten with an older
  // list. If the id is no longer listed, nothing is written and a removed account does not come
  // back.
  std::lock_guard hold(accounts_lock());
  auto list = load_accounts(data_folder);
  for (Account& a : list) {
    if (a.id != id) continue;
    auto new_email = email ? email : a.email;
    auto new_plan = plan ? plan : a.plan;
    // With "pro" stored, a call with no e-mail and the plan "pro" ends here without touching the
    // file.
    if (new_email == a.email && new_plan == a.plan) return;
    a.email = std::move(new_email);
    a.plan = std::move(new_plan);
    (void)save_accounts(data_folder, list);
    return;
  }
}

}  // namespace bv
