// Model lists come from the tools' own listings; anything unusable is dropped, so a
// fallback always names a plain slug.
#include "wake/models.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/json.hpp"
#include "core/regex.hpp"
#include "core/text.hpp"

namespace bv {
namespace {

// Builds the command lines for the wake tools and chooses the model they name. The listing readers
// turn a tool's raw output into names fit for an argument, and the pickers choose from those
// lists, falling back to fixed names when a list has nothing to offer. For Codex, names are ranked
// by a tier taken from words in them and then by version number, lowest first. For Antigravity,
// ordered patterns decide. Apart from regexes compiled once, the functions keep no state.
bool ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Lower is preferred. Tier 0 words are tested first, so a name holding words of both groups gets
// 0. Of the built-in names, gpt-5.6-luna gives 0, gpt-6.1-terra 1 and gpt-6.1-sol, matching no
// word, 2.
int model_tier(std::string_view name) {
  const std::string lower = ascii_lowercase(name);
  auto has = [&lower](std::initializer_list<std::string_view> words) {
    return std::any_of(words.begin(), words.end(),
                       [&lower](std::string_view w) { return lower.find(w) != std::string::npos; });
  };
  if (has({"luna", "mini", "nano", "lite"})) return 0;
  if (has({"terra", "spark", "flash"})) return 1;
  return 2;
}

}  // namespace

std::vector<std::string> claude_wake_args() {
  return {"-p", "OK", "--tools", "", "--strict-mcp-config", "--disable-slash-commands",
          "--no-session-persistence", "--model", "haiku"};
}

std::vector<std::string> codex_wake_args(std::optional<std::string_view> model) {
  // "exec" has to stay first and the prompt "OK" last, so the optional model pair goes in between.
  std::vector<std::string> args = {"exec"};
  if (model) {
    args.push_back("-m");
    args.emplace_back(*model);
  }
  for (const char* a : {"--skip-git-repo-check", "--ephemeral", "-s", "read-only", "--color",
                        "never", "-c", "model_reasoning_effort=low", "OK"})
    args.emplace_back(a);
  return args;
}

std::vector<std::string> codex_list_args() { return {"debug", "models"}; }

std::vector<std::string> agy_wake_args(std::string_view model) {
  return {"--model", std::string(model), "--effort", "low", "--disable-slash-commands",
          "--print-timeout", "25s", "-p", "OK"};
}

bool valid_model_slug(std::string_view slug) {
  if (slug.empty() || slug.size() > 80) return false;
  return std::all_of(slug.begin(), slug.end(),
                     [](char c) { return ascii_alnum(c) || c == '.' || c == '-' || c == '_'; });
}

std::vector<std::string> read_codex_models(std::string_view text) {
  std::vector<std::string> out;
  if (auto doc = parse_json(trim_view(text)); doc && doc->is_object()) {
    // Once a "models" array is found its result is final, even when empty. The text scan below
    // serves only output that doesn't parse or lacks that array.
    auto models = doc->find("models");
    if (models != doc->end() && models->is_array()) {
      for (const Json& m : *models) {
        if (!m.is_object()) continue;
        auto vis = m.find("visibility");
        // An entry without a visibility, or with one that is not a string, is kept.
        if (vis != m.end() && vis->is_string() && *vis != "list") continue;
        auto slug = m.find("slug");
        if (slug != m.end() && slug->is_string() && valid_model_slug(slug->get<std::string>()))
          out.push_back(slug->get<std::string>());
      }
      return out;
    }
  }
  static const Regex slug_pattern(R"re("slug"\s*:\s*"([^"]+)")re");
  static const Regex hidden_pattern(R"re("visibility"\s*:\s*"(hide|hidden|none)")re");
  const std::vector<Match> matches = slug_pattern.find_all(text);
  for (size_t i = 0; i < matches.size(); ++i) {
    // The stretch runs from one slug to the next, so a visibility counts for the slug it follows.
    // The last stretch ends with the text.
    const size_t from = matches[i].start();
    const size_t to = i + 1 < matches.size() ? matches[i + 1].start() : text.size();
    const std::string_view stretch = text.substr(from, to - from);
    const std::string_view slug = matches[i][1];
    if (hidden_pattern.search(stretch) || !valid_model_slug(slug)) continue;
    if (slug.find("review") != std::string_view::npos ||
        slug.find("reserve") != std::string_view::npos)
      continue;
    out.emplace_back(slug);
  }
  return out;
}

// Reads the first dotted number: "gpt-5.6-luna" gives {5, 6}. A name without digits gives the
// largest value alone, which places it behind numbered names of its tier.
std::vector<uint32_t> model_version_numbers(std::string_view name) {
  static const Regex version(R"(\d+(?:\.\d+)*)");
  auto m = version.find(name);
  if (!m) return {std::numeric_limits<uint32_t>::max()};
  std::vector<uint32_t> parts;
  std::string_view rest = (*m)[0];
  while (true) {
    const size_t dot = rest.find('.');
    const std::string_view piece = rest.substr(0, dot);
    uint32_t value = 0;
    // \d is Unicode-wide and a long run overflows: both read as the largest number.
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // The end check catches a piece that starts with ASCII digits but goes on with others, where
    // from_chars stops early without an error.
    if (ec != std::errc() || end != piece.data() + piece.size())
      value = std::numeric_limits<uint32_t>::max();
    parts.push_back(value);
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return parts;
}

// Parts compare as numbers, so 5.9 comes before 5.10, and a shorter version before its extension:
// {6} before {6, 1}.
bool model_preference_less(std::string_view a, std::string_view b) {
  const int ta = model_tier(a), tb = model_tier(b);
  if (ta != tb) return ta < tb;
  const auto va = model_version_numbers(a), vb = model_version_numbers(b);
  return std::lexicographical_compare(va.begin(), va.end(), vb.begin(), vb.end());
}

std::optional<std::string> pick_codex_fallback_model(const std::vector<std::string>& models,
                                                     std::optional<std::string_view> rejected) {
  std::vector<std::string> candidates = models;
  // The built-in names replace only an empty listing, and before the refused name is removed. A
  // listing whose sole model was refused therefore gives no fallback.
  if (candidates.empty()) candidates.assign(std::begin(kCodexBuiltInModels), std::end(kCodexBuiltInModels));
  if (rejected) std::erase(candidates, std::string(*rejected));
  if (candidates.empty()) return std::nullopt;
  // Stable, so names equal in tier and version keep their listing order.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const std::string& a, const std::string& b) { return model_preference_less(a, b); });
  return candidates.front();
}

std::vector<std::string> parse_agy_models(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  // With <=, a last line without a newline is still read; start then becomes size + 1 and ends the
  // loop.
  while (start <= text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    // Only lines with a tab carry an id, so headings and notes without one are passed over.
    if (tab == std::string_view::npos) continue;
    const std::string_view id = trim_view(line.substr(0, tab));
    if (id.empty() || !ascii_alnum(id.front())) continue;
    if (!std::all_of(id.begin(), id.end(), [](char c) { return ascii_alnum(c) || c == '-' || c == '.'; }))
      continue;
    out.emplace_back(id);
  }
  return out;
}

std::string pick_antigravity_model(WakeTarget target, const std::vector<std::string>& models) {
  static const Regex gemini[] = {Regex("(?i)^gemini-.*flash.*-low$"), Regex("(?i)^gemini-.*-low$"),
                                 Regex("(?i)^gemini-")};
  static const Regex claude[] = {Regex("(?i)^claude-sonnet.*-low$"), Regex("(?i)^claude-.*-low$"),
                                 Regex("(?i)^claude-")};
  const bool is_claude = target == WakeTarget::antigravityClaude;
  // Patterns form the outer loop, so a better pattern beats listing order: gemini-3-flash-low wins
  // over an earlier gemini-3-pro-low. Both arrays need the same length for this ?: to yield an
  // array that can be looped over.
  for (const Regex& pattern : is_claude ? claude : gemini)
    for (const std::string& id : models)
      if (pattern.search(id)) return id;
  return is_claude ? "claude-sonnet-5-5-low" : "gemini-4-neon-low";
}

}  // namespace bv
