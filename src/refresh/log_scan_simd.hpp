// Vector kernels of the conversation-log scan: finding a line's marker text and the
// end of a JSON string. AVX2 is used when the processor has it, else SSE2 or plain code.
#pragma once
#include <cstddef>
#include <span>
#include <string_view>

namespace bv::log_scan {

// Callers of the kernels keep this many readable bytes after the end they pass, and
// kReadBefore before the start.
inline constexpr size_t kReadSlack = 64;
inline constexpr size_t kReadBefore = 68;

// A marker text and two byte positions in it that a candidate must match before the
// whole text is compared; pick bytes that rarely stand that far apart.
struct Marker {
  std::string_view text;
  unsigned probe_a, probe_b;
};

// The first occurrence of the marker's text in [p, end), or null.
const char* find_marker(const char* p, const char* end, const Marker& marker);

// Scans the body of a JSON string that starts at p (just after the opening quote).
// Returns the closing quote, or null when the body holds a raw control character or a
// malformed escape, or is not closed before end. Sets `escaped` when it holds an escape.
// Reads up to kReadSlack bytes past end, and p[-2] and p[-1], of which p[-1] must not be a
// backslash (p follows the opening quote or a plain byte).
const char* string_end(const char* p, const char* end, bool& escaped);

// The next line of [p, end) that holds the marker, with the UTF-8 check of every byte
// up to its line end. p starts a line and end follows a line feed. `bad` means that
// invalid UTF-8 was met before `hit` was settled (possibly in a later line of the same
// 64-byte block): the caller then reads the lines from p one by one. Without a hit and
// without `bad`, [p, end) holds no marker line and is valid UTF-8. Reads up to kReadSlack
// bytes past end and kReadBefore bytes before p.
struct MarkerLine {
  const char* hit = nullptr;       // the marker
  const char* line_end = nullptr;  // the line feed after it
  bool bad = false;
};
MarkerLine next_marker_line(const char* p, const char* end, const Marker& marker);

// The instruction-set variants this processor can run, the one in use last; tests hold
// each to the same results.
struct KernelVariant {
  const char* name;
  const char* (*find_marker)(const char*, const char*, const Marker&);
  const char* (*string_end)(const char*, const char*, bool&);
  MarkerLine (*next_marker_line)(const char*, const char*, const Marker&);
};
std::span<const KernelVariant> kernel_variants();

// Bytes after a backslash that make a valid escape: 1 for the one-letter escapes,
// 5 for \u with four hex digits (checked against end), 0 when invalid.
size_t escape_length(const char* q, const char* end);

}  // namespace bv::log_scan
