// The check reads the release description into typed fields at once; the install keeps
// its two leftovers (the download and the new folder) under one guard that removes them
// whatever path the install leaves by.
#include "link/updater.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "config/semver.hpp"
#include "core/http.hpp"
#include "core/json.hpp"
#include "link/update_unpack.hpp"

namespace bv {
namespace {

// Finds out whether a newer release exists and replaces the install folder with it. Updater::make
// validates the settings, and both other calls rely on that; check turns the endpoint's answer
// into an UpdateOffer, which the caller hands to install. There the bytes go through a temporary
// file, the size and signature checks, and a staged folder that is exchanged with the installed
// one. Each step runs only after the one before it succeeded, so an early return leaves the
// installed folder in place.
std::unexpected<UpdateCheckError> check_error(UpdateCheckFailure kind, std::string text) {
  return std::unexpected(UpdateCheckError{kind, std::move(text)});
}

std::unexpected<std::string> fail(std::string_view what) {
  return std::unexpected("update: " + std::string(what));
}

// Removes what the install left behind unless it was handed on.
struct Leftovers {
  // Both paths stay empty until the thing they name exists, and an empty path is skipped by the
  // destructor.
  std::filesystem::path download;
  std::filesystem::path new_folder;
  ~Leftovers() {
    // Removal errors are dropped: a destructor must not throw, and the install's own result
    // matters more than a leftover.
    std::error_code ec;
    if (!download.empty()) std::filesystem::remove(download, ec);
    if (!new_folder.empty()) std::filesystem::remove_all(new_folder, ec);
  }
};

// write may take fewer bytes than asked or be interrupted by a signal, so it goes on with the rest
// until nothing is left.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<Updater, std::string> Updater::make(UpdaterSettings settings) {
  if (!settings.endpoint.starts_with("https://")) return fail("the endpoint is not an https address");
  auto key = parse_update_key(settings.public_key);
  if (!key) return std::unexpected(key.error());
  // check dereferences the parsed current version without testing it, so a version that does not
  // parse must be refused here.
  if (!parse_semver(settings.current_version)) return fail("the running version is not a semantic version");
  return Updater(std::move(settings), *key);
}

std::expected<std::optional<UpdateOffer>, UpdateCheckError> Updater::check() const {
  HttpRequest request;
  request.url = settings_.endpoint;
  request.timeout = settings_.check_timeout;
  request.ca_file = settings_.ca_file;
  request.https_only = true;
  request.headers = {{"Accept", "application/json"}};
  auto answer = http_send(request);
  // A failed request, a status outside 200 to 299 and an unusable body all give the same
  // no_release text.
  if (!answer || answer->status < 200 || answer->status > 299) {
    return check_error(UpdateCheckFailure::no_release, std::string(kNoValidRelease));
  }
  auto doc = parse_json(answer->body);
  if (!doc || !doc->is_object() || !doc->contains("version") || !(*doc)["version"].is_string()) {
    return check_error(UpdateCheckFailure::no_release, std::string(kNoValidRelease));
  }
  const std::string version = (*doc)["version"].get<std::string>();
  auto announced = parse_semver(version);
  if (!announced) return check_error(UpdateCheckFailure::no_release, std::string(kNoValidRelease));
  // Equal versions count as nothing new: 1.2.0 against 1.2.0 compares as 0 and gives none. As this
  // comes before the platform lookup, a missing build is reported only for a release that is
  // newer.
  if (semver_compare(*announced, *parse_semver(settings_.current_version)) <= 0) return std::nullopt;

  const Json* platforms = doc->contains("platforms") ? &(*doc)["platforms"] : nullptr;
  if (!platforms || !platforms->is_object() || !platforms->contains(settings_.platform)) {
    return check_error(UpdateCheckFailure::no_build,
                       fmt::format("update: the release has no build for {}", settings_.platform));
  }
  const Json& entry = (*platforms)[settings_.platform];
  const auto malformed = [&] {
    return check_error(UpdateCheckFailure::other,
                       fmt::format("update: the release entry for {} is malformed", settings_.platform));
  };
  if (!entry.is_object()) return malformed();
  auto url = entry.find("url");
  auto size = entry.find("size");
  auto signature = entry.find("signature");
  // The type tests come before the get calls below, and a negative or fractional size is refused
  // because install compares it with an unsigned byte count.
  if (url == entry.end() || !url->is_string() || !url->get<std::string>().starts_with("https://") ||
      size == entry.end() || !size->is_number_unsigned() || signature == entry.end() ||
      !signature->is_string()) {
    return malformed();
  }
  return UpdateOffer{version, url->get<std::string>(), size->get<std::uint64_t>(),
                     signature->get<std::string>()};
}

// Does not compare versions itself; it installs the offer it is given, which check returns only
// for a newer release.
std::expected<void, std::string> Updater::install(const UpdateOffer& offer) const {
  const std::filesystem::path folder = settings_.executable.parent_path();
  const std::filesystem::path parent = folder.parent_path();
  const std::string name = folder.filename().string();
  // For /opt/bv/app the folder is /opt/bv, the parent /opt and the name "bv". A program directly
  // under "/" leaves the name empty, and there would be no folder to swap.
  if (name.empty() || parent.empty()) return fail("the install folder is unknown");
  Leftovers left;

  // The download lies beside the install folder, so that it shares its file system.
  std::string download = (parent / ("." + name + ".download-XXXXXX")).string();
  // mkostemp creates the file and writes the chosen name over the X's in place, so the path may be
  // handed to the guard only afterwards.
  int fd = ::mkostemp(download.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create the download file beside the install folder");
  left.download = download;

  HttpRequest request;
  request.url = offer.url;
  request.timeout = settings_.download_timeout;
  request.ca_file = settings_.ca_file;
  request.https_only = true;
  std::uint64_t received = 0;
  bool too_large = false;
  bool write_failed = false;
  request.body_sink = [&](std::string_view chunk) {
    // Counted before writing, so the file never grows past the announced size. With size 1234 and
    // chunks of 1000 and 300 bytes, the second makes 1300 and is refused unwritten.
    received += chunk.size();
    if (received > offer.size) {
      too_large = true;
      return false;
    }
    if (!write_all(fd, chunk)) {
      write_failed = true;
      return false;
    }
    return true;
  };
  auto answer = http_send(request);
  // Closed before any return below, so that no path leaks the descriptor; a close that fails can
  // mean lost data and counts as a failed write.
  const bool closed = ::close(fd) == 0;
  // The sink's own flags are looked at before the answer, so that a transfer it stopped is
  // reported with its real cause.
  if (too_large) return fail("the package is larger than announced");
  if (write_failed || !closed) return fail("cannot write the download file");
  if (!answer) return std::unexpected("Download request failed: " + answer.error().detail);
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(fmt::format("Download request failed with status: {}", answer->status));
  }
  // A larger count has already returned, so a difference here means missing bytes.
  if (received != offer.size) return fail("the package is shorter than announced");

  // Must come before unpacking: the archive is opened only once its signature and its release
  // words have been checked.
  auto verified = verify_update_file(download, offer.signature, key_, offer.version, settings_.platform);
  if (!verified) return verified;

  // Staged in the same parent because a rename cannot cross file systems.
  std::string staged = (parent / ("." + name + ".new-XXXXXX")).string();
  if (!::mkdtemp(staged.data())) return fail("cannot create the new folder beside the install folder");
  left.new_folder = staged;
  // mkdtemp makes it private; it takes the place, and so the access, of the old one.
  struct stat old_folder {};
  if (::stat(folder.c_str(), &old_folder) != 0 || ::chmod(staged.c_str(), old_folder.st_mode & 07777) != 0) {
    return fail("cannot create the new folder beside the install folder");
  }
  auto unpacked = unpack_update(download, staged, settings_.executable.filename().string());
  if (!unpacked) return unpacked;

  // RENAME_EXCHANGE swaps the two names in one step, so the install path never goes missing, as it
  // could between two plain renames. Both folders must exist.
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    return fail("cannot swap in the new folder");
  }
  // The old folder now lies under the staged name; the guard removes it.
  int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Makes the swap durable. Its failure is ignored because the new folder is already in place.
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace bv
