// Block reader of conversation logs: one buffer per scan, lines found only around
// marker hits, UTF-8 checked a block at a time.
#include "refresh/log_scan_reader.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

namespace bv::log_scan {
namespace {

constexpr size_t kChunk = 262144;
constexpr size_t kShortRest = 16384;
// One 2 MiB block, so that a huge page can hold the whole buffer and its slack.
constexpr size_t kBlock = size_t{2} << 20;
// Room before the data too: the kernels read a little before where they start.
constexpr size_t kFront = 128;
static_assert(kFront >= kReadBefore && kFront % 64 == 0);
constexpr size_t kCapacity = kBlock - kFront - kReadSlack;
// A partial line at the limit and one more chunk must fit.
static_assert(kCapacity >= kMaxLineBytes + 2 + kChunk);

bool valid_utf8(const char* p, size_t n) { return simdjson::validate_utf8(p, n); }

// The longest prefix of [p, p+n) that does not end inside a UTF-8 sequence, so that an
// over-long line can be checked a block at a time.
size_t whole_characters(const char* p, size_t n) {
  for (size_t back = 0; back < n && back < 4; ++back) {
    unsigned char c = static_cast<unsigned char>(p[n - 1 - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return back + 1 >= need ? n : n - back - 1;
  }
  return n;
}

ssize_t read_some(int fd, char* p, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, p, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// A line with its line end removed (and the carriage return before a line feed).
void deliver(const char* b, const char* e, bool ended, LineSink& sink) {
  if (ended && e > b && e[-1] == '\r') --e;
  if (static_cast<size_t>(e - b) <= kMaxLineBytes) sink.line(b, e);
}

// Line by line, for a block that holds a bad line: the lines before it still count.
bool lines_checked(const char* b, const char* e, const Marker& marker, LineSink& sink) {
  for (const char* p = b; p < e;) {
    const char* le = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(e - p)));
    if (!valid_utf8(p, static_cast<size_t>(le - p))) return false;
    if (find_marker(p, le, marker)) deliver(p, le, true, sink);
    p = le + 1;
  }
  return true;
}

}  // namespace

// Only the pads are cleared: the rest is written by reads before it is looked at. The
// reads copy into this buffer all the time; on one huge page they run faster.
LogReader::LogReader() : buf_(static_cast<char*>(std::aligned_alloc(kBlock, kBlock))) {
  if (!buf_) throw std::bad_alloc();
  ::madvise(buf_.get(), kBlock, MADV_HUGEPAGE);
  std::memset(buf_.get(), 0, kFront);
  std::memset(buf_.get() + kFront + kCapacity, 0, kReadSlack);
}

bool marker_lines(const char* b, const char* e, const Marker& marker, LineSink& sink,
                  MarkerLine (*next)(const char*, const char*, const Marker&)) {
  for (const char* p = b; p < e;) {
    const MarkerLine m = next(p, e, marker);
    if (m.bad) return lines_checked(p, e, marker, sink);
    if (!m.hit) break;
    const char* nl = static_cast<const char*>(memrchr(p, '\n', static_cast<size_t>(m.hit - p)));
    deliver(nl ? nl + 1 : p, m.line_end, true, sink);
    p = m.line_end + 1;
  }
  return true;
}

void LogReader::read(int fd, const Marker& marker, LineSink& sink) {
  char* buf = buf_.get() + kFront;
  size_t start = 0;  // the first byte of the line not yet handed over
  size_t len = 0;
  bool skipping = false;  // the line at start is over the limit: checked, then dropped

  // Checks the over-long line's bytes so far and keeps only an unfinished character.
  auto drop_checked = [&]() {
    size_t whole = whole_characters(buf + start, len - start);
    if (!valid_utf8(buf + start, whole)) return false;
    size_t rest = len - start - whole;
    std::memmove(buf, buf + start + whole, rest);
    start = 0;
    len = rest;
    return true;
  };

  for (;;) {
    // Reads land near the front, where the buffer stays in the core's cache: a short
    // unfinished line moves there first. A long one stays put (moving it for every
    // chunk would copy it again and again) until the next chunk no longer fits after it.
    // Reads also land on a 64-byte boundary: the kernel's copy out of the file cache
    // runs several times slower on this kind of processor when the target stands 1 to
    // 31 bytes past a page-aligned source.
    const size_t rest = len - start;
    const bool aligned = (reinterpret_cast<uintptr_t>(buf + len) & 63) == 0;
    if (!aligned || (start > 0 && (rest <= kShortRest || len + kChunk > kCapacity))) {
      const size_t to = (64 - rest % 64) % 64;
      std::memmove(buf + to, buf + start, rest);
      start = to;
      len = to + rest;
    }
    ssize_t n = read_some(fd, buf + len, kChunk);
    if (n < 0) return;
    if (n == 0) {
      // A last line without a line end still counts.
      const size_t size = len - start;
      if (!skipping && size > 0 && size <= kMaxLineBytes && valid_utf8(buf + start, size) &&
          find_marker(buf + start, buf + len, marker))
        deliver(buf + start, buf + len, false, sink);
      return;
    }
    size_t fresh = len;
    len += static_cast<size_t>(n);
    if (skipping) {
      const char* nl = static_cast<const char*>(std::memchr(buf + fresh, '\n', len - fresh));
      if (!nl) {
        if (!drop_checked()) return;
        continue;
      }
      if (!valid_utf8(buf + start, static_cast<size_t>(nl - (buf + start)))) return;
      skipping = false;
      start = static_cast<size_t>(nl - buf) + 1;
      fresh = start;
    }
    const char* last = static_cast<const char*>(memrchr(buf + fresh, '\n', len - fresh));
    if (last) {
      if (!marker_lines(buf + start, last + 1, marker, sink, next_marker_line)) return;
      start = static_cast<size_t>(last - buf) + 1;
    }
    if (len - start > kMaxLineBytes + 1) {
      skipping = true;
      if (!drop_checked()) return;
    }
  }
}

}  // namespace bv::log_scan
