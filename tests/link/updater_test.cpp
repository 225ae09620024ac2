// The updater against an HTTPS stand-in for the update endpoint, with keys and
// signatures made by the real minisign and packages written with libarchive: the
// check's answers, a good install, and every way a package is refused while the
// installed folder stays as it was and nothing is left beside it.
#include "tests/support/tls_loopback_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/json.hpp"
#include "link/update_commands.hpp"
#include "link/updater.hpp"
#include "tests/link/update_fixture.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;
using testing::TlsLoopbackServer;
using namespace update_fixture;

// Sets up a small installed folder and an HTTPS server with a release document, a redirect and a
// package, then drives the updater through make, check and install. Tests publish a release, run
// install() and compare the folder with the snapshot taken at the start. The routes read their
// answers from members under mu, so tests change those under the same lock. The last test works
// one level higher, with the two commands that turn the updater's results into JSON, errors and
// recorded messages.
constexpr std::string_view kExe = "BrimvaneZorovoz";

// Every file and link under a folder with its content, and every folder.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir).string();
    // Links are tested first because is_directory() follows them: a link to a folder would
    // otherwise be recorded as a folder.
    if (e.is_symlink()) {
      out[rel] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[rel] = "/";
    } else {
      out[rel] = read_file(e.path());
    }
  }
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() : server(tmp.path()) {
    keys = make_keys(tmp.path(), "release");
    root = tmp.path() / "install";
    folder = root / "app";
    fs::create_directories(folder / "resources");
    write_file(folder / kExe, "old program");
    write_file(folder / "resources" / "a.txt", "old resource");
    // Taken before a test can install anything; expect_untouched() compares against it.
    before = snapshot(folder);
    server.server().Get("/update.json", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      ++release_requests;
      res.status = release_status;
      res.set_content(release, "application/json");
    });
    server.server().Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      res.set_redirect(redirect_to);
    });
    server.server().Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mu);
      ++package_requests;
      res.status = package_status;
      if (cut) {
        // The provider runs after this handler has returned and released the lock, so it needs its
        // own copy of the package.
        const std::string body = package;
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body](size_t offset, size_t, httplib::DataSink& sink) {
                                   // The full length is announced but half is sent. With 1000
                                   // bytes the first call, at offset 0, writes 500; the next, at
                                   // offset 500, returns false and the connection ends.
                                   if (offset >= body.size() / 2) return false;  // drop the connection
                                   sink.write(body.data(), body.size() / 2);
                                   return true;
                                 });
      } else {
        res.set_content(package, "application/octet-stream");
      }
    });
    server.start();
  }

  UpdaterSettings settings() {
    UpdaterSettings s;
    s.endpoint = server.url("/update.json");
    s.public_key = keys.public_b64;
    // The server's certificate is known through this file alone; without it the check fails, as a
    // later test shows.
    s.ca_file = server.ca_file();
    s.executable = folder / kExe;
    s.current_version = "1.0.0";
    // Short limits, so a hanging request fails a test within seconds.
    s.check_timeout = std::chrono::seconds(5);
    s.download_timeout = std::chrono::seconds(5);
    return s;
  }

  // Publishes `archive` as release `version`, its signature made by `signer`.
  void publish(std::string_view version, const std::string& archive, const Keys& signer,
               std::string comment = "", bool legacy = false, std::int64_t size_delta = 0) {
    // The package and its signature file lie outside root, so they do not count as something left
    // beside the folder.
    const fs::path file = tmp.path() / "package.tar";
    write_file(file, archive);
    // The form the updater expects: for 1.1.0 it is "version:1.1.0 platform:linux-x86_64". A test
    // passes its own text to break the match.
    if (comment.empty()) comment = "version:" + std::string(version) + " platform:linux-x86_64";
    // size_delta changes the announced size alone, while the signature still fits the archive.
    Json doc = {{"version", version},
                {"platforms",
                 {{"linux-x86_64",
                   {{"url", server.url("/pkg")},
                    {"size", std::int64_t(archive.size()) + size_delta},
                    {"signature", sign(file, signer, comment, legacy)}}}}}};
    // Taken after the signing commands have run, so that package and release change together under
    // one short lock.
    std::lock_guard lock(mu);
    package = archive;
    release = doc.dump();
  }

  // Covers what a normal package may hold: an entry for the top folder itself, an executable, a
  // subfolder with a file, and a link that stays inside.
  std::string good_archive() {
    return tar({{"./", "", AE_IFDIR, "", 0755},
                {std::string(kExe), "new program", AE_IFREG, "", 0755},
                {"resources/", "", AE_IFDIR, "", 0755},
                {"resources/b.txt", "new resource"},
                {"current", "", AE_IFLNK, "resources/b.txt"}});
  }

  // The result has two layers: an error when the check failed, and an empty value when there is
  // nothing newer. The latter becomes "no update" here, so a test that expects an install cannot
  // pass by skipping it.
  std::expected<void, std::string> install() {
    auto updater = Updater::make(settings());
    if (!updater) return std::unexpected(updater.error());
    auto found = updater->check();
    if (!found) return std::unexpected(found.error().text);
    if (!*found) return std::unexpected(std::string("no update"));
    return updater->install(**found);
  }

  // The installed folder is as it was and the install left nothing beside it.
  void expect_untouched() {
    EXPECT_EQ(snapshot(folder), before);
    std::vector<std::string> beside;
    // A download or an unpacked folder that was not cleaned up would be listed next to "app".
    for (auto& e : fs::directory_iterator(root)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"app"});
  }

  // Members are built in the order of declaration, and server needs the path of tmp, so tmp stays
  // first.
  TempDir tmp{"bv-updater"};
  TlsLoopbackServer server;
  Keys keys;
  fs::path root, folder;
  std::map<std::string, std::string> before;
  std::mutex mu;
  std::string release, package, redirect_to;
  int release_status = 200, package_status = 200;
  bool cut = false;
  int release_requests = 0, package_requests = 0;
};

TEST_F(UpdaterTest, TheUpdaterIsNotBuiltOnAMalformedKeyOrAPlainEndpoint) {
  // The last case is the start of a real key, so its characters are right and its length is not.
  const std::string cases[] = {"", "not base64!", "aGVsbG8=", keys.public_b64.substr(0, 40)};
  for (const std::string& key : cases) {
    auto s = settings();
    s.public_key = key;
    EXPECT_FALSE(Updater::make(s)) << key;
  }
  auto s = settings();
  // Refused for its scheme when the updater is built, before a request is made, and even for the
  // loopback address.
  s.endpoint = "http://127.0.0.1:1/update.json";
  EXPECT_FALSE(Updater::make(s));
  // The unchanged settings work, so the refusals above come from the one changed field.
  auto good = Updater::make(settings());
  EXPECT_TRUE(good) << good.error();
}

TEST_F(UpdaterTest, TheCheckSortsWhatTheEndpointAnswers) {
  const std::string entry = R"({"linux-x86_64": {"url": "https://127.0.0.1/p", "size": 3, "signature": "s"}})";
  // The running version is 1.0.0. A pre-release sorts before its release, so 1.0.1-rc.1 is offered
  // and 1.0.0-rc.1 is not. no_build means that this platform has no entry, other that the entry is
  // there but unusable, and no_release that the answer is not a valid release document or came
  // with status 500.
  struct Case {
    int status;
    std::string body;
    std::optional<UpdateCheckFailure> failure;
    std::optional<std::string> offered;  // the version offered, none for "no update"
  } cases[] = {
      {200, R"({"version": "1.2.0", "platforms": )" + entry + "}", std::nullopt, "1.2.0"},
      {200, R"({"version": "1.0.1-rc.1", "platforms": )" + entry + "}", std::nullopt, "1.0.1-rc.1"},
      {200, R"({"version": "1.0.0", "platforms": )" + entry + "}", std::nullopt, std::nullopt},
      {200, R"({"version": "0.9.9", "platforms": )" + entry + "}", std::nullopt, std::nullopt},
      {200, R"({"version": "1.0.0-rc.1", "platforms": )" + entry + "}", std::nullopt, std::nullopt},
      {200, R"({"version": "2.0.0", "platforms": {"linux-aarch64": {}}})", UpdateCheckFailure::no_build, {}},
      {200, R"({"version": "2.0.0"})", UpdateCheckFailure::no_build, {}},
      {200, R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "http://x/p", "size": 3, "signature": "s"}}})",
       UpdateCheckFailure::other, {}},
      {200, R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "https://x/p", "signature": "s"}}})",
       UpdateCheckFailure::other, {}},
      {200, R"({"version": "2.0.0", "platforms": )" + entry + "} trailing", UpdateCheckFailure::no_release, {}},
      {200, R"({"platforms": )" + entry + "}", UpdateCheckFailure::no_release, {}},
      {200, R"({"version": "2.0", "platforms": )" + entry + "}", UpdateCheckFailure::no_release, {}},
      {200, R"({"version": 2, "platforms": )" + entry + "}", UpdateCheckFailure::no_release, {}},
      {200, "[]", UpdateCheckFailure::no_release, {}},
      {500, R"({"version": "2.0.0", "platforms": )" + entry + "}", UpdateCheckFailure::no_release, {}},
  };
  // One updater serves all the cases, so each check has to ask the endpoint again.
  auto updater = Updater::make(settings());
  ASSERT_TRUE(updater);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    {
      // The block ends before the check, because the handler takes the same mutex: holding it
      // would stall the request until the timeout.
      std::lock_guard lock(mu);
      release_status = c.status;
      release = c.body;
    }
    auto found = updater->check();
    if (c.failure) {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().kind, *c.failure);
      // The text is fixed for this kind alone, so the others are compared by kind.
      if (*c.failure == UpdateCheckFailure::no_release) {
        EXPECT_EQ(found.error().text, kNoValidRelease);
      }
    } else {
      ASSERT_TRUE(found) << found.error().text;
      // Compared before the version is read, since an empty offer has none.
      ASSERT_EQ(found->has_value(), c.offered.has_value());
      if (c.offered) {
        EXPECT_EQ((*found)->version, *c.offered);
      }
    }
  }
}

TEST_F(UpdaterTest, AnUnreachableEndpointAnUntrustedCertificateOrADowngradeIsNoValidRelease) {
  auto s = settings();
  // Nothing is expected to listen on this port, so the connection itself fails.
  s.endpoint = "https://127.0.0.1:1/update.json";
  auto closed = Updater::make(s)->check();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().text, kNoValidRelease);
  s = settings();
  s.ca_file.clear();  // the system's store does not know the stand-in
  {
    std::lock_guard lock(mu);
    // This document has no build for the platform. Had the certificate been accepted, the kind
    // would be no_build, so no_release shows that the document was never used.
    release = R"({"version": "2.0.0"})";
  }
  auto untrusted = Updater::make(s)->check();
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, UpdateCheckFailure::no_release);

  // A redirect to plain http is not followed, though a good release waits there.
  testing::LoopbackServer plain;
  plain.server().Get("/update.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"version": "1.0.0"})", "application/json");
  });
  plain.start();
  {
    std::lock_guard lock(mu);
    redirect_to = plain.url("/update.json");
    // Both servers hold the same document, so the step down to http is the one difference between
    // the two checks below.
    release = R"({"version": "1.0.0"})";
  }
  s = settings();
  EXPECT_TRUE(Updater::make(s)->check());  // the same release over https is taken
  s.endpoint = server.url("/moved");
  auto downgraded = Updater::make(s)->check();
  ASSERT_FALSE(downgraded);
  EXPECT_EQ(downgraded.error().kind, UpdateCheckFailure::no_release);
}

TEST_F(UpdaterTest, AGoodPackageReplacesTheWholeFolderPrehashedOrLegacy) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    // The pass before has replaced the folder, so the old state is built again.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Set outright so that the umask has no say in the mode compared after the install.
    fs::permissions(folder, fs::perms(0755));
    write_file(folder / kExe, "old program");
    publish("1.1.0", good_archive(), keys, "", legacy);
    auto installed = install();
    ASSERT_TRUE(installed) << installed.error();
    // The whole map is compared, so a file too many fails as surely as a missing one.
    EXPECT_EQ(snapshot(folder), (std::map<std::string, std::string>{
                                    {std::string(kExe), "new program"},
                                    {"resources", "/"},
                                    {"resources/b.txt", "new resource"},
                                    {"current", "-> resources/b.txt"}}));
    EXPECT_EQ(fs::status(folder / kExe).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // The new folder must take over the mode of the old one.
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0755));
    std::vector<std::string> beside;
    for (auto& e : fs::directory_iterator(root)) beside.push_back(e.path().filename().string());
    // Neither the old folder nor the download may stay behind after a success.
    EXPECT_EQ(beside, std::vector<std::string>{"app"});
  }
}

TEST_F(UpdaterTest, ABadSignatureOrAForeignReleaseInstallsNothing) {
  const Keys other = make_keys(tmp.path(), "other");
  const std::string archive = good_archive();
  struct Case {
    const char* name;
    std::function<void()> set_up;
    const char* error;
  } cases[] = {
      {"one flipped byte",
       [&] {
         // The untouched archive is signed first and the altered one served afterwards. Flipping a
         // bit keeps the length, so the size check passes and the signature has to catch it.
         publish("1.1.0", archive, keys);
         std::string bad = archive;
         bad[bad.size() / 3] ^= 1;
         // publish() locks mu itself and std::mutex cannot be locked twice by one thread, so this
         // lock comes after it.
         std::lock_guard lock(mu);
         package = bad;
       },
       "update: the signature does not match the package"},
      {"another key", [&] { publish("1.1.0", archive, other); }, "update: the package is signed with another key"},
      {"the comment of another version",
       [&] { publish("1.1.0", archive, keys, "version:1.0.5 platform:linux-x86_64"); },
       "update: the signature belongs to another release"},
      {"the comment of another platform",
       [&] { publish("1.1.0", archive, keys, "version:1.1.0 platform:linux-aarch64"); },
       "update: the signature belongs to another release"},
      {"a longer version naming this one",
       [&] { publish("1.1.0", archive, keys, "version:1.1.0.1 platform:linux-x86_64"); },
       "update: the signature belongs to another release"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set_up();
    auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), c.error);
    expect_untouched();
  }
}

TEST_F(UpdaterTest, AnIncompleteOrRefusedDownloadInstallsNothing) {
  const std::string archive = good_archive();
  // A size_delta of 1 announces one byte more than is sent, -1 one byte less. error_start holds
  // just the beginning where the rest of the message depends on how the connection broke.
  struct Case {
    const char* name;
    bool cut;
    std::int64_t size_delta;
    int status;
    std::string error_start;
  } cases[] = {
      {"connection closed at half", true, 0, 200, "Download request failed: "},
      {"body shorter than announced", false, 1, 200, "update: the package is shorter than announced"},
      {"body longer than announced", false, -1, 200, "update: the package is larger than announced"},
      {"not found", false, 0, 404, "Download request failed with status: 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish("1.1.0", archive, keys, "", false, c.size_delta);
    {
      std::lock_guard lock(mu);
      // Both values are set in each pass, so a cut or a status from the case before does not carry
      // over.
      cut = c.cut;
      package_status = c.status;
    }
    auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with(c.error_start)) << installed.error();
    expect_untouched();
  }
}

TEST_F(UpdaterTest, ArchivesThatReachOutOfTheFolderAreRefusedAfterTheSignatureHolds) {
  // Put first in the cases that hold a forbidden entry, so a missing program cannot be the reason
  // for the refusal.
  const Entry exe{std::string(kExe), "new program", AE_IFREG, "", 0755};
  // Links are judged from the folder they lie in: from r/, one ".." reaches the top of the package
  // and "../../x" leaves it. The link "d" to "." stays inside, yet writing d/x through it is
  // refused. The last two cases hold nothing forbidden but lack the program at the top level.
  struct Case {
    const char* name;
    std::vector<Entry> entries;
  } cases[] = {
      {"a parent step", {exe, {"../x", "outside"}}},
      {"a parent step inside", {exe, {"resources/../../x", "outside"}}},
      {"an absolute name", {exe, {(root / "x").string(), "outside"}}},
      {"a link out", {exe, {"l", "", AE_IFLNK, "../x"}}},
      {"an absolute link", {exe, {"l", "", AE_IFLNK, (root / "x").string()}}},
      {"a write through a link", {exe, {"d", "", AE_IFLNK, "."}, {"d/x", "through"}}},
      {"a link one level too high", {exe, {"r/", "", AE_IFDIR}, {"r/l", "", AE_IFLNK, "../../x"}}},
      {"a device", {exe, {"null", "", AE_IFCHR}}},
      {"no program", {{"resources/b.txt", "new resource"}}},
      {"the program in a folder", {{"bin/" + std::string(kExe), "new program"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Signed with the right key and comment, so the contents are what gets refused.
    publish("1.1.0", tar(c.entries), keys);
    auto installed = install();
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().starts_with("update: ")) << installed.error();
    // A message about the signature would mean that the archive was turned down before its entries
    // were looked at.
    EXPECT_EQ(installed.error().find("signature"), std::string::npos) << installed.error();
    // The escaping names and links aim at x beside the installed folder; the next line looks one
    // level higher.
    EXPECT_FALSE(fs::exists(root / "x"));
    EXPECT_FALSE(fs::exists(tmp.path() / "x"));
    expect_untouched();
  }
}

TEST_F(UpdaterTest, WithoutARoomForTheDownloadNothingIsFetched) {
  // A name too long for the download's name beside it fails for root as well.
  const fs::path long_folder = root / std::string(240, 'a');
  fs::create_directories(long_folder);
  write_file(long_folder / kExe, "old program");
  publish("1.1.0", good_archive(), keys);
  auto s = settings();
  s.executable = long_folder / kExe;
  auto updater = Updater::make(s);
  auto found = updater->check();
  // Both layers are tested: the check worked, and it offers an update to install.
  ASSERT_TRUE(found && *found);
  auto installed = updater->install(**found);
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "update: cannot create the download file beside the install folder");
  std::lock_guard lock(mu);
  // The download file has to be created before the request, so a failure there costs no transfer.
  EXPECT_EQ(package_requests, 0);
  EXPECT_EQ(read_file(long_folder / kExe), "old program");
}

TEST_F(UpdaterTest, TheCommandsAnswerAndRecordAsTheirTableSays) {
  // The recorder keeps a pointer to its Recorded, so that object must outlive the calls. Each
  // block has a fresh one and sees its own messages.
  struct Recorded {
    std::vector<std::string> calls;
    UpdateErrorRecorder recorder() {
      return [this](std::string_view kind, std::string_view message) {
        calls.push_back(std::string(kind) + ": " + std::string(message));
      };
    }
  };
  // Complete enough for the check to offer it, but its size and signature cannot match a package,
  // so an install fails.
  const std::string entry = R"({"linux-x86_64": {"url": ")" + server.url("/pkg") +
                            R"(", "size": 3, "signature": "s"}})";
  const std::expected<Updater, std::string> broken = std::unexpected(std::string("update: the public key is malformed"));
  auto updater = Updater::make(settings());
  auto set_release = [&](std::string body) {
    std::lock_guard lock(mu);
    release = std::move(body);
  };
  int restarts = 0;
  // A restart that works replaces the process, so coming back at all means failure, and
  // install_update returns this text as its error.
  auto restart = [&] {
    ++restarts;
    return std::string("restart failed");
  };

  {  // cannot be built
    Recorded r;
    EXPECT_EQ(check_update(broken, "1.0.0", r.recorder()).error(), "update: the public key is malformed");
    EXPECT_EQ(install_update(broken, r.recorder(), restart).error(), "update: the public key is malformed");
    // An updater that could not be built is reported to the caller but not recorded.
    EXPECT_TRUE(r.calls.empty());
  }
  {  // no valid release
    Recorded r;
    set_release("not json");
    EXPECT_EQ(check_update(updater, "1.0.0", r.recorder()).error(), kNoValidRelease);
    EXPECT_EQ(install_update(updater, r.recorder(), restart).error(), kNoValidRelease);
    EXPECT_TRUE(r.calls.empty());
  }
  {  // no build here
    Recorded r;
    set_release(R"({"version": "2.0.0", "platforms": {}})");
    // For the check a missing build is an answer with noBuild set, not an error; the install below
    // does fail on it.
    EXPECT_EQ(json_compact(check_update(updater, "1.0.0", r.recorder()).value()),
              R"({"current":"1.0.0","latest":null,"newer":false,"noBuild":true})");
    EXPECT_FALSE(install_update(updater, r.recorder(), restart));
    EXPECT_TRUE(r.calls.empty());
  }
  {  // another check error
    Recorded r;
    set_release(R"({"version": "2.0.0", "platforms": {"linux-x86_64": 7}})");
    auto checked = check_update(updater, "1.0.0", r.recorder());
    ASSERT_FALSE(checked);
    // Errors other than a missing release or build are recorded, under the name of the command
    // that met them.
    EXPECT_EQ(r.calls, std::vector<std::string>{"update-check: " + checked.error()});
    r.calls.clear();
    // The install runs the same check and returns its error, but leaves it unrecorded, so one
    // fault is not noted twice.
    EXPECT_EQ(install_update(updater, r.recorder(), restart).error(), checked.error());
    EXPECT_TRUE(r.calls.empty());
  }
  {  // no update
    Recorded r;
    set_release(R"({"version": "1.0.0", "platforms": )" + entry + "}");
    EXPECT_EQ(json_compact(check_update(updater, "1.0.0", r.recorder()).value()),
              R"({"current":"1.0.0","latest":null,"newer":false})");
    // Having nothing newer is a normal answer for the check but an error for the install.
    EXPECT_EQ(install_update(updater, r.recorder(), restart).error(), "no update");
    EXPECT_TRUE(r.calls.empty());
  }
  {  // an update whose install fails, then one that works
    Recorded r;
    set_release(R"({"version": "1.3.0", "platforms": )" + entry + "}");
    EXPECT_EQ(json_compact(check_update(updater, "1.0.0", r.recorder()).value()),
              R"({"current":"1.0.0","latest":"1.3.0","newer":true})");
    auto failed = install_update(updater, r.recorder(), restart);
    ASSERT_FALSE(failed);
    // A failure past the check, in the install itself, is recorded under its own kind.
    EXPECT_EQ(r.calls, std::vector<std::string>{"update-install: " + failed.error()});
    // After a failed install the old program must keep running.
    EXPECT_EQ(restarts, 0);
    expect_untouched();

    r.calls.clear();
    // Replaces the unusable entry with a signed package of the same version.
    publish("1.3.0", good_archive(), keys);
    EXPECT_EQ(install_update(updater, r.recorder(), restart).error(), "restart failed");
    EXPECT_EQ(restarts, 1);
    // The failed restart is returned but not recorded.
    EXPECT_TRUE(r.calls.empty());
    // The new program is in place although the command returned an error: a failed restart does
    // not undo the install.
    EXPECT_EQ(read_file(folder / kExe), "new program");
  }
}

}  // namespace
}  // namespace bv
