// Serves the pages and their files to the web views through the application's own
// URI scheme, from the asset source, with the page's content security policy.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "shell/asset_source.hpp"

namespace bv {

inline constexpr std::string_view kAssetScheme = "brimvane";
inline constexpr std::string_view kAssetOrigin = "brimvane://localhost";

// Registers the scheme on the context; the source is kept alive with the context.
void register_asset_scheme(WebKitWebContext* context, std::shared_ptr<const AssetSource> assets);

// The address of a page of the asset source, e.g. "index.html".
std::string asset_url(std::string_view page);

// Whether a web view's address belongs to the application's own pages.
bool is_asset_url(std::string_view url);

}  // namespace bv
