// settings.json readers. Every call goes to the disk, so a change written by the pages
// counts at the next read.
#include "core/settings.hpp"

#include "core/files.hpp"
#include "core/paths.hpp"
#include "core/poll_log.hpp"
#include "core/text.hpp"

namespace bv {

namespace {
namespace fs = std::filesystem;

// Settings are read from disk on each call and nothing is cached. load_settings_json goes through
// read_settings_file, which may write a copy of a broken file and a log line, while
// peek_settings_json reads the same file and writes nothing. Both parse through parsed_or_null.
// The typed readers treat a value of the wrong type like a missing one and use their default, and
// endpoint_base takes the peek path, so looking up an address leaves the folder unchanged.
constexpr std::string_view kEmptySettings = "{}";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Two marks in a row are both removed; a mark later in the text stays.
std::string_view drop_byte_order_marks(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

Json parsed_or_null(std::string_view text) {
  auto value = parse_json(drop_byte_order_marks(text));
  // Null stands for text that does not parse, so callers check is_object() before looking up keys.
  return value ? std::move(*value) : Json(nullptr);
}

struct ModeName {
  std::string_view text;
  VisibilityMode mode;
};
constexpr ModeName kModeNames[] = {
    {"auto", VisibilityMode::automatic},
    {"show", VisibilityMode::show},
    {"hide", VisibilityMode::hide},
};
}  // namespace

std::string read_settings_file(const fs::path& data_folder) {
  const fs::path path = data_folder / "settings.json";
  // The raw bytes are kept for the .bad copy, because the decoded text may have had invalid bytes
  // replaced.
  auto raw = read_file(path);
  if (!raw) return std::string(kEmptySettings);
  std::string text = utf8_lossy(*raw);
  // A blank file counts as empty settings, without a copy or a log line.
  if (trim_view(text).empty()) return std::string(kEmptySettings);
  // The text goes back with any byte order marks still in it, so whoever parses it must drop them
  // first.
  if (parse_json(drop_byte_order_marks(text))) return text;

  // The original stays in place so nothing the user wrote is lost.
  (void)write_file_atomic(data_folder / "settings.json.bad", *raw);
  // The broken file stays where it is, so each later read comes through here again until it is
  // mended.
  append_poll_log("settings.json was not readable; kept as settings.json.bad");
  return std::string(kEmptySettings);
}

Json load_settings_json(const fs::path& data_folder) {
  return parsed_or_null(read_settings_file(data_folder));
}

Json peek_settings_json(const fs::path& data_folder) {
  auto raw = read_file(data_folder / "settings.json");
  if (!raw) return nullptr;
  return parsed_or_null(utf8_lossy(*raw));
}

bool read_setting_bool(const fs::path& data_folder, std::string_view key) {
  const Json settings = load_settings_json(data_folder);
  if (!settings.is_object()) return true;
  auto it = settings.find(key);
  // Only a real false counts: 0, "false" or a missing key all give true.
  return !(it != settings.end() && it->is_boolean() && !it->get<bool>());
}

// The comparison is exact, so "Show" gives nothing.
std::optional<VisibilityMode> visibility_mode_from_text(std::string_view text) {
  for (const auto& entry : kModeNames) {
    if (entry.text == text) return entry.mode;
  }
  return std::nullopt;
}

// The entry under "providers" wins when it is a known mode name. With
// {"providers":{"grok":"x"},"grok":false}, "x" is not one, so the top-level boolean decides and
// the result is hide.
VisibilityMode provider_enabled(const Json& settings, std::string_view id) {
  if (!settings.is_object()) return VisibilityMode::automatic;
  if (auto providers = settings.find("providers");
      providers != settings.end() && providers->is_object()) {
    if (auto entry = providers->find(id); entry != providers->end() && entry->is_string()) {
      if (auto mode = visibility_mode_from_text(entry->get_ref<const std::string&>())) return *mode;
    }
  }
  if (id == "grok") {
    if (auto grok = settings.find("grok"); grok != settings.end() && grok->is_boolean()) {
      // True gives automatic, not show.
      return grok->get<bool>() ? VisibilityMode::automatic : VisibilityMode::hide;
    }
  }
  return VisibilityMode::automatic;
}

std::string endpoint_base(std::string_view name, std::string_view fallback) {
  return endpoint_base(app_data_dir(), name, fallback);
}

std::string endpoint_base(const std::filesystem::path& data_folder, std::string_view name,
                          std::string_view fallback) {
  std::string base(fallback);
  // With an empty folder the path would be a bare settings.json in the current directory, so no
  // file is read.
  const Json settings = data_folder.empty() ? Json() : peek_settings_json(data_folder);
  if (settings.is_object()) {
    if (auto endpoints = settings.find("endpoints");
        endpoints != settings.end() && endpoints->is_object()) {
      if (auto entry = endpoints->find(name); entry != endpoints->end() && entry->is_string() &&
                                              !entry->get_ref<const std::string&>().empty()) {
        base = entry->get<std::string>();
      }
    }
  }
  while (base.ends_with('/')) base.pop_back();
  // The fallback loses its trailing slashes too. A setting of just "/" comes out empty, and the
  // fallback is not tried again.
  return base;
}

}  // namespace bv
