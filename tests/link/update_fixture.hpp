// Shared by the updater tests: files, tar archives written with libarchive, and keys and
// signatures made by the real minisign.
#pragma once
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bv::update_fixture {
namespace fs = std::filesystem;

// Builds the parts of a signed update for the tests: tar() packs entries in memory, make_keys()
// creates a key pair and sign() signs a file already on disk. Keys and signatures come from shell
// commands, so minisign and base64 must be installed; when one fails, the calling test is marked
// as failed but the helper still returns. Reading a missing file gives an empty string, not an
// error.
inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// command reads it.
inline void write_file(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The order of the fields matters, as tests fill them by position. The type decides whether
// content or link is used.
struct Entry {
  std::string name{};
  std::string content{};  // files
  mode_t type = AE_IFREG;
  std::string link{};     // AE_IFLNK target
  mode_t perm = 0644;
};

inline std::string tar(const std::vector<Entry>& entries) {
  // The archive has to fit into this 1 MiB, since libarchive does not enlarge the buffer.
  std::vector<char> buffer(1 << 20);
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buffer.data(), buffer.size(), &used);
  for (const Entry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, e.perm);
    // The size belongs to the header, so it is set before the header is written.
    if (e.type == AE_IFREG) archive_entry_set_size(entry, la_int64_t(e.content.size()));
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(entry, makedev(1, 3));
    archive_write_header(a, entry);
    if (e.type == AE_IFREG) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive, so used is final only after it.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buffer.data(), used);
}

// The parentheses let a command keep a redirection of its own, such as base64 writing its file,
// while the rest is silenced. 0 means success.
inline int run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()); }

struct Keys {
  fs::path secret;
  std::string public_b64;  // the configured form: base64 of the key file
};

// A minisign key pair without a password, made in `dir`.
inline Keys make_keys(const fs::path& dir, std::string_view name) {
  Keys k;
  k.secret = dir / (std::string(name) + ".key");
  fs::path pub = dir / (std::string(name) + ".pub");
  EXPECT_EQ(run("minisign -G -W -p '" + pub.string() + "' -s '" + k.secret.string() + "'"), 0);
  // -w0 keeps the text on one line without a line break at its end.
  EXPECT_EQ(run("base64 -w0 '" + pub.string() + "' > '" + pub.string() + ".b64'"), 0);
  k.public_b64 = read_file(pub.string() + ".b64");
  return k;
}

// The comment is minisign's trusted comment, which the signature covers too. Paths and comment
// stand in single quotes, so they must not contain one.
inline std::string sign(const fs::path& file, const Keys& keys, std::string_view comment, bool legacy = false) {
  const fs::path sig = file.string() + ".minisig";
  EXPECT_EQ(run(std::string("minisign -S -W") + (legacy ? " -l" : "") + " -s '" + keys.secret.string() +
                "' -m '" + file.string() + "' -x '" + sig.string() + "' -t '" + std::string(comment) + "'"),
            0);
  return read_file(sig);
}

}  // namespace bv::update_fixture
