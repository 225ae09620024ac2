// UTF-8 decoding with U+FFFD for each maximal invalid subpart, and Unicode white space.
#include "core/text.hpp"

namespace bv {

namespace {
// Allowed range of the second byte for each lead byte; later bytes are 80..BF.
struct LeadRule {
  unsigned char lo, hi;
  int extra;  // continuation bytes after the lead
};

// An extra of -1 marks bytes that cannot start a character: 80..C1 and F5..FF. C0 and C1 are among
// them because they could only spell ASCII in two bytes.
LeadRule lead_rule(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {0x80, 0xBF, 1};
  // A second byte below A0 would be an overlong form of a value under U+0800.
  if (b == 0xE0) return {0xA0, 0xBF, 2};
  // Stops at 9F to keep out the surrogates: ED A0 80 would decode to U+D800. This test must come
  // before the E1..EF range, which also contains ED.
  if (b == 0xED) return {0x80, 0x9F, 2};
  if (b >= 0xE1 && b <= 0xEF) return {0x80, 0xBF, 2};
  // A second byte below 90 would be an overlong form of a value under U+10000.
  if (b == 0xF0) return {0x90, 0xBF, 3};
  if (b >= 0xF1 && b <= 0xF3) return {0x80, 0xBF, 3};
  // Stops at 8F because F4 8F BF BF is U+10FFFF, the last code point.
  if (b == 0xF4) return {0x80, 0x8F, 3};
  return {0, 0, -1};
}
}  // namespace

Utf8Step decode_utf8_at(std::string_view bytes, size_t pos) {
  const auto b0 = static_cast<unsigned char>(bytes[pos]);
  if (b0 < 0x80) return {b0, pos, 1, true};
  const LeadRule rule = lead_rule(b0);
  if (rule.extra < 0) return {kReplacementChar, pos, 1, false};
  // Keeps the payload bits of the lead: the mask is 1F, 0F or 07 for 1, 2 or 3 extra bytes. For C3
  // A9, C3 gives 3, and 3 << 6 joined with 29 gives U+00E9.
  char32_t cp = b0 & (0x3F >> rule.extra);
  size_t len = 1;
  for (int k = 0; k < rule.extra; ++k) {
    // The text ends inside a character; len covers just the bytes accepted so far.
    if (pos + len >= bytes.size()) return {kReplacementChar, pos, len, false};
    const auto b = static_cast<unsigned char>(bytes[pos + len]);
    const unsigned char lo = k == 0 ? rule.lo : 0x80;
    const unsigned char hi = k == 0 ? rule.hi : 0xBF;
    // The byte that does not fit is not consumed, so it can start the next character: E2 82 41
    // gives one U+FFFD of length 2 and then "A".
    if (b < lo || b > hi) return {kReplacementChar, pos, len, false};
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, pos, len, true};
}

std::optional<Utf8Step> Utf8Decoder::next() {
  if (pos_ >= bytes_.size()) return std::nullopt;
  Utf8Step step = decode_utf8_at(bytes_, pos_);
  // A step is at least one byte long, so loops over next() come to an end.
  pos_ += step.length;
  return step;
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    // ASCII bytes skip the full decoder; the result is the same.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Step step = decode_utf8_at(bytes, i);
    if (!step.valid) return false;
    i += step.length;
  }
  return true;
}

// cp is not checked, so it must be a scalar value; a surrogate would be written as three invalid
// bytes. U+FFFD becomes EF BF BD.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // The result can outgrow this, since a single bad byte turns into three; the string then
  // reallocates.
  out.reserve(bytes.size() + 8);
  Utf8Decoder dec(bytes);
  while (auto step = dec.next()) {
    if (step->valid)
      out.append(bytes.substr(step->offset, step->length));
    else
      append_utf8(out, kReplacementChar);
  }
  return out;
}

size_t count_chars(std::string_view text) {
  size_t n = 0;
  Utf8Decoder dec(text);
  while (dec.next()) ++n;
  return n;
}

std::string cut_chars(std::string_view text, size_t n) {
  std::string out;
  Utf8Decoder dec(text);
  for (size_t i = 0; i < n; ++i) {
    auto step = dec.next();
    if (!step) break;
    if (step->valid)
      out.append(text.substr(step->offset, step->length));
    else
      append_utf8(out, kReplacementChar);
  }
  return out;
}

bool is_unicode_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_view(std::string_view text) {
  // begin at text.size() means that nothing but white space has been seen. For "  ab " the scan
  // sets begin to 2 at "a" and moves end to 4 after "b". Invalid bytes count as content and are
  // kept.
  size_t begin = text.size();
  size_t end = 0;
  Utf8Decoder dec(text);
  while (auto step = dec.next()) {
    if (step->valid && is_unicode_space(step->cp)) continue;
    if (begin == text.size()) begin = step->offset;
    end = step->offset + step->length;
  }
  // Reached for empty or all-blank text; the empty view still points into the input.
  if (begin >= end) return text.substr(0, 0);
  return text.substr(begin, end - begin);
}

std::string trim(std::string_view text) { return std::string(trim_view(text)); }

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters lie outside A-Z, so UTF-8 text stays intact and "É" is not
  // lowered.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace bv
