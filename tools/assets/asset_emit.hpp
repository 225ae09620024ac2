// Writes a packed table as C++: the streams as one binary file the assembler includes,
// and a source file with the sorted index, the hashes and the table constant.
#pragma once
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/assets/asset_pack.hpp"

namespace bv::assets {

struct EmitRequest {
  std::string symbol;                     // e.g. "bv::kEmbeddedAssets"
  std::vector<std::string> global_hashes; // of the shell's inline scripts
  std::vector<std::string> pages;         // page paths; none of them holds an inline script
  std::filesystem::path out_cpp;
  std::filesystem::path out_bin;
};

std::expected<void, std::string> emit_table(const Pack& pack, const EmitRequest& request);

}  // namespace bv::assets
