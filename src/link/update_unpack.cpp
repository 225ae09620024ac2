// Every entry is written relative to a descriptor of the new folder, one path part at a
// time with O_NOFOLLOW, so no link inside the archive can lead a later entry outside.
#include "link/update_unpack.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <vector>

namespace bv {
namespace {

std::unexpected<std::string> fail(std::string_view what) {
  return std::unexpected("update: " + std::string(what));
}

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Splits a relative name into its parts; none for an absolute name, a ".." part or an
// empty result. "." parts and repeated or trailing "/" are dropped.
std::optional<std::vector<std::string>> safe_parts(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::vector<std::string> parts;
  while (!name.empty()) {
    std::size_t slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

// A link target stays inside when it is relative, its ".." parts all lead, and they
// climb no higher than the link's own depth; the walk to the link holds no link, and
// every other link obeys the same rule, so resolving it never leaves the folder.
bool link_stays_inside(std::string_view target, std::size_t depth) {
  if (target.empty() || target.front() == '/') return false;
  std::size_t climbs = 0;
  bool descended = false;
  while (!target.empty()) {
    std::size_t slash = target.find('/');
    std::string_view part = target.substr(0, slash);
    if (part == "..") {
      if (descended) return false;
      ++climbs;
    } else if (!part.empty() && part != ".") {
      descended = true;
    }
    if (slash == std::string_view::npos) break;
    target.remove_prefix(slash + 1);
  }
  return climbs <= depth;
}

// Opens the folder holding the last part, making missing folders, never following a link.
std::expected<Fd, std::string> open_parent(int root, const std::vector<std::string>& parts) {
  Fd dir(::dup(root));
  if (dir.fd < 0) return fail("cannot open the new folder");
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(dir.fd, parts[i].c_str(), 0755) != 0 && errno != EEXIST) {
      return fail("cannot create a folder of the package");
    }
    Fd next(::openat(dir.fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return fail("the package has an entry inside a link or a file");
    dir = std::move(next);
  }
  return dir;
}

std::expected<void, std::string> write_file(archive* in, int dir, const std::string& name, mode_t mode) {
  Fd out(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.fd < 0) return fail("cannot write a file of the package");
  const void* block = nullptr;
  size_t size = 0;
  la_int64_t offset = 0;
  la_int64_t written = 0;
  while (true) {
    int r = archive_read_data_block(in, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return fail("the package archive is damaged");
    // Sparse archives skip holes by offset.
    if (offset != written && ::lseek(out.fd, offset, SEEK_SET) < 0) return fail("cannot write a file of the package");
    const char* p = static_cast<const char*>(block);
    size_t left = size;
    while (left > 0) {
      ssize_t n = ::write(out.fd, p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        return fail("cannot write a file of the package");
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    written = offset + static_cast<la_int64_t>(size);
  }
  if (::ftruncate(out.fd, written) != 0 || ::fchmod(out.fd, mode) != 0 || ::fsync(out.fd) != 0) {
    return fail("cannot write a file of the package");
  }
  return {};
}

std::expected<void, std::string> sync_tree(const std::filesystem::path& dir) {
  std::error_code ec;
  std::vector<std::filesystem::path> folders{dir};
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) folders.push_back(it->path());
  }
  if (ec) return fail("cannot sync the new folder");
  for (const auto& folder : folders) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd < 0 || ::fsync(fd.fd) != 0) return fail("cannot sync the new folder");
  }
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_update(const std::filesystem::path& archive_path,
                                               const std::filesystem::path& dest,
                                               std::string_view executable) {
  std::unique_ptr<archive, decltype(&archive_read_free)> in(archive_read_new(), &archive_read_free);
  if (!in) return fail("cannot read the package archive");
  archive_read_support_format_tar(in.get());
  archive_read_support_filter_all(in.get());
  if (archive_read_open_filename(in.get(), archive_path.c_str(), 1 << 16) != ARCHIVE_OK) {
    return fail("the package is not a tar archive");
  }
  Fd root(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (root.fd < 0) return fail("cannot open the new folder");

  bool has_executable = false;
  archive_entry* entry = nullptr;
  while (true) {
    int r = archive_read_next_header(in.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return fail("the package archive is damaged");
    const char* raw = archive_entry_pathname(entry);
    auto parts = safe_parts(raw ? raw : "");
    if (!parts) {
      // The archive's own top folder "./" names nothing to write.
      if (raw && (std::string_view(raw) == "." || std::string_view(raw) == "./")) continue;
      return fail("the package has an entry outside its folder");
    }
    auto parent = open_parent(root.fd, *parts);
    if (!parent) return std::unexpected(parent.error());
    const std::string& name = parts->back();
    const mode_t mode = archive_entry_perm(entry) & 0777;  // no set-id bits from a download

    if (const char* hard = archive_entry_hardlink(entry)) {
      auto target = safe_parts(hard);
      if (!target) return fail("the package has a link pointing out of its folder");
      auto target_dir = open_parent(root.fd, *target);
      if (!target_dir) return std::unexpected(target_dir.error());
      // A second name for a link would move it to another depth, so files only.
      struct stat st {};
      if (::fstatat(target_dir->fd, target->back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode)) {
        return fail("the package has a link pointing out of its folder");
      }
      if (::linkat(target_dir->fd, target->back().c_str(), parent->fd, name.c_str(), 0) != 0) {
        return fail("cannot write a link of the package");
      }
      continue;
    }
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG: {
        auto written = write_file(in.get(), parent->fd, name, mode);
        if (!written) return written;
        if (parts->size() == 1 && name == executable) has_executable = true;
        break;
      }
      case AE_IFDIR:
        if (::mkdirat(parent->fd, name.c_str(), mode | 0700) != 0 && errno != EEXIST) {
          return fail("cannot create a folder of the package");
        }
        break;
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (!target || !link_stays_inside(target, parts->size() - 1)) {
          return fail("the package has a link pointing out of its folder");
        }
        if (::symlinkat(target, parent->fd, name.c_str()) != 0) return fail("cannot write a link of the package");
        break;
      }
      default:
        return fail("the package has a device or other special entry");
    }
  }
  if (!has_executable) return fail("the package does not hold the program");
  return sync_tree(dest);
}

}  // namespace bv
