// The JetBrains AI quota reader on options files under a temporary configuration folder.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "core/detect.hpp"
#include "core/files.hpp"
#include "providers/jetbrains.hpp"
#include "tests/support/temp_dir.hpp"

namespace bv {
namespace {

namespace fs = std::filesystem;

// An options file as the IDEs write it, the JSON values with their quotes as entities.
std::string options_file(const std::string& quota_info, const std::string& next_refill) {
  auto escape = [](const std::string& json) {
    std::string out;
    for (char c : json) out += c == '"' ? std::string("&quot;") : std::string(1, c);
    return out;
  };
  std::string text = "<application>\n  <component name=\"AIAssistantQuotaManager2\">\n";
  if (!quota_info.empty()) text += "    <option name=\"quotaInfo\" value=\"" + escape(quota_info) + "\" />\n";
  if (!next_refill.empty()) text += "    <option name=\"nextRefill\" value=\"" + escape(next_refill) + "\" />\n";
  return text + "  </component>\n</application>\n";
}

class JetbrainsQuota : public ::testing::Test {
 protected:
  fs::path write(const std::string& ide, const std::string& text) {
    const fs::path dir = config_.path() / "JetBrains" / ide / "options";
    fs::create_directories(dir);
    const fs::path file = dir / "AIAssistantQuotaManager2.xml";
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::expected<Json, std::string> read() { return read_jetbrains_quota(jetbrains_quota_file_in(config_.path())); }

  bv::testing::TempDir config_{"bv-jetbrains"};
};

TEST_F(JetbrainsQuota, ARealisticFileGivesTheFixtureReading) {
  const fs::path file = write(
      "IntelliJIdea2025.3",
      options_file(R"({"type":"Available","until":"2026-02-15T00:00:00Z","current":"9000000",)"
                   R"("maximum":"9000000","tariffQuota":{"current":"1250000","maximum":"10000000",)"
                   R"("available":"8750000"},"topUpQuota":{"available":425000}})",
                   R"({"type":"Known","next":"2026-02-01T00:00:00Z","tariff":{"duration":"P30D"},)"
                   R"("duration":"PT1H"})"));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::milliseconds>(
                                std::chrono::milliseconds(1768472400000))));
  auto got = read();
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, read_json_file(fs::path(BV_REFRESH_FIXTURES) / "readings" / "jetbrains.json", nullptr));
}

TEST_F(JetbrainsQuota, AmountsRefillsAndDurations) {
  const struct {
    const char* quota_info;
    const char* next_refill;
    const char* want;  // members of the reading that matter here
  } cases[] = {
      {R"({"current":"2500000","maximum":"10000000"})", "",
       R"({"used":25,"limit":100,"left":75,"topup_left":null,"resets_at":null,"mins":null,"type":null})"},
      {R"({"type":7,"current":"x","maximum":200000,"available":"50000.5"})",
       R"({"type":"Known","next":"2026-02-01T00:00:00Z","duration":"PT720H"})",
       R"({"type":"7","used":null,"limit":2,"left":0.500005,"mins":43200,"resets_at":1769904000000})"},
      {R"({"maximum":100000,"until":"2026-03-01T00:00:00Z"})", R"({"type":"Unknown","next":"2026-02-01T00:00:00Z","duration":"PT1H30M"})",
       R"({"used":null,"left":null,"resets_at":1772323200000,"mins":90})"},
      {R"({"maximum":100000})", R"({"duration":"P1DT0.5M"})", R"({"mins":1440.5})"},
      {R"({"maximum":100000})", R"({"duration":"PT"})", R"({"mins":null})"},
      {R"({"maximum":100000})", "not json", R"({"mins":null,"resets_at":null})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quota_info + std::string(" ") + c.next_refill);
    write("PyCharm2025.2", options_file(c.quota_info, c.next_refill));
    auto got = read();
    ASSERT_TRUE(got) << got.error();
    const Json want = Json::parse(c.want);
    for (const auto& [key, value] : want.items()) EXPECT_EQ((*got)[key], value) << key;
  }
}

TEST_F(JetbrainsQuota, EntitiesAreDecodedAndTheFirstMatchingOptionWins) {
  const std::string text =
      "<component name=\"Other\"><option name=\"quotaInfo\" value=\"x\"/></component>"
      "<component name=\"AIAssistantQuotaManager2\">"
      "<option value=\"&#x7B;&#34;a&#34;:&quot;&lt;&amp;&gt;&apos;&#xD800;&quot;}\" name=\"quotaInfo\"/>"
      "<option name=\"quotaInfo\" value=\"second\"/></component>";
  EXPECT_EQ(jetbrains_option(text, "quotaInfo"), "{\"a\":\"<&>'&#xD800;\"}");
  EXPECT_EQ(jetbrains_option(text, "nextRefill"), std::nullopt);
  EXPECT_EQ(jetbrains_option("<component name=\"AIAssistantQuotaManager2\"><option name=\"x\"/>", "x"),
            std::nullopt);  // no closing tag: no component
}

TEST_F(JetbrainsQuota, FailuresHaveTheirTexts) {
  EXPECT_EQ(read().error(), "JetBrains AI is not installed");
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {options_file("", R"({"type":"Known"})"), "jetbrains: unexpected answer, fields none"},
      {options_file("[1", ""), "jetbrains: unexpected answer, fields none"},
      {options_file(R"({"current":1,"maximum":0,"tariffQuota":5})", ""),
       "jetbrains: unexpected answer, fields current,maximum,tariffQuota"},
      {options_file(R"({"maximum":"-3"})", ""), "jetbrains: unexpected answer, fields maximum"},
      {"<component name=\"AIAssistantQuotaManager2\">\xff\xfe</component>", "jetbrains: could not read the quota file"},
      {std::string(524289, ' '), "jetbrains: unexpected answer, file too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    write("GoLand2025.1", c.text);
    auto got = read();
    ASSERT_FALSE(got) << got->dump();
    EXPECT_EQ(got.error(), c.error);
  }
  // Exactly the limit is still read.
  std::string at_limit = options_file(R"({"maximum":100000})", "");
  at_limit += std::string(524288 - at_limit.size(), ' ');
  write("GoLand2025.1", at_limit);
  EXPECT_TRUE(read());
}

}  // namespace
}  // namespace bv
