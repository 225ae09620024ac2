// bv_asset_gen: builds the embedded asset table from a front-end folder.
//   bv_asset_gen --root DIR --symbol NS::NAME --out-cpp FILE --out-bin FILE
//                [--page /index.html]... [--inline-script FILE]... FILE...
// FILEs are relative to DIR; each inline script is hashed for every page's policy.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <sodium.h>

#include "core/files.hpp"
#include "tools/assets/asset_emit.hpp"
#include "tools/assets/asset_pack.hpp"

namespace {

// Returns the exit code, so that main can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "bv_asset_gen: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A repeated start returns 1, so only a negative result is a failure. This comes before any
  // script is hashed.
  if (sodium_init() < 0) return fail("libsodium did not start");
  std::string root;
  std::vector<std::string> files;
  std::vector<std::string> scripts;
  bv::assets::EmitRequest request;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument and moves i past it, so that the loop does not read the value again
    // as a file name. At the end of the list it returns false and leaves the output untouched.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--root") {
      if (!value(root)) return fail("--root needs a folder");
    } else if (arg == "--symbol") {
      if (!value(request.symbol)) return fail("--symbol needs a name");
    } else if (arg == "--out-cpp") {
      if (!value(v)) return fail("--out-cpp needs a file");
      request.out_cpp = v;
    } else if (arg == "--out-bin") {
      if (!value(v)) return fail("--out-bin needs a file");
      request.out_bin = v;
    } else if (arg == "--page") {
      // Pack entries begin with "/" as well, so a page can be compared with them directly further
      // down.
      if (!value(v) || !v.starts_with('/')) return fail("--page needs a path beginning with /");
      request.pages.push_back(v);
    } else if (arg == "--inline-script") {
      if (!value(v)) return fail("--inline-script needs a file");
      scripts.push_back(v);
    } else if (arg.starts_with("--")) {
      // Stops a mistyped option from being packed as a file.
      return fail("unknown option " + std::string(arg));
    } else {
      files.emplace_back(arg);
    }
  }
  if (root.empty() || request.symbol.empty() || request.out_cpp.empty() || request.out_bin.empty()) {
    return fail("--root, --symbol, --out-cpp and --out-bin are required");
  }
  for (const std::string& script : scripts) {
    // The script path is used as given, not joined to the root folder as the packed files are.
    auto text = bv::read_file(script);
    if (!text) return fail("cannot read inline script " + script);
    request.global_hashes.push_back(bv::assets::script_hash(*text));
  }
  auto pack = bv::assets::pack_files(root, files);
  if (!pack) return fail(pack.error());
  // Checked before anything is emitted, so a page that was not packed ends the run before
  // emit_table is called.
  for (const std::string& page : request.pages) {
    bool held = false;
    for (const auto& e : pack->entries) held = held || e.path == page;
    if (!held) return fail("page " + page + " is not among the files");
  }
  if (auto ok = bv::assets::emit_table(*pack, request); !ok) return fail(ok.error());
  return 0;
}
