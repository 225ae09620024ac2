// A memory shell whose pages reach the real command table, a memory key store for the
// refresh runs, the process-wide marks reset around each case, and a loopback ingest
// that keeps every error report it receives.
#pragma once
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "app/dispatch.hpp"
#include "core/error_report.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "core/paths.hpp"
#include "core/report_sender.hpp"
#include "providers/read_state.hpp"
#include "refresh/cycle.hpp"
#include "refresh/dispatch.hpp"
#include "refresh/result_table.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/loopback_server.hpp"

namespace bv::test {

class Ingest {
 public:
  Ingest() {
    loopback_.server().Post(std::string(kIngestPath),
                            [this](const httplib::Request& req, httplib::Response& res) {
                              std::lock_guard lock(mu_);
                              if (auto body = parse_json(req.body)) reports_.push_back(*body);
                              res.status = 200;
                            });
    loopback_.start();
  }
  ~Ingest() { loopback_.stop(); }
  std::string base() const { return loopback_.base(); }
  // Every report so far, once the sending threads are done.
  std::vector<Json> reports() {
    wait_error_reporters();
    std::lock_guard lock(mu_);
    return reports_;
  }

 private:
  bv::testing::LoopbackServer loopback_;
  std::mutex mu_;
  std::vector<Json> reports_;
};

class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cycle_idle()) << "an earlier case left a run behind";
    shell_.set_dispatcher(&dispatch_command);
    previous_store_ = set_current_keystore(keystore_);
    reset_key_cache_for_tests();
    reset_cycle_for_tests();
    reset_result_table_for_tests();
    reset_read_state_for_tests();
    clear_readers_for_tests();
  }
  void TearDown() override {
    EXPECT_TRUE(bv::testing::eventually([] {
      for (std::size_t i = 0; i < kProviderCount; ++i)
        if (hand_over_slot(i).in_flight) return false;
      return !refresh_flight().running();
    })) << "a case left a read or a run behind";
    shell_.drain_main();
    wait_error_reporters();
    set_reporter_context({});
    clear_readers_for_tests();
    reset_cycle_for_tests();
    reset_result_table_for_tests();
    reset_read_state_for_tests();
    set_current_keystore(previous_store_);
    reset_key_cache_for_tests();
  }

  // While held, a requested refresh only marks "again", so the slots a command set stay
  // as it left them; the release drops that mark too.
  void hold_refresh() { ASSERT_TRUE(refresh_flight().enter()); }
  void release_refresh() {
    refresh_flight().begin_pass();
    refresh_flight().abandon();
  }
  bool cycle_idle() {
    return bv::testing::eventually([] { return !refresh_flight().running(); });
  }

  PageAnswer call(std::string_view command, Json args = Json::object(),
                  std::string_view window = "popover") {
    return shell_.call(window, command, std::move(args));
  }
  // Error reports go to `ingest` from here on; the ingest address is read from the
  // process's own settings file, the opt-in from the shell's.
  void report_to(const Ingest& ingest) {
    const std::filesystem::path process_data = app_data_dir();
    std::filesystem::create_directories(process_data);
    ASSERT_TRUE(write_json_file(process_data / "settings.json",
                                Json{{"endpoints", {{"ingest", ingest.base()}}}}));
    set_reporter_context({"1.2.3", "linux", "x86_64", "en", data_});
  }

  MemoryShell shell_;
  AppHandle app_ = shell_.app();
  std::filesystem::path data_ = app_.paths().app_data_dir();
  std::shared_ptr<MemoryKeystore> keystore_ = std::make_shared<MemoryKeystore>();
  std::shared_ptr<Keystore> previous_store_;
};

}  // namespace bv::test
