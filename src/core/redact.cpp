// Redaction rules, applied in a fixed order, each to the whole output of the one
// before. The shared patterns compile once; the home-folder patterns per call.
#include "core/redact.hpp"

#include <cstdlib>
#include <optional>

#include "core/regex.hpp"
#include "core/settings.hpp"
#include "core/text.hpp"

namespace bv {

namespace {

// Turns report text into a form where private values, home folders, names, addresses and key-like
// runs are replaced by placeholders. redact_report_text drives the work: it repairs the encoding,
// replaces known literal values, then home folders and the login name, then runs the patterns
// below, with number masking last and only on request. Each step sees the placeholders left by
// earlier ones, so the order is part of the behaviour. If a pattern fails to compile, the whole
// text is withheld instead of being returned half processed. The last two functions read the
// notification topic from the settings and the user name from the environment.
struct SharedPatterns {
  Regex user_folder{R"re(/(?:Users|home)/[^/\s'"`():]+)re"};
  // Accepts runs of either separator, so a path with doubled backslashes, as in JSON text, matches
  // as well as a plain one.
  Regex drive_user_folder{R"re((?i)\b[A-Z]:(?:\\\\|\\|/)+Users(?:\\\\|\\|/)+[^\\/\s'"`():]+)re"};
  Regex email{R"re([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})re"};
  // redact_web_address relies on these groups: 1 is the scheme, 2 the host with user info and
  // port, 3 everything from the first '/', '?' or '#'.
  Regex web_address{R"re((?i)\b(https?)://([^/\s'"`<>?#]+)((?:[/?#][^\s'"`<>)]*)?))re"};
  Regex query_and_fragment{R"re([?#][^\s'"`<>)]*)re"};
  Regex any_scheme_query{R"re((?i)(\b[a-z][a-z0-9+.-]*://[^\s?#'"`<>()]*)[?#][^\s'"`<>()]*)re"};
  // The leading '?' or '&' is part of the match, so the pair goes together with its separator:
  // "/x?a=1&key=abc" becomes "/x?a=1".
  Regex secret_parameter{
      R"re((?i)[?&](?:token|key|secret|password|pass|auth|sig|signature|code|access_token|csrf|topic)=[^\s&'"`]*)re"};
  Regex auth_scheme{R"re((?i)\b(Bearer|Basic|Token)\s+[A-Za-z0-9._~+/=-]{6,})re"};
  Regex credential_field{
      R"re((?i)\b(x-codeium-csrf-token|csrf[_-]?token|api[_-]?key|authorization)(\s*[:=]\s*)\S+)re"};
  Regex jwt{R"re(\beyJ[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}(?:\.[A-Za-z0-9_-]+)?)re"};
  Regex bot_token{R"re(\bbot\d{5,}:[A-Za-z0-9_-]{20,})re"};
  // Does not cover the "bot" form above: between the 't' and the first digit there is no word
  // boundary, so `\b` fails there.
  Regex numbered_token{R"re(\b\d{6,}:[A-Za-z0-9_-]{20,})re"};
  Regex uuid{R"re((?i)\b[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\b)re"};
  Regex long_hex{R"re((?i)\b[0-9a-f]{16,}\b)re"};
  Regex long_run{R"re([A-Za-z0-9_\-+=]{24,})re"};
  Regex percentage{R"re(\d+(?:[.,]\d+)?\s?%)re"};
  // Groups 1 and 2 are set only by the first alternative, which lets the caller keep "HTTP 404"
  // while masking other numbers. The second takes "12:30" or "1.2.3" as one number.
  Regex number{R"re((?i)\b((?:HTTP|status|os error|code)\s+)(\d+)|\b\d+(?:[.,:]\d+)*\b)re"};

  // A pattern added to the struct must be listed here too, or its failure to compile goes
  // unnoticed.
  bool ok() const {
    for (const Regex* re : {&user_folder, &drive_user_folder, &email, &web_address,
                            &query_and_fragment, &any_scheme_query, &secret_parameter,
                            &auth_scheme, &credential_field, &jwt, &bot_token, &numbered_token,
                            &uuid, &long_hex, &long_run, &percentage, &number}) {
      if (!re->ok()) return false;
    }
    return true;
  }
};

const SharedPatterns& shared_patterns() {
  // Initialisation of a local static is thread-safe, so concurrent first callers still build one
  // set.
  static const SharedPatterns patterns;
  return patterns;
}

// Loopback hosts whose paths are kept: they name nothing of the user's.
constexpr std::string_view kLocalHosts[] = {"127.0.0.1", "localhost", "[::1]"};

bool is_ascii_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes only A to Z and keeps the byte length, so an offset found in the lowered copy is also
// valid in the original; redact_login_name depends on that.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool is_local_host(std::string_view host) {
  const std::string lower = ascii_lower(host);
  const std::string_view h = lower;
  for (std::string_view name : kLocalHosts) {
    if (h == name) return true;
    // Requires at least one digit after the colon: "localhost:8080" passes, while "localhost:" and
    // "localhost.example.com" do not.
    if (h.size() > name.size() + 1 && h.starts_with(name) && h[name.size()] == ':' &&
        all_digits(h.substr(name.size() + 1))) {
      return true;
    }
  }
  return false;
}

// Works left to right and does not search inside inserted text. `needle` must not be empty, since
// an empty match would never advance `from`.
std::string replace_plain(std::string_view text, std::string_view needle,
                          std::string_view replacement) {
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

void replace_all_into(std::string& text, std::string_view needle, std::string_view replacement) {
  text = replace_plain(text, needle, replacement);
}

// Every ASCII punctuation escaped; PCRE2 takes an escaped non-alphanumeric literally.
std::string escape_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up stay unescaped, so multi-byte UTF-8 characters are kept whole.
    if (u < 0x80 && !is_ascii_alnum(u)) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void redact_private_values(std::string& text, std::span<const std::string> values) {
  for (const auto& value : values) {
    const std::string_view trimmed = trim_view(value);
    // Values of three characters or fewer are skipped, as they would also hit ordinary words. This
    // also keeps an empty needle away from replace_plain.
    if (count_chars(trimmed) > 3) replace_all_into(text, trimmed, "<secret>");
  }
}

// False when a pattern cannot be compiled.
bool redact_home(std::string& text, std::string_view home) {
  while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
  // A home of "/" is empty by now; there is nothing to replace, which counts as success.
  if (home.size() < 2) return true;
  const std::string plain(home);
  // The same folder may be written several ways: C:\Users\ana is also sought as C:/Users/ana and
  // with each backslash doubled.
  const std::string variants[] = {
      plain,
      replace_plain(plain, "\\", "/"),
      replace_plain(plain, "/", "\\"),
      replace_plain(plain, "\\", "\\\\"),
  };
  for (const auto& variant : variants) {
    const Regex re("(?i)" + escape_pattern(variant));
    if (!re.ok()) return false;
    text = re.replace_all(text, "~");
  }
  return true;
}

// Replaces the name only where no ASCII letter or digit touches it, ignoring ASCII case: "ana" is
// replaced in "user Ana:" but kept in "banana". Names of one or two characters are left alone.
void redact_login_name(std::string& text, std::string_view user_name) {
  const std::string_view name = trim_view(user_name);
  if (count_chars(name) <= 2) return;
  const std::string lower_text = ascii_lower(text);
  const std::string lower_name = ascii_lower(name);
  std::string out;
  size_t from = 0;
  size_t at = lower_text.find(lower_name);
  while (at != std::string::npos) {
    const size_t after = at + lower_name.size();
    const bool bounded_before = at == 0 || !is_ascii_alnum(static_cast<unsigned char>(text[at - 1]));
    const bool bounded_after =
        after >= text.size() || !is_ascii_alnum(static_cast<unsigned char>(text[after]));
    if (bounded_before && bounded_after) {
      out.append(text, from, at - from);
      out.append("~");
      from = after;
    }
    // `from` stays put after a rejected hit, so the skipped text is copied by the next append.
    at = lower_text.find(lower_name, after);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string redact_web_address(const SharedPatterns& p, const Match& m) {
  const std::string_view scheme = m[1];
  const std::string_view host = m[2];
  const std::string_view rest = m[3];
  std::string out(scheme);
  out.append("://");
  if (is_local_host(host)) {
    out.append(host);
    out.append(p.query_and_fragment.replace_all(rest, ""));
    return out;
  }
  const size_t at = host.rfind('@');
  out.append(at == std::string_view::npos ? host : host.substr(at + 1));
  if (!rest.empty()) out.append("/<path>");
  return out;
}

// Filter for long_run matches: a row of 24 dashes or a long name without digits stays readable.
bool has_ascii_digit_and_letter(std::string_view text) {
  bool digit = false;
  bool letter = false;
  for (char c : text) {
    digit = digit || (c >= '0' && c <= '9');
    letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  }
  return digit && letter;
}

}  // namespace

std::string redact_report_text(std::string_view input, const RedactionContext& context) {
  const SharedPatterns& p = shared_patterns();
  if (!p.ok()) return std::string(kWithheldText);

  std::string text = is_valid_utf8(input) ? std::string(input) : utf8_lossy(input);
  // Runs before the patterns, which could alter part of a value so that the literal search no
  // longer finds it.
  redact_private_values(text, context.private_values);
  if (!redact_home(text, context.home)) return std::string(kWithheldText);
  // Covers other users' folders; the exact home goes first because it may lie deeper or outside
  // /home and /Users.
  text = p.user_folder.replace_all(text, "~");
  text = p.drive_user_folder.replace_all(text, "~");
  redact_login_name(text, context.user_name);
  text = p.email.replace_all(text, "<email>");
  text = p.web_address.replace_all(text, [&p](const Match& m) { return redact_web_address(p, m); });
  text = p.any_scheme_query.replace_all(text, [](const Match& m) { return std::string(m[1]); });
  text = p.secret_parameter.replace_all(text, "");
  // Must precede credential_field, which takes just one word after the separator. "authorization:
  // Bearer abcdefgh" loses its token here and ends as "authorization: <redacted> <redacted>"; in
  // reverse order "Bearer" would be gone and the token left standing.
  text = p.auth_scheme.replace_all(text, [](const Match& m) {
    return std::string(m[1]) + " <redacted>";
  });
  text = p.credential_field.replace_all(text, [](const Match& m) {
    return std::string(m[1]) + std::string(m[2]) + "<redacted>";
  });
  // From here the patterns go from specific to general. A UUID with digits and letters would also
  // satisfy long_run, so running that earlier would turn "<id>" into "<redacted>".
  text = p.jwt.replace_all(text, "<jwt>");
  text = p.bot_token.replace_all(text, "bot<token>");
  text = p.numbered_token.replace_all(text, "<token>");
  text = p.uuid.replace_all(text, "<id>");
  text = p.long_hex.replace_all(text, "<hex>");
  text = p.long_run.replace_all(text, [](const Match& m) {
    return has_ascii_digit_and_letter(m[0]) ? std::string("<redacted>") : std::string(m[0]);
  });
  if (!context.mask_numbers) return text;
  // Before the plain numbers, so "42.5 %" becomes "<n>%" as a unit.
  text = p.percentage.replace_all(text, "<n>%");
  text = p.number.replace_all(text, [](const Match& m) {
    return m.matched(1) && m.matched(2) ? std::string(m[0]) : std::string("<n>");
  });
  return text;
}

// Yields one value or none: settings that are not an object, or a topic that is absent or not a
// string, give an empty list. The topic is returned untrimmed; redact_private_values trims it.
std::vector<std::string> report_private_values(const std::filesystem::path& data_folder) {
  const Json settings = peek_settings_json(data_folder);
  if (!settings.is_object()) return {};
  auto topic = settings.find("ntfyTopic");
  if (topic == settings.end() || !topic->is_string()) return {};
  return {topic->get<std::string>()};
}

// The first variable that is set and valid UTF-8 wins; one with broken bytes is passed over for
// the next. The value is copied, so later environment changes do not affect it.
std::string current_user_names() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    const char* value = std::getenv(name);
    if (value && is_valid_utf8(value)) return value;
  }
  return {};
}

}  // namespace bv
