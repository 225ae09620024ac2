// PCRE2 in UTF mode with Unicode classes. Invalid UTF-8 in a searched text is allowed:
// its bytes never match, so text from outside needs no check before a search.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.hpp"

#include <pcre2.h>

#include "core/text.hpp"

namespace bv {

namespace {
// Patterns are compiled once into PCRE2 code held by a shared pointer, and each search runs on
// match data of its own, so searches share only the read-only code. find and find_all go through
// match_at, which turns PCRE2's offsets into byte spans; search and both replace_all forms build
// on those two. A Match holds a view of the searched text and a share of the compiled code, so the
// text must outlive it while the Regex need not. A pattern that fails to compile leaves code_
// null, and searches then find nothing.
const pcre2_code* as_code(const std::shared_ptr<const void>& p) {
  return static_cast<const pcre2_code*>(p.get());
}

// Owns one PCRE2 match block sized for the pattern's groups. Copying is deleted because two owners
// would free the block twice.
struct MatchData {
  explicit MatchData(const pcre2_code* code)
      : md(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(md); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  pcre2_match_data* md;
};

// Index just past the character at pos (one byte for an invalid sequence).
size_t next_char(std::string_view text, size_t pos) {
  // Still moves forward at the end of the text; that is what ends the loop in find_all after an
  // empty match there.
  if (pos >= text.size()) return pos + 1;
  return pos + decode_utf8_at(text, pos).length;
}
}  // namespace

bool Match::matched(size_t group) const {
  return group < spans_.size() && spans_[group].first != kUnset;
}

std::string_view Match::operator[](size_t group) const {
  if (!matched(group)) return {};
  const auto [b, e] = spans_[group];
  // e - b is unsigned, so a span that ends before it starts, possible with \K in a lookahead,
  // would wrap to a huge length; it reads as empty instead.
  return e > b ? subject_.substr(b, e - b) : std::string_view{};
}

std::optional<std::string_view> Match::group(size_t group) const {
  if (!matched(group)) return std::nullopt;
  return (*this)[group];
}

std::optional<std::string_view> Match::group(std::string_view name) const {
  if (!code_) return std::nullopt;
  // PCRE2 wants a zero-terminated name, which a string_view does not promise, hence the copy.
  const std::string key(name);
  const int n = pcre2_substring_number_from_name(as_code(code_),
                                                 reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  // An unknown name gives a negative code and so looks the same as a group that did not take part.
  if (n < 0) return std::nullopt;
  return group(static_cast<size_t>(n));
}

size_t Match::start(size_t group) const {
  return matched(group) ? spans_[group].first : std::string_view::npos;
}

size_t Match::end(size_t group) const {
  return matched(group) ? spans_[group].second : std::string_view::npos;
}

Regex::Regex(std::string_view pattern) : pattern_(pattern) {
  int errcode = 0;
  PCRE2_SIZE erroffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &errcode,
                                   &erroffset, nullptr);
  if (!code) {
    PCRE2_UCHAR buf[256];
    pcre2_get_error_message(errcode, buf, sizeof buf);
    error_ = std::string(reinterpret_cast<const char*>(buf)) + " at offset " +
             std::to_string(erroffset);
    return;
  }
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  // Runs when the last Regex or Match sharing the code is gone.
  code_ = std::shared_ptr<const void>(code, [](const void* p) {
    pcre2_code_free(static_cast<pcre2_code*>(const_cast<void*>(p)));
  });
}

std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
  Regex re(pattern);
  if (!re.ok()) return std::unexpected(re.error());
  return re;
}

namespace {
// One match at or after start; fills the group spans. Options are pcre2_match options.
bool match_at(const std::shared_ptr<const void>& code, MatchData& data, std::string_view text,
              size_t start, uint32_t options, std::vector<std::pair<size_t, size_t>>& spans) {
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  int rc = pcre2_match(as_code(code), subject, text.size(), start, options, data.md, nullptr);
  // Deep backtracking can exhaust the JIT's small stack; the interpreter works on the heap.
  if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
    rc = pcre2_match(as_code(code), subject, text.size(), start, options | PCRE2_NO_JIT, data.md,
                     nullptr);
  // Negative codes cover both "no match" and real failures such as a match limit; callers cannot
  // tell them apart.
  if (rc < 0) return false;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.md);
  const uint32_t count = pcre2_get_ovector_count(data.md);
  spans.assign(count, {static_cast<size_t>(-1), static_cast<size_t>(-1)});
  // rc is one more than the highest group that took part. For (a)|(b)|(c) on "b", count is 4 and
  // rc is 3: group 1 is skipped as PCRE2_UNSET, and group 3 keeps the unset value from assign.
  for (uint32_t i = 0; i < count && i < static_cast<uint32_t>(rc); ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    spans[i] = {ov[2 * i], ov[2 * i + 1]};
  }
  return true;
}
}  // namespace

bool Regex::search(std::string_view text) const { return find(text).has_value(); }

std::optional<Match> Regex::find(std::string_view text, size_t start) const {
  if (!code_ || start > text.size()) return std::nullopt;
  MatchData data(as_code(code_));
  Match m;
  if (!match_at(code_, data, text, start, 0, m.spans_)) return std::nullopt;
  m.subject_ = text;
  m.code_ = code_;
  return m;
}

std::vector<Match> Regex::find_all(std::string_view text) const {
  std::vector<Match> out;
  if (!code_) return out;
  MatchData data(as_code(code_));
  size_t pos = 0;
  bool after_empty = false;
  // The end itself is searched too, since an empty match can lie there. For a* on "ba" the loop
  // finds an empty match at 0, "a" at 1 and an empty match at 2.
  while (pos <= text.size()) {
    Match m;
    // After an empty match, first look for a non-empty one at the same place.
    const uint32_t opts = after_empty ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
    if (!match_at(code_, data, text, pos, opts, m.spans_)) {
      // A failed plain search means the rest holds no match. A failed retry only rules out a
      // non-empty match at this place, so the search goes on one character later.
      if (!after_empty) break;
      after_empty = false;
      pos = next_char(text, pos);
      continue;
    }
    m.subject_ = text;
    m.code_ = code_;
    const size_t b = m.spans_[0].first;
    const size_t e = m.spans_[0].second;
    after_empty = e <= b;
    pos = e > b ? e : b;
    out.push_back(std::move(m));
  }
  return out;
}

std::string Regex::replace_all(std::string_view text, std::string_view replacement) const {
  return replace_all(text, [replacement](const Match&) { return std::string(replacement); });
}

std::string Regex::replace_all(std::string_view text,
                               const std::function<std::string(const Match&)>& replacer) const {
  std::string out;
  size_t copied = 0;
  // The matches are all found in the original text first, so text put in by the replacer is not
  // searched again.
  for (const Match& m : find_all(text)) {
    const size_t b = m.spans_[0].first;
    const size_t e = std::max(m.spans_[0].second, b);
    if (b < copied) continue;  // a \K match reaching back before the last one
    out.append(text.substr(copied, b - copied));
    out += replacer(m);
    copied = e;
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace bv
