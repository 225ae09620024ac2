// The values of the built-in configuration, in one place.
#include "config/app_config.hpp"

#include "config/content_policy.hpp"
#include "core/version.hpp"

namespace bv {

AppConfig builtin_config() {
  AppConfig c;
  c.identity = {std::string(kAppName), "BrimvaneZorovoz", "1.0.0", std::string(kAppIdentifier)};
  c.security.csp = std::string(kContentSecurityPolicy);
  c.build.frontend_dir = "../frontend";
  c.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"};
  c.packaging.macos_minimum_system = "10.13";
  c.packaging.ios_minimum_system = "15.0";
  c.packaging.rpm_release = "1";
  // Only the updater has settings; its one address is fixed and needs valid HTTPS.
  c.plugins = Json::object();
  c.plugins["updater"] = Json{{"endpoints", Json::array({kUpdateEndpoint})},
                              {"pubkey", kUpdatePublicKey}};
  return c;
}

}  // namespace bv
