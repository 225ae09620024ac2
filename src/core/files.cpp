// Whole-file reads, atomic whole-file writes, single-call appends, folder creation.
#include "core/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace bv {

namespace fs = std::filesystem;

std::string system_error_text(int errnum) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return fmt::format("{} (os error {})", text, errnum);
}

namespace {
std::unexpected<std::string> fail(int errnum) { return std::unexpected(system_error_text(errnum)); }

// Writes all bytes, retrying after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // After a short write only the rest is sent: if 60 of 100 bytes went out, the next call starts
    // at byte 60.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Syncs the folder so the rename itself survives a crash; best effort.
void sync_dir(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Together with the process id this keeps temporary names apart between threads and between
// processes, as in "a.json.1234.0.tmp".
std::atomic<unsigned> g_temp_seq{0};
}  // namespace

std::optional<std::string> read_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  struct stat st {};
  // The size is only a hint for the allocation; the loop reads until read returns 0, so a file
  // that grows or reports size 0 is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      // A failed read discards what was already collected, so callers do not mistake part of a
      // file for the whole.
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string read_file_or(const fs::path& path, std::string fallback) {
  auto text = read_file(path);
  return text ? std::move(*text) : std::move(fallback);
}

Json read_json_file(const fs::path& path, Json fallback) {
  auto text = read_file(path);
  if (!text) return fallback;
  auto parsed = parse_json(*text);
  return parsed ? std::move(*parsed) : std::move(fallback);
}

std::expected<void, std::string> write_file_atomic(const fs::path& path, std::string_view bytes) {
  const fs::path name = path.filename();
  // A path such as "data/" has an empty file name and names a folder, which the rename could not
  // replace with a file.
  if (name.empty() || name == "." || name == "..") return fail(EISDIR);
  // The temporary file must share the target's folder, since rename does not work across file
  // systems. A bare "a.json" has no parent and uses ".".
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const fs::path temp =
      dir / fmt::format("{}.{}.{}.tmp", name.native(), ::getpid(), g_temp_seq.fetch_add(1));

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  // Replacing a file keeps its permission bits (a private file stays private).
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777);

  int err = 0;
  // The data is synced before the rename, so that after a crash the final name does not point to
  // contents that never reached the disk. errno is saved at once because close may change it.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) err = errno;
  // Closes in either case, but an earlier error is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return fail(err);
  }
  sync_dir(dir);
  return {};
}

std::expected<void, std::string> write_json_file(const fs::path& path, const Json& value) {
  return write_file_atomic(path, json_compact(value));
}

std::expected<void, std::string> append_file(const fs::path& path, std::string_view bytes) {
  // O_APPEND puts each write at the current end of the file, even when another process has added
  // to it. Unlike write_file_atomic, nothing is synced here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return fail(errno);
  int err = 0;
  if (!write_all(fd, bytes)) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err != 0) return fail(err);
  return {};
}

std::expected<void, std::string> ensure_dir(const fs::path& path) {
  if (path.empty()) return fail(ENOENT);
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(ec.value());
  // Success requires a folder at the path; a link to a folder passes, since is_directory follows
  // links.
  if (!fs::is_directory(path, ec)) return fail(ENOTDIR);
  return {};
}

}  // namespace bv
