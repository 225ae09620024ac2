// UTF-8 text helpers: lossy decoding, counting and cutting by characters, Unicode
// white space and trimming.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bv {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// One decoded step: a scalar value, or an invalid sequence (cp = U+FFFD, valid = false)
// covering the longest prefix of a well-formed sequence (at least one byte).
struct Utf8Step {
  char32_t cp = 0;
  size_t offset = 0;  // byte offset in the input
  size_t length = 0;  // bytes consumed
  bool valid = true;
};

// Walks a byte string character by character; never reads past the end.
class Utf8Decoder {
 public:
  explicit Utf8Decoder(std::string_view bytes) : bytes_(bytes) {}
  std::optional<Utf8Step> next();
  size_t position() const { return pos_; }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// Decodes one step at `pos` (pos < bytes.size()).
Utf8Step decode_utf8_at(std::string_view bytes, size_t pos);

bool is_valid_utf8(std::string_view bytes);
// Invalid sequences become U+FFFD, one per maximal subpart.
std::string utf8_lossy(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

// Characters as utf8_lossy would produce them.
size_t count_chars(std::string_view text);
// The first n characters; invalid sequences become U+FFFD.
std::string cut_chars(std::string_view text, size_t n);

// U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029,
// U+202F, U+205F, U+3000.
bool is_unicode_space(char32_t cp);
// Unicode white space removed at both ends; other bytes are kept as they are.
std::string_view trim_view(std::string_view text);
std::string trim(std::string_view text);

// A-Z turned into a-z; every other byte kept, so offsets stay the same.
std::string ascii_lowercase(std::string_view text);

}  // namespace bv
