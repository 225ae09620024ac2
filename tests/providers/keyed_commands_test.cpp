// The key commands as a page calls them, on the in-memory shell with the session's
// keyring: state by id or alias, removal with what hangs on it, and the Manus forms.
#include <gtest/gtest.h>

#include <fstream>

#include "app/dispatch.hpp"
#include "core/detect.hpp"
#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keyed.hpp"
#include "core/keystore.hpp"
#include "providers/github_app.hpp"
#include "providers/keyed_install.hpp"
#include "refresh/result_table.hpp"
#include "shell/memory/memory_shell.hpp"
#include "tests/providers/keyed_server.hpp"

namespace bv {
namespace {

using bv::testing::Reply;
using bv::testing::ScriptedServer;

class KeyCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    install_keyed_readers();
    reset_key_cache_for_tests();
    shell_.set_dispatcher(&dispatch_command);
    std::filesystem::create_directories(data());
    std::ofstream(data() / "settings.json")
        << Json{{"endpoints", {{"manus", server_.base("manus")}, {"kimi", server_.base("kimi")},
                               {"kimi-cn", server_.base("cn.kimi")}}}}
               .dump();
  }
  void TearDown() override {
    for (const KeyItem& item : kKeyItems) (void)keystore_delete(item);
    reset_key_cache_for_tests();
  }
  std::filesystem::path data() const { return shell_.app().paths().app_data_dir(); }
  PageAnswer call(const char* command, Json args = Json::object()) {
    return shell_.call("popover", command, std::move(args));
  }
  static void give_slot_a_reading(std::size_t row) {
    auto slot = lock_source_slot(row);
    slot->reading = Json{{"x", 1}};
    slot->failures = 3;
  }

  ScriptedServer server_;
  MemoryShell shell_;
};

TEST_F(KeyCommands, StateByIdOrAliasAndTheRefusals) {
  ASSERT_TRUE(keystore_write(kManusKeyItem, "manus-secret-9876"));
  const Json manus = Json::parse(R"({"set":true,"masked":"••••9876"})");
  EXPECT_EQ(call("provider_key_state", {{"id", "m"}}).value, manus);
  EXPECT_EQ(call("manus_key_state").value, manus);
  EXPECT_EQ(call("provider_key_state", {{"id", "kimi"}}).value,
            Json::parse(R"({"set":false,"masked":null})"));
  EXPECT_EQ(call("provider_key_state", {{"id", "grok"}}).error(), "this source has no key");
  EXPECT_EQ(call("provider_key_state", {{"id", "Kimi"}}).error(), "unknown source");
  EXPECT_EQ(call("provider_key_remove", {{"id", "copilot"}}).error(), "this source has no key");
}

TEST_F(KeyCommands, RemovalEmptiesTheSlotAndForgetsOnlyAKeyedRegion) {
  update_key_hosts(data(), "kimi", "cn");
  give_slot_a_reading(kKimi);
  ASSERT_TRUE(keystore_write(kKeyItems[3], "sk-kimi-stored"));
  PageAnswer removed = call("provider_key_remove", {{"id", "kimi"}});
  ASSERT_TRUE(removed.ok) << removed.error();
  EXPECT_TRUE(removed.value.is_null());
  EXPECT_EQ(keystore_read_cached(kKeyItems[3]), std::nullopt);
  EXPECT_EQ(read_file(data() / "key-hosts.json"), "{}");
  EXPECT_FALSE(copy_source_slot(kKimi).reading);
  EXPECT_EQ(copy_source_slot(kKimi).failures, 0u);

  // A Manus key that was never stored: still a success, and key-hosts.json is untouched.
  update_key_hosts(data(), "minimax", "cn");
  give_slot_a_reading(kManus);
  EXPECT_TRUE(call("manus_key_remove").ok);
  EXPECT_EQ(read_file(data() / "key-hosts.json"), R"({"minimax":"cn"})");
  EXPECT_FALSE(copy_source_slot(kManus).reading);
}

TEST_F(KeyCommands, AFailedRemovalChangesNothing) {
  auto memory = std::make_shared<MemoryKeystore>();
  auto real = set_current_keystore(memory);
  reset_key_cache_for_tests();
  update_key_hosts(data(), "kimi", "cn");
  give_slot_a_reading(kKimi);
  memory->fail_with("locked");
  EXPECT_EQ(call("provider_key_remove", {{"id", "kimi"}}).error(), "Kimi key store unavailable");
  EXPECT_EQ(read_file(data() / "key-hosts.json"), R"({"kimi":"cn"})");
  EXPECT_TRUE(copy_source_slot(kKimi).reading);
  set_current_keystore(real);
  reset_key_cache_for_tests();
}

TEST_F(KeyCommands, SavesAnswerTheMaskedKey) {
  server_.on("manus", "/v2/usage.availableCredits", Reply{200, R"({"data":{"totalCredits":5}})"});
  const PageAnswer by_id = call("provider_key_save", {{"id", "manus"}, {"key", " manus-key-4321 "}});
  const PageAnswer fixed = call("manus_key_save", {{"key", " manus-key-4321 "}});
  EXPECT_EQ(by_id.value, "••••4321");
  EXPECT_EQ(fixed.value, by_id.value);
  EXPECT_EQ(keystore_read_cached(kManusKeyItem), "manus-key-4321");
  EXPECT_EQ(call("manus_key_save", {{"key", "a b"}}).error(), "Manus key looks wrong");

  server_.on("kimi", "/v1/users/me/balance", Reply{401});
  server_.on("cn.kimi", "/v1/users/me/balance", Reply{200, R"({"code":0,"data":{"available_balance":1}})"});
  EXPECT_EQ(call("provider_key_save", {{"id", "kimi"}, {"key", "sk-kimi-5555"}}).value, "••••5555");
  EXPECT_EQ(read_file(data() / "key-hosts.json"), R"({"kimi":"cn"})");
}

// The test build has no GitHub client id: sign-in is offered nowhere and no token is touched.
TEST_F(KeyCommands, GithubCommandsWithoutAClientId) {
  if (github_client_id()) GTEST_SKIP() << "built with a GitHub client id";
  ASSERT_TRUE(keystore_write(kGithubTokenItem, R"({"access":"gho_kept"})"));
  EXPECT_EQ(call("github_device_state").value,
            Json::parse(R"({"available":false,"signedIn":false,"flow":{"state":"idle"}})"));
  EXPECT_EQ(call("github_device_start").error(), "GitHub sign-in is not available");
  const std::uint64_t generation = flow_generation();
  const PageAnswer cancelled = call("github_device_cancel");
  ASSERT_TRUE(cancelled.ok);
  EXPECT_TRUE(cancelled.value.is_null());
  EXPECT_EQ(flow_generation(), generation + 1);
  EXPECT_EQ(write_flow_json(flow_snapshot()), R"({"state":"idle"})");

  give_slot_a_reading(kCopilot);
  const PageAnswer signed_out = call("github_sign_out");
  ASSERT_TRUE(signed_out.ok) << signed_out.error();
  EXPECT_TRUE(signed_out.value.is_null());
  EXPECT_FALSE(copy_source_slot(kCopilot).reading);
  reset_key_cache_for_tests();
  EXPECT_EQ(keystore_read_cached(kGithubTokenItem), R"({"access":"gho_kept"})");
}

}  // namespace
}  // namespace bv
