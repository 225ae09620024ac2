// The pages of the desktop-shell tests: one HTML page and its script, served with the
// front end's bridge and a fixed policy. Needs BV_FRONTEND_DIR.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/files.hpp"
#include "shell/asset_source.hpp"

namespace bv::testing {

// A missing file reads as empty, as a test page would show it.
inline std::string read_text(const std::filesystem::path& path) { return bv::read_file(path).value_or(""); }

class TestPage final : public bv::AssetSource {
 public:
  // `script_path` is where the page loads its script from, e.g. "/smoke.js".
  TestPage(std::string page, std::string script_path, std::string script)
      : page_(std::move(page)), script_path_(std::move(script_path)), script_(std::move(script)) {}

  std::optional<bv::Asset> lookup(std::string_view path) const override {
    if (path == "/index.html") return bv::Asset{page_, "text/html"};
    if (path == script_path_) return bv::Asset{script_, "text/javascript"};
    if (path == "/bridge.js") return bv::Asset{read_text(BV_FRONTEND_DIR "/bridge.js"), "text/javascript"};
    return std::nullopt;
  }
  std::string csp(std::string_view) const override {
    return "default-src 'self'; connect-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:";
  }

 private:
  std::string page_, script_path_, script_;
};

}  // namespace bv::testing
