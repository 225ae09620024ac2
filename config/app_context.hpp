// The application context: the one value start-up builds (on its own thread) and
// hands to the shell before the application exists. It owns the configuration, the
// asset table, the default window icon, the package information and the permissions.
#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/permission_table.hpp"

namespace bv {

struct AppContext {
  AppConfig config;
  std::shared_ptr<const AssetTable> assets;
  std::span<const std::uint8_t> default_window_icon;  // 32 x 32 RGBA, static data
  // No application icon and no tray icon: the status item draws its own picture.
  PackageInfo package;
  std::shared_ptr<const PermissionTable> permissions;
};

// Fails when the version is not a semantic version or the permissions do not resolve.
std::expected<AppContext, std::string> build_app_context(AssetTable assets);
std::expected<AppContext, std::string> make_app_context(AppConfig config, AssetTable assets);

}  // namespace bv
