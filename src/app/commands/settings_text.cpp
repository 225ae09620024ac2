// The settings and history texts, kept for the pages without being interpreted here:
// the settings text only has to be one JSON value, the history is opaque lines.
#include <exception>

#include "app/commands/shell_more.hpp"
#include "core/files.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

constexpr std::string_view kSettingsFile = "settings.json";
constexpr std::string_view kHistoryFile = "history.jsonl";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::filesystem::path data_dir(const CommandCall& call) { return call.app.paths().app_data_dir(); }

CommandAnswer written(const std::expected<void, std::string>& result) {
  if (!result) return std::unexpected(result.error());
  return CommandReply();
}

}  // namespace

std::optional<std::string> settings_text_error(std::string_view text) {
  // The reader would skip the mark, and the settings readers accept it, but a page
  // never writes one: refuse it rather than store a document that differs by it.
  if (text.starts_with(kByteOrderMark)) {
    return "parse error at line 1, column 1: a byte-order mark is not allowed";
  }
  try {
    const Json parsed = Json::parse(text);  // strict: white space around the value only
    (void)parsed;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

CommandAnswer settings_read_command(CommandCall& call) {
  return CommandReply(Json(read_settings_file(data_dir(call))));
}

CommandAnswer settings_write_command(CommandCall& call) {
  const std::string& text = call.args.text("text");
  if (auto error = settings_text_error(text)) return std::unexpected(*error);
  const std::filesystem::path folder = data_dir(call);
  if (auto made = ensure_dir(folder); !made) return std::unexpected(made.error());
  // Whole or not at all: readers on other threads never see half a document.
  return written(write_file_atomic(folder / kSettingsFile, text));
}

CommandAnswer history_read_command(CommandCall& call) {
  std::optional<std::string> text = read_file(data_dir(call) / kHistoryFile);
  if (!text || !is_valid_utf8(*text)) return CommandReply(Json(""));
  return CommandReply(Json(std::move(*text)));
}

CommandAnswer history_append_command(CommandCall& call) {
  const std::filesystem::path folder = data_dir(call);
  if (auto made = ensure_dir(folder); !made) return std::unexpected(made.error());
  return written(append_file(folder / kHistoryFile, call.args.text("line") + "\n"));
}

CommandAnswer history_replace_command(CommandCall& call) {
  // The folder is not made here: a missing data folder is the caller's error.
  return written(write_file_atomic(data_dir(call) / kHistoryFile, call.args.text("text")));
}

}  // namespace bv
