// The application's built-in configuration: identity, page security, build and
// packaging settings, plug-in settings and package information. Nothing here is read
// at run time; a change means a new build.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "config/semver.hpp"
#include "core/json.hpp"

namespace bv {

struct AppIdentity {
  std::string product_name;
  std::string main_binary_name;
  std::string version;     // parsed as a semantic version when the context is built
  std::string identifier;  // reverse-domain bundle identifier
};

// Windows and the tray item are made in code; the configuration declares none.
struct SecuritySettings {
  std::string csp;                   // one policy for every page
  bool complete_csp = true;          // the shell adds the inline-script hashes
  bool page_file_access = false;     // pages cannot read local files
  bool frozen_prototypes = false;    // the pages' built-in prototypes stay unlocked
  bool isolation = false;            // no layer between the pages and the commands
  bool private_desktop_apis = true;  // transparent, background-less web views
  bool global_script_object = false; // the pages carry their own command client
};

struct BuildSettings {
  std::string frontend_dir;  // relative to this folder; the asset table is made from it
};

struct DiskImageLayout {
  int width = 660;
  int height = 400;
  int app_x = 180, app_y = 170;
  int applications_x = 480, applications_y = 170;
};

struct PackagingSettings {
  std::vector<std::string> icons;
  std::string macos_minimum_system;
  bool hardened_runtime = true;
  DiskImageLayout disk_image;
  std::string ios_minimum_system;
  int android_min_sdk = 24;
  std::string rpm_release;
  int rpm_epoch = 0;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string code_package;
};

struct AppConfig {
  AppIdentity identity;
  SecuritySettings security;
  BuildSettings build;
  PackagingSettings packaging;
  Json plugins;  // plug-in name -> its settings object
};

inline constexpr std::string_view kMakerHost = "brimvane.app";
inline constexpr std::string_view kUpdateEndpoint =
    "https://brimvane.app/brimvane-zorovoz/update.json";
// The public half of the update signing key: a minisign public-key file, base64.
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMjA1MzU2MTA3MzYzQzZCRQpSV1MreG1OekVGWlRJ"
    "SVk4a2I2aTArK1F5aFgvQ0tYaktGMDcvN3BtSXlWM0ZWMWRQbVFqYldXYgo=";
inline constexpr std::string_view kCodePackageName = "taldrovik";

AppConfig builtin_config();

}  // namespace bv
