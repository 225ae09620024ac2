// The read of the key-based sources against one scripted loopback server: regions tried
// in order, the remembered region, the ranking of errors, and keys kept to their hosts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/files.hpp"
#include "core/keyed.hpp"
#include "providers/keyed_install.hpp"
#include "providers/keyed_read.hpp"
#include "tests/providers/keyed_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

using namespace std::chrono_literals;
using bv::testing::Reply;
using bv::testing::ScriptedServer;
namespace fs = std::filesystem;

constexpr std::int64_t kNow = 1768473000000;
constexpr const char* kKimiOk = R"({"code":0,"data":{"available_balance":12.5}})";
constexpr const char* kRemainsOk = R"({"model_remains":[]})";

// A data folder whose settings point every keyed target at its own loopback host.
class KeyedRead : public ::testing::Test {
 protected:
  void SetUp() override {
    install_keyed_readers();
    Json endpoints = Json::object();
    for (const KeyedSource& source : keyed_sources())
      for (const KeyedEndpoint& target : source.targets)
        endpoints[std::string(target.endpoint)] = server_.base(host_of(target));
    std::ofstream(data_ / "settings.json") << Json{{"endpoints", endpoints}}.dump();
  }
  // "kimi" for the first region, "cn.kimi" for the second.
  static std::string host_of(const KeyedEndpoint& target) {
    std::string name(target.endpoint);
    if (auto dash = name.find('-'); dash != std::string::npos)
      name = name.substr(dash + 1) + "." + name.substr(0, dash);
    return name;
  }

  std::expected<Json, std::string> read(std::string_view id, std::string key = "sk-test",
                                        std::chrono::milliseconds timeout = kKeyedTimeout) {
    return block_on(read_keyed_source(*keyed_source_by_id(id), std::move(key), data_, kNow, timeout));
  }
  std::string key_hosts() { return read_file(data_ / "key-hosts.json").value_or("(none)"); }

  ScriptedServer server_;
  bv::testing::TempDir temp_{"bv-keyed-read"};
  const fs::path& data_ = temp_.path();
};

TEST_F(KeyedRead, TheSecondRegionAnswersAndIsRemembered) {
  server_.on("kimi", "/v1/users/me/balance", Reply{401, R"({"error":{"type":"auth"}})"});
  server_.on("cn.kimi", "/v1/users/me/balance", Reply{200, kKimiOk});
  auto got = read("kimi");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ((*got)["currency"], "CNY");
  EXPECT_EQ(key_hosts(), R"({"kimi":"cn"})");

  // Pinned now: only the China host is asked, and the file is not written again.
  server_.forget();
  fs::remove(data_ / "key-hosts.json");
  update_key_hosts(data_, "kimi", "cn");
  const auto before = fs::last_write_time(data_ / "key-hosts.json");
  ASSERT_TRUE(read("kimi"));
  ASSERT_EQ(server_.seen().size(), 1u);
  EXPECT_EQ(server_.seen()[0].host, "cn.kimi");
  EXPECT_EQ(fs::last_write_time(data_ / "key-hosts.json"), before);
}

TEST_F(KeyedRead, MinimaxCodeForABadKeyMovesOnToChina) {
  server_.on("minimax", "/v1/token_plan/remains", Reply{200, R"({"base_resp":{"status_code":1004}})"});
  server_.on("cn.minimax", "/v1/token_plan/remains", Reply{200, kRemainsOk});
  ASSERT_TRUE(read("minimax"));
  EXPECT_EQ(key_hosts(), R"({"minimax":"cn"})");
}

TEST_F(KeyedRead, ErrorsAreRankedOverTheRegions) {
  const struct {
    Reply intl, cn;
    const char* error;
    int requests;
  } cases[] = {
      // An unreachable first host beats a later rejection.
      {Reply{200, "{}", 0ms, true}, Reply{401}, "Kimi: request failed", 2},
      {Reply{200, "{}", 600ms}, Reply{403}, "Kimi: timed out", 2},
      {Reply{401}, Reply{401}, "Kimi key not accepted", 2},
      {Reply{500, R"({"error":{"code":"busy"}})"}, Reply{502}, "Kimi: HTTP 500 busy", 2},
      {Reply{200, R"({"code":0,"data":{}})"}, Reply{200, kKimiOk},
       "Kimi: unexpected answer, fields code,data / data: ", 1},
      // A redirect is an answer and is not followed to its host.
      {Reply{302, "", 0ms, false, {{"Location", "http://evil.localhost/"}}}, Reply{401},
       "Kimi: HTTP 302", 2},
  };
  for (const auto& c : cases) {
    server_.forget();
    server_.on("kimi", "/v1/users/me/balance", c.intl);
    server_.on("cn.kimi", "/v1/users/me/balance", c.cn);
    auto got = read("kimi", "sk-test", 300ms);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error(), c.error);
    EXPECT_EQ(server_.seen().size(), static_cast<std::size_t>(c.requests)) << c.error;
    for (const auto& seen : server_.seen()) EXPECT_NE(seen.host, "evil");
  }
  EXPECT_EQ(key_hosts(), "(none)");
}

TEST_F(KeyedRead, OneRegionSourcesNeverWriteKeyHostsAndSendTheirQuery) {
  server_.on("anthropic", "/v1/organizations/cost_report",
             Reply{200, R"({"data":[{"starting_at":"2026-01-01T00:00:00Z","results":[]}]})"});
  auto got = read("anthropic", "sk-ant-admin01-abc");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(key_hosts(), "(none)");
  ASSERT_EQ(server_.seen().size(), 1u);
  const auto seen = server_.seen()[0];
  EXPECT_EQ(seen.query, "starting_at=2026-01-01T00:00:00Z&bucket_width=1d&limit=31");
  EXPECT_EQ(seen.header("x-api-key"), "sk-ant-admin01-abc");
  EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(seen.header("Authorization"), "");
}

}  // namespace
}  // namespace bv
