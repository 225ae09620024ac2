// Builds the context from the built-in configuration; the version text is parsed
// here, so a bad one stops start-up instead of reaching the updater.
#include "config/app_context.hpp"

#include "config/window_icon.hpp"

namespace bv {

std::expected<AppContext, std::string> build_app_context(AssetTable assets) {
  return make_app_context(builtin_config(), assets);
}

std::expected<AppContext, std::string> make_app_context(AppConfig config, AssetTable assets) {
  auto version = parse_semver(config.identity.version);
  if (!version) return std::unexpected("application version: " + version.error());
  auto permissions = PermissionTable::build();
  if (!permissions) return std::unexpected("permissions: " + permissions.error());

  AppContext ctx;
  ctx.package = PackageInfo{config.identity.product_name, std::move(*version), "", "",
                            std::string(kCodePackageName)};
  ctx.config = std::move(config);
  ctx.assets = std::make_shared<const AssetTable>(assets);
  ctx.default_window_icon = default_window_icon();
  ctx.permissions = std::make_shared<const PermissionTable>(std::move(*permissions));
  return ctx;
}

}  // namespace bv
