// Error reports end to end: gates, report text, daily count, the pending file, uploads
// to a loopback ingest and panic reports from failing tasks and threads.
#include "core/error_report.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "core/async.hpp"
#include "core/clock.hpp"
#include "core/error_clean.hpp"
#include "core/files.hpp"
#include "core/paths.hpp"
#include "core/report_sender.hpp"
#include "tests/support/loopback_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// A loopback ingest that records every report it is sent.
class Ingest {
 public:
  Ingest() {
    loopback_.server().Post("/functions/v1/apperr-ingest",
                 [this](const httplib::Request& req, httplib::Response& res) {
                   std::lock_guard lock(mu_);
                   bodies_.push_back(req.body);
                   content_types_.push_back(req.get_header_value("Content-Type"));
                   res.status = status_;
                   if (!reply_.empty()) res.set_content(reply_, "text/plain");
                   arrived_.notify_all();
                 });
    loopback_.start();
  }
  // The handler uses the members below, so the server stops before they go.
  ~Ingest() { loopback_.stop(); }
  std::string base() const { return loopback_.base(); }
  void answer(int status, std::string reply = "") {
    std::lock_guard lock(mu_);
    status_ = status;
    reply_ = std::move(reply);
  }
  std::vector<std::string> bodies() {
    std::lock_guard lock(mu_);
    return bodies_;
  }
  std::vector<std::string> content_types() {
    std::lock_guard lock(mu_);
    return content_types_;
  }
  // For reports sent from threads the test does not start itself; the bound only
  // keeps a broken build from hanging.
  bool wait_for(size_t count) {
    std::unique_lock lock(mu_);
    return arrived_.wait_for(lock, std::chrono::seconds(30),
                             [&] { return bodies_.size() >= count; });
  }

 private:
  bv::testing::LoopbackServer loopback_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<std::string> bodies_;
  std::vector<std::string> content_types_;
  int status_ = 200;
  std::string reply_;
};

class ErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("USER", "tester", 1);
    setenv("XDG_DATA_HOME", (root_ / "home" / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    folder_ = app_data_dir();
    fs::create_directories(folder_);
    write_settings(Json::object());
    set_reporter_context({"1.2.3", "linux", std::string(report_arch_word()), "en", folder_});
  }
  void TearDown() override {
    set_panic_sink({});
    wait_error_reporters();
    set_reporter_context({});
  }

  void write_settings(Json settings) {
    settings["endpoints"] = {{"ingest", ingest_.base()}};
    ASSERT_TRUE(write_json_file(folder_ / "settings.json", settings));
  }
  ErrorReportRequest request(std::string kind, std::string message, std::string stack = "",
                             std::optional<std::string> where = std::nullopt) {
    return report_request_from(reporter_context(), std::move(kind), std::move(message),
                               std::move(stack), std::move(where));
  }
  // Builds one report and gives what the ingest received for it, if anything.
  std::optional<Json> report_for(ErrorReportRequest r) {
    const size_t before = ingest_.bodies().size();
    build_error_report(std::move(r));
    wait_error_reporters();
    const auto bodies = ingest_.bodies();
    if (bodies.size() == before) return std::nullopt;
    return Json::parse(bodies.back());
  }
  std::string today() const { return utc_day(now_millis()); }
  fs::path count_file() const { return folder_ / "error-reports.json"; }
  fs::path pending_file() const { return folder_ / "error-report-pending.json"; }

  Ingest ingest_;
  bv::testing::TempDir temp_{"error-report-test"};
  const fs::path& root_ = temp_.path();
  fs::path folder_;
};

TEST_F(ErrorReportTest, ReportIsCompactSortedRedactedAndCounted) {
  auto r = request("cache-write",
                   "  could not write " + (root_ / "home").string() +
                       "/x.json: status 13 after 3 tries for tester  ",
                   "at /work/src/a.cpp:10:2", "main");
  r.filter_environment = true;
  build_error_report(std::move(r));
  wait_error_reporters();

  const auto bodies = ingest_.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], fmt::format(
                           R"({{"arch":"{}","context":{{"edition":"direct","where":"main"}},)"
                           R"("kind":"cache-write","lang":"en",)"
                           R"("message":"could not write ~/x.json: status 13 after <n> tries for ~",)"
                           R"("os":"linux","product":"brimvane-zorovoz",)"
                           R"("stack":"at /work/src/a.cpp:10:2","version":"1.2.3"}})",
                           report_arch_word()));
  EXPECT_EQ(ingest_.content_types(), std::vector<std::string>{"application/json"});
  EXPECT_EQ(read_file(count_file()), fmt::format(R"({{"count":1,"day":"{}"}})", today()));
  EXPECT_FALSE(fs::exists(pending_file()));
}

TEST_F(ErrorReportTest, FieldsAreBoundedAndSanitized) {
  auto blank = report_for(request("", "   ", "", "   "));
  ASSERT_TRUE(blank);
  EXPECT_EQ((*blank)["kind"], "unknown");
  EXPECT_EQ((*blank)["message"], "(no message)");
  EXPECT_EQ((*blank)["context"], Json({{"edition", "direct"}}));

  auto r = request("bad kind!*" + std::string(50, 'k'), std::string(600, 'x'), "", "strip");
  r.version = std::string(40, 'v');
  r.os = std::string(70, 'o');
  r.arch = std::string(20, 'a');
  r.lang = "pt-BR";
  auto bounded = report_for(std::move(r));
  ASSERT_TRUE(bounded);
  EXPECT_EQ((*bounded)["kind"], "badkind" + std::string(33, 'k'));
  EXPECT_EQ((*bounded)["message"], std::string(499, 'x') + "\u2026");
  EXPECT_EQ((*bounded)["version"], std::string(29, 'v') + "\u2026");
  EXPECT_EQ((*bounded)["os"], std::string(59, 'o') + "\u2026");
  EXPECT_EQ((*bounded)["arch"], std::string(15, 'a') + "\u2026");
  EXPECT_EQ((*bounded)["lang"], "pt-BR");
  EXPECT_EQ((*bounded)["context"]["where"], "strip");

  std::string stack = "Error: boom\r\n";
  for (int i = 0; i < 40; ++i) stack += fmt::format("  fn{}@app:///main.js:{}:3\r\n  noise line\n", i, i);
  auto frames = report_for(request("js", "frames", stack));
  ASSERT_TRUE(frames);
  std::string expected;
  for (int i = 0; i < 15; ++i) expected += fmt::format("{}fn{}@app:///main.js:{}:3", i ? "\n" : "", i, i);
  EXPECT_EQ((*frames)["stack"], expected);

  auto noise = report_for(request("js", "noise only", "Error\n  in render\nfn@file"));
  ASSERT_TRUE(noise);
  EXPECT_EQ((*noise)["stack"], "");
}

TEST_F(ErrorReportTest, EnvironmentFilterAppliesOnlyWhenAsked) {
  for (const char* message : {"Not signed in", "claude: request failed (os error 61)",
                              "HTTP 429: rate limit"}) {
    auto r = request("claude-read", message);
    r.filter_environment = true;
    EXPECT_FALSE(report_for(std::move(r))) << message;
  }
  EXPECT_FALSE(fs::exists(count_file()));
  auto unfiltered = report_for(request("panic", "Not signed in"));
  ASSERT_TRUE(unfiltered);
  EXPECT_EQ((*unfiltered)["message"], "Not signed in");
}

TEST_F(ErrorReportTest, OptOutStopsOnlyForBooleanFalse) {
  write_settings({{"errorReports", false}});
  EXPECT_FALSE(report_for(request("js", "opted out")));
  EXPECT_FALSE(fs::exists(count_file()));
  write_settings({{"errorReports", "no"}});
  EXPECT_TRUE(report_for(request("js", "opted in")));
}

TEST_F(ErrorReportTest, SameReportIsSentOncePerRun) {
  EXPECT_TRUE(report_for(request("js", "boom", "at a.js:1:1\nat b.js:2:2")));
  EXPECT_FALSE(report_for(request("js", "boom", "at a.js:1:1\nat c.js:3:3")));
  EXPECT_TRUE(report_for(request("js", "boom", "at d.js:1:1")));
  EXPECT_TRUE(report_for(request("js", "HTTP 500 from host")));
  EXPECT_FALSE(report_for(request("js", "HTTP 502 from host")));

  // Identical reports at the same moment pass the gate once, and count once.
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this] { build_error_report(request("js", "raced")); });
  }
  for (auto& t : threads) t.join();
  wait_error_reporters();
  EXPECT_EQ(ingest_.bodies().size(), 4u);
  EXPECT_EQ(read_json_file(count_file(), nullptr)["count"], 4);
}

TEST_F(ErrorReportTest, DailyCountFile) {
  struct Case {
    std::string stored;
    bool sent;
    std::string after;
  };
  const std::string day = today();
  const Case cases[] = {
      {fmt::format(R"({{"count":20,"day":"{}"}})", day), false,
       fmt::format(R"({{"count":20,"day":"{}"}})", day)},
      {R"({"count":5,"day":"2000-01-01"})", true, fmt::format(R"({{"count":1,"day":"{}"}})", day)},
      {fmt::format(R"({{"count":7,"day":"{}"}})", day), true,
       fmt::format(R"({{"count":8,"day":"{}"}})", day)},
      {fmt::format(R"({{"count":-3,"day":"{}"}})", day), true,
       fmt::format(R"({{"count":1,"day":"{}"}})", day)},
      {"not json", true, fmt::format(R"({{"count":1,"day":"{}"}})", day)},
  };
  char tag = 'a';  // digits would be masked into one fingerprint
  for (const auto& c : cases) {
    ASSERT_TRUE(write_file_atomic(count_file(), c.stored));
    EXPECT_EQ(report_for(request("js", fmt::format("daily case {}", tag++))).has_value(), c.sent)
        << c.stored;
    EXPECT_EQ(read_file(count_file()), c.after) << c.stored;
  }
}

TEST_F(ErrorReportTest, SendOutcomes) {
  ingest_.answer(204);
  EXPECT_TRUE(send_error_report("{}"));
  ingest_.answer(500, std::string(300, 'e'));
  auto failed = send_error_report("{}");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "HTTP 500: " + std::string(200, 'e'));

  for (const char* base : {"", "http://example.com", "ftp://127.0.0.1:1"}) {
    ASSERT_TRUE(write_json_file(folder_ / "settings.json", {{"endpoints", {{"ingest", base}}}}));
    EXPECT_FALSE(send_error_report("{}")) << base;
  }
  EXPECT_EQ(ingest_.bodies().size(), 2u);
}

TEST_F(ErrorReportTest, PendingFileStaysUntilAnUploadSucceeds) {
  ingest_.answer(500);
  auto r = request("panic", "kept for later");
  r.keep_pending = true;
  build_error_report(std::move(r));
  wait_error_reporters();
  ASSERT_EQ(ingest_.bodies().size(), 1u);
  EXPECT_EQ(read_file(pending_file()), ingest_.bodies()[0]);

  ingest_.answer(200);
  auto again = request("panic", "sent at once");
  again.keep_pending = true;
  build_error_report(std::move(again));
  wait_error_reporters();
  EXPECT_EQ(ingest_.bodies().size(), 2u);
  EXPECT_FALSE(fs::exists(pending_file()));
}

TEST_F(ErrorReportTest, PendingReportAtStartIsSentOnceOrDropped) {
  struct Case {
    std::string content;
    bool reports_on;
    bool sent;
  };
  const std::string report = R"({"kind":"panic","message":"from last run"})";
  const Case cases[] = {
      {report, true, true},
      {"not json", true, false},
      {report, false, false},
  };
  for (const auto& c : cases) {
    write_settings({{"errorReports", c.reports_on}});
    ASSERT_TRUE(write_file_atomic(pending_file(), c.content));
    const size_t before = ingest_.bodies().size();
    pending_error_report(folder_);
    wait_error_reporters();
    EXPECT_FALSE(fs::exists(pending_file())) << c.content;
    const auto bodies = ingest_.bodies();
    ASSERT_EQ(bodies.size(), before + (c.sent ? 1 : 0)) << c.content;
    if (c.sent) {
      EXPECT_EQ(bodies.back(), c.content);
    }
  }
  EXPECT_TRUE(reporter_context().os.starts_with("linux"));
  pending_error_report(folder_);  // no file: nothing to send
  wait_error_reporters();
  EXPECT_EQ(ingest_.bodies().size(), 1u);
}

TEST(OsTextTest, FromOsRelease) {
  struct Case {
    std::optional<std::string_view> release;
    std::string expected;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "linux 12"},
      {"VERSION_ID=24.04\nID=ubuntu\n", "linux 24.04"},
      {"VERSION_ID=\"rolling\"\n", "linux"},
      {"ID=arch\n", "linux"},
      {std::nullopt, "linux"},
  };
  for (const auto& c : cases) EXPECT_EQ(os_text_from_release(c.release), c.expected);
}

TEST_F(ErrorReportTest, PanicInATaskIsReportedAfterThePreviousHook) {
  std::atomic<int> previous_calls{0};
  install_panic_reporter([&](const std::string&, const std::string&, const std::string&) {
    ++previous_calls;
  });
  spawn("boom", []() -> Task<void> {
    throw Panic("disk on fire");
    co_return;
  }());
  ASSERT_TRUE(ingest_.wait_for(1));
  wait_error_reporters();

  const Json report = Json::parse(ingest_.bodies()[0]);
  EXPECT_EQ(report["kind"], "panic");
  EXPECT_EQ(report["message"], "disk on fire");
  EXPECT_EQ(report["context"]["where"], "runtime-worker");
  const std::string stack = report["stack"];
  EXPECT_TRUE(stack.starts_with("at ")) << stack;
  EXPECT_NE(stack.find("error_report_test.cpp:"), std::string::npos) << stack;
  EXPECT_EQ(previous_calls.load(), 1);
  EXPECT_FALSE(fs::exists(pending_file()));

  spawn("odd", []() -> Task<void> {
    throw 42;
    co_return;
  }());
  ASSERT_TRUE(ingest_.wait_for(2));
  EXPECT_EQ(Json::parse(ingest_.bodies()[1])["message"], "panic");
}

TEST_F(ErrorReportTest, PanicWhereNamesTheThreadAndSkipsTheReporter) {
  install_panic_reporter([](const std::string&, const std::string&, const std::string&) {});
  spawn_named_thread("errreport", [] { throw std::runtime_error("upload broke"); }).join();
  wait_error_reporters();
  EXPECT_TRUE(ingest_.bodies().empty());
  EXPECT_FALSE(fs::exists(count_file()));

  std::thread([] { report_exception(std::make_exception_ptr(std::runtime_error("on worker"))); })
      .join();
  report_exception(std::make_exception_ptr(std::runtime_error("on main")));
  wait_error_reporters();
  const auto bodies = ingest_.bodies();
  ASSERT_EQ(bodies.size(), 2u);
  // The two reports are sent side by side, so they may arrive in either order.
  std::vector<std::string> wheres;
  for (const std::string& body : bodies) wheres.push_back(Json::parse(body)["context"]["where"]);
  std::sort(wheres.begin(), wheres.end());
  EXPECT_EQ(wheres, (std::vector<std::string>{"main", "unnamed"}));

  set_reporter_context({});
  report_exception(std::make_exception_ptr(std::runtime_error("before setup")));
  wait_error_reporters();
  EXPECT_EQ(ingest_.bodies().size(), 2u);
}

TEST_F(ErrorReportTest, SourceErrorsCarryLabelAndPage) {
  record_source_error("js", "TypeError: x is undefined", "at f (app.js:1:2)\nnoise", "strip");
  wait_error_reporters();
  const auto bodies = ingest_.bodies();
  ASSERT_EQ(bodies.size(), 1u);
  const Json report = Json::parse(bodies[0]);
  EXPECT_EQ(report["kind"], "js");
  EXPECT_EQ(report["context"]["where"], "strip");
  EXPECT_EQ(report["stack"], "at f (app.js:1:2)");
}

}  // namespace
}  // namespace bv
