// The front end's asset table, generated from frontend/ at build time; link
// bv::embedded_assets for its definition.
#pragma once
#include "config/asset_table.hpp"

namespace bv {
extern const AssetTable kEmbeddedAssets;
}  // namespace bv
