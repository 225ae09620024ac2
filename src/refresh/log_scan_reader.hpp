// Reads one conversation log in large blocks and hands over each line that holds a
// marker text. A line that is not UTF-8, or a read error, ends the file; lines longer
// than kMaxLineBytes are skipped.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <memory>

#include "refresh/log_scan_simd.hpp"

namespace bv::log_scan {

inline constexpr size_t kMaxLineBytes = 524288;

class LineSink {
 public:
  virtual ~LineSink() = default;
  // One line without its line end; kReadSlack bytes after end and kReadBefore before
  // begin are readable.
  virtual void line(const char* begin, const char* end) = 0;
};

class LogReader {
 public:
  LogReader();
  // Reads the open file to its end (or its first bad line or read error).
  void read(int fd, const Marker& marker, LineSink& sink);

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, Free> buf_;
};

// The marker lines of whole lines [begin, end) found with `next`; false at the first
// line that is not UTF-8. Tests run it with each kernel variant.
bool marker_lines(const char* begin, const char* end, const Marker& marker, LineSink& sink,
                  MarkerLine (*next)(const char*, const char*, const Marker&));

}  // namespace bv::log_scan
