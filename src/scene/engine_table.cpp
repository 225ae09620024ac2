/*
 * Resolves the engine's C entry points from a shared library at run time and keeps the result as
 * one process-wide table. A request returns the stored table if there is one; otherwise it works
 * out the library path, opens the file, fills the slots and stores a copy. One mutex covers the
 * store, so loading and replacing the table cannot overlap.
 */
#include "scene/engine_table.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

namespace bv::scene {
namespace {

std::mutex table_mu;
std::optional<EngineTable> current;

// Writes the slot only when the symbol is found; on failure it fills in the error instead.
template <class F>
bool find(void* lib, const char* name, F& slot, std::string& error) {
  void* symbol = dlsym(lib, name);
  if (symbol == nullptr) {
    const char* text = dlerror();
    error = text ? text : std::string("missing ") + name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

std::filesystem::path engine_library_path() {
  // If the link cannot be read, the bare file name remains, and dlopen then uses its own search
  // path for a name without a slash.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::path() : exe.parent_path()) / "libzephrane.so";
}

std::expected<EngineTable, std::string> load_engine_library(const std::filesystem::path& file) {
  void* lib = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* text = dlerror();
    return std::unexpected(text ? std::string(text) : "cannot load " + file.string());
  }
  EngineTable t;
  std::string error;
  // The && chain stops at the first missing symbol, so the error names that one.
  const bool all = find(lib, "zephrane_create", t.create, error) &&
                   find(lib, "zephrane_set_world", t.set_world, error) &&
                   find(lib, "zephrane_load_sprites", t.load_sprites, error) &&
                   find(lib, "zephrane_set_stage_geometry", t.set_stage_geometry, error) &&
                   find(lib, "zephrane_set_perches", t.set_perches, error) &&
                   find(lib, "zephrane_play_intent", t.play_intent, error) &&
                   find(lib, "zephrane_set_visible", t.set_visible, error) &&
                   find(lib, "zephrane_stats", t.stats, error) &&
                   find(lib, "zephrane_destroy", t.destroy, error);
  if (!all) {
    dlclose(lib);
    return std::unexpected(error);
  }
  return t;  // the library stays loaded for the life of the process
}

std::expected<EngineTable, std::string> engine_table() {
  std::lock_guard lock(table_mu);
  if (current) return *current;
  auto loaded = load_engine_library(engine_library_path());
  if (!loaded) return std::unexpected(loaded.error());
  current = *loaded;
  return *current;
}

void set_engine_table(std::optional<EngineTable> table) {
  std::lock_guard lock(table_mu);
  current = table;
}

}  // namespace bv::scene
