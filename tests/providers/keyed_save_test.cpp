// The key check and save against the scripted loopback server and the real Secret
// Service: bad keys refused before any request, the accepting region recorded, and a
// failed save that changes nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/files.hpp"
#include "core/key_cache.hpp"
#include "core/keystore.hpp"
#include "core/poll_log.hpp"
#include "providers/copilot.hpp"
#include "providers/keyed_install.hpp"
#include "providers/keyed_save.hpp"
#include "tests/providers/keyed_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
using bv::testing::Reply;
using bv::testing::ScriptedServer;
namespace fs = std::filesystem;

constexpr const char* kKimiOk = R"({"code":0,"data":{"available_balance":12.5}})";

// Every keyed target and Manus on a host of its own; the keys land in the session's keyring.
class KeySave : public ::testing::Test {
 protected:
  void SetUp() override {
    install_keyed_readers();
    reset_key_cache_for_tests();
    Json endpoints = {{"manus", server_.base("manus")},
                      {"github", server_.base("github")},
                      {"github-api", server_.base("api.github")}};
    for (const KeyedSource& source : keyed_sources())
      for (const KeyedEndpoint& target : source.targets) {
        std::string name(target.endpoint);
        if (auto dash = name.find('-'); dash != std::string::npos)
          name = name.substr(dash + 1) + "." + name.substr(0, dash);
        endpoints[std::string(target.endpoint)] = server_.base(name);
      }
    std::ofstream(data_ / "settings.json") << Json{{"endpoints", endpoints}}.dump();
  }
  void TearDown() override {
    for (const KeyItem& item : kKeyItems) (void)keystore_delete(item);
    reset_key_cache_for_tests();
  }
  std::expected<std::string, std::string> save(std::string id, std::string key,
                                               std::chrono::milliseconds timeout = 2000ms) {
    return block_on(check_and_store_key(std::move(id), std::move(key), data_, timeout));
  }
  std::string key_hosts() { return read_file(data_ / "key-hosts.json").value_or("(none)"); }

  ScriptedServer server_;
  bv::testing::TempDir temp_{"bv-key-save"};
  const fs::path& data_ = temp_.path();
};

TEST_F(KeySave, BadKeysAreRefusedBeforeAnyRequest) {
  const struct {
    const char* id;
    std::string key;
    const char* error;
  } cases[] = {
      {"kimi", std::string(513, 'k'), "Kimi key looks wrong"},
      {"kimi", "sk-a\tb", "Kimi key looks wrong"},
      {"deepseek", "sk-a b", "DeepSeek key looks wrong"},
      {"deepseek", "   ", "DeepSeek key looks wrong"},
      {"m", "key\x01", "Manus key looks wrong"},
      {"openai", "sk-proj-123456789", "OpenAI key is not an admin key"},
      {"anthropic", "sk-ant-api03-xyz", "Anthropic key is not an admin key"},
      {"grok", "k", "this source has no key"},
      {"nobody", "k", "unknown source"},
  };
  for (const auto& c : cases) EXPECT_EQ(save(c.id, c.key).error(), c.error) << c.id;
  EXPECT_TRUE(server_.seen().empty());
  EXPECT_EQ(keystore_read_cached(kKeyItems[3]), std::nullopt);
  EXPECT_EQ(key_hosts(), "(none)");
}

TEST_F(KeySave, AKimiKeyOfChinaIsStoredWithItsRegion) {
  server_.on("kimi", "/v1/users/me/balance", Reply{401});
  server_.on("cn.kimi", "/v1/users/me/balance", Reply{200, kKimiOk});
  EXPECT_EQ(save("kimi", "  sk-kimi-123456789  "), "\u2022\u2022\u2022\u20226789");
  EXPECT_EQ(key_hosts(), R"({"kimi":"cn"})");
  // The stored key is the trimmed one, in the keyring itself and not only in the cache.
  reset_key_cache_for_tests();
  EXPECT_EQ(keystore_read_cached(kKeyItems[3]), "sk-kimi-123456789");
}

TEST_F(KeySave, ATimeOutBeatsARefusalAndNothingChanges) {
  ASSERT_TRUE(keystore_write(kKeyItems[4], "sk-old-minimax"));
  update_key_hosts(data_, "minimax", "intl");
  server_.on("minimax", "/v1/token_plan/remains", Reply{200, "{}", 1500ms});
  server_.on("cn.minimax", "/v1/token_plan/remains", Reply{401});
  EXPECT_EQ(save("minimax", "sk-new-minimax", 300ms).error(), "MiniMax: timed out");
  EXPECT_EQ(keystore_read_cached(kKeyItems[4]), "sk-old-minimax");
  EXPECT_EQ(key_hosts(), R"({"minimax":"intl"})");
}

TEST_F(KeySave, AnOddAnswerStillSavesAndOneRegionForgetsItsEntry) {
  update_key_hosts(data_, "openrouter", "cn");
  update_key_hosts(data_, "kimi", "intl");
  server_.on("openrouter", "/api/v1/key", Reply{200, R"({"data":{"label":"x"}})"});
  EXPECT_EQ(save("openrouter", "sk-or-1"), "\u2022\u2022\u2022\u2022");
  EXPECT_EQ(key_hosts(), R"({"kimi":"intl"})");
  EXPECT_EQ(keystore_read_cached(kKeyItems[1]), "sk-or-1");
}

TEST_F(KeySave, ManusAcceptsAnOddAnswerAndRelaysOtherFailures) {
  server_.on("manus", "/v2/usage.availableCredits", {Reply{403}, Reply{200, R"({"x":1})"}});
  EXPECT_EQ(save("manus", "manus-key-1234").error(), "Manus key not accepted");
  EXPECT_EQ(keystore_read_cached(kManusKeyItem), std::nullopt);
  EXPECT_EQ(save("m", "manus-key-1234"), "\u2022\u2022\u2022\u20221234");
  EXPECT_EQ(keystore_read_cached(kManusKeyItem), "manus-key-1234");
  EXPECT_EQ(key_hosts(), "(none)");
  EXPECT_EQ(server_.seen().back().header("x-manus-api-key"), "manus-key-1234");
}

TEST_F(KeySave, AKeyStoreThatFailsLeavesEverythingAsItWas) {
  server_.on("kimi", "/v1/users/me/balance", Reply{200, kKimiOk});
  auto memory = std::make_shared<MemoryKeystore>();
  auto real = set_current_keystore(memory);
  reset_key_cache_for_tests();
  ASSERT_TRUE(keystore_write(kKeyItems[3], "sk-old-kimi"));
  update_key_hosts(data_, "kimi", "cn");
  memory->fail_with("locked");
  EXPECT_EQ(save("kimi", "sk-new-kimi").error(), "Kimi key store unavailable");
  EXPECT_EQ(keystore_read_cached(kKeyItems[3]), "sk-old-kimi");
  EXPECT_EQ(key_hosts(), R"({"kimi":"cn"})");
  set_current_keystore(real);
}

// Each saved key travels only to its own provider's hosts, in its own header, never in a URL.
TEST_F(KeySave, EveryKeyReachesOnlyItsOwnHosts) {
  const Json month = R"({"data":[{"starting_at":"2026-01-01","start_time":1767225600,"results":[]}]})"_json;
  server_.on("openrouter", "/api/v1/key", Reply{200, R"({"data":{"usage":1}})"});
  server_.on("deepseek", "/user/balance", Reply{200, R"({"balance_infos":[]})"});
  server_.on("kimi", "/v1/users/me/balance", Reply{200, kKimiOk});
  server_.on("minimax", "/v1/token_plan/remains", Reply{200, R"({"model_remains":[]})"});
  server_.on("openai", "/v1/organization/costs", Reply{200, month.dump()});
  server_.on("anthropic", "/v1/organizations/cost_report", Reply{200, month.dump()});
  server_.on("manus", "/v2/usage.availableCredits", Reply{200, R"({"total_credits":1})"});
  const struct {
    const char* id;
    const char* key;
    const char* host;
    const char* header;
    const char* value;
  } keys[] = {
      {"openrouter", "trap-openrouter-1", "openrouter", "Authorization", "Bearer trap-openrouter-1"},
      {"deepseek", "trap-deepseek-1", "deepseek", "Authorization", "Bearer trap-deepseek-1"},
      {"kimi", "trap-kimi-1", "kimi", "Authorization", "Bearer trap-kimi-1"},
      {"minimax", "trap-minimax-1", "minimax", "Authorization", "Bearer trap-minimax-1"},
      {"openai", "sk-admin-trap-openai-1", "openai", "Authorization", "Bearer sk-admin-trap-openai-1"},
      {"anthropic", "sk-ant-admin-trap-1", "anthropic", "x-api-key", "sk-ant-admin-trap-1"},
      {"manus", "trap-manus-1", "manus", "x-manus-api-key", "trap-manus-1"},
      {"github", "gho_trap_github1", "api.github", "Authorization", "Bearer gho_trap_github1"},
  };
  for (const auto& k : keys) {
    if (std::string_view(k.id) == "github") continue;
    ASSERT_TRUE(save(k.id, k.key)) << k.id;
  }
  // The GitHub token as the sign-in stores it, sent by a Copilot read with the app token.
  server_.on("api.github", "/user", Reply{200, R"({"login":"octo"})"});
  server_.on("api.github", "/users/octo/settings/billing/ai_credit/usage", Reply{200, R"({"usageItems":[]})"});
  server_.on("api.github", "/users/octo/settings/billing/premium_request/usage",
             Reply{200, R"({"usageItems":[]})"});
  ASSERT_TRUE(save_github_tokens({"gho_trap_github1", "ghr_trap_github1", std::nullopt, std::nullopt}));
  EXPECT_EQ(block_on(read_copilot_usage(std::nullopt, "Iv1.test", data_)).error(),
            "copilot: no personal Copilot billing");
  for (const auto& seen : server_.seen()) {
    SCOPED_TRACE(seen.host + seen.path);
    EXPECT_EQ(seen.body.find("ghr_trap"), std::string::npos);  // no refresh was due
    for (const auto& k : keys) {
      const bool own = seen.host == k.host;
      EXPECT_EQ(seen.query.find(k.key), std::string::npos);
      EXPECT_EQ(seen.path.find(k.key), std::string::npos);
      for (const auto& [name, value] : seen.headers) {
        const bool carries = value.find(k.key) != std::string::npos;
        if (!carries) continue;
        EXPECT_TRUE(own) << k.id << " reached " << seen.host;
        EXPECT_EQ(name, k.header);
        EXPECT_EQ(value, k.value);
      }
    }
  }
  EXPECT_EQ(server_.seen().size(), 10u);
  // No trap key ends up in a file of the test's folders.
  for (const auto& entry : fs::recursive_directory_iterator(data_)) {
    const std::string text = read_file(entry.path()).value_or("");
    for (const auto& k : keys) EXPECT_EQ(text.find(k.key), std::string::npos) << entry.path();
  }
  // Nor in the poll log.
  const std::string log = read_file(poll_log_path()).value_or("");
  for (const auto& k : keys) EXPECT_EQ(log.find(k.key), std::string::npos) << poll_log_path();
}

TEST(KeyState, OrderedSetAndMaskedWithBlankAsNotSet) {
  auto memory = std::make_shared<MemoryKeystore>();
  auto real = set_current_keystore(memory);
  reset_key_cache_for_tests();
  EXPECT_EQ(key_state_json(kManusKeyItem), R"({"set":false,"masked":null})");
  ASSERT_TRUE(keystore_write(kKeyItems[1], "123456789"));
  EXPECT_EQ(key_state_json(kKeyItems[1]), R"({"set":true,"masked":"••••6789"})");
  ASSERT_TRUE(keystore_write(kKeyItems[2], "12345678"));
  EXPECT_EQ(key_state_json(kKeyItems[2]), R"({"set":true,"masked":"••••"})");
  ASSERT_TRUE(memory->write(app_service_name(kKeyItems[3].service), kKeyItems[3].account, "  "));
  EXPECT_EQ(key_state_json(kKeyItems[3]), R"({"set":false,"masked":null})");
  set_current_keystore(real);
  reset_key_cache_for_tests();
}

}  // namespace
}  // namespace bv
