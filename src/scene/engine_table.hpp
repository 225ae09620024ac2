// The engine's nine C functions as a table: the loaded library's by default, a test's
// fake in its place. The library is opened on the main thread, which the engine's
// platform takes as its main thread.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace bv::scene {

using EngineCallback = void (*)(void* context, const char* json);

struct EngineTable {
  void* (*create)(void* window, const char* log_path, EngineCallback callback, void* context) = nullptr;
  std::int32_t (*set_world)(const char* json, char* out, std::intptr_t out_capacity) = nullptr;
  std::int32_t (*load_sprites)(void* handle, const char* roots, const char* cats) = nullptr;
  std::int32_t (*set_stage_geometry)(void* handle, double left, double top, double width,
                                     double scale) = nullptr;
  std::int32_t (*set_perches)(void* handle, const char* perches_json) = nullptr;
  std::int32_t (*play_intent)(void* handle, const char* cat, const char* intent) = nullptr;
  std::int32_t (*set_visible)(void* handle, std::int32_t visible) = nullptr;
  std::intptr_t (*stats)(void* handle, char* out, std::intptr_t out_capacity) = nullptr;
  void (*destroy)(void* handle) = nullptr;
};

// libzephrane.so in the running program's folder.
std::filesystem::path engine_library_path();
// Opens the library and looks up the nine functions; the loader's text on failure.
std::expected<EngineTable, std::string> load_engine_library(const std::filesystem::path& file);

// The table in use; the first call on the main thread opens the library (a failure is
// answered again on the next call, which tries again).
std::expected<EngineTable, std::string> engine_table();
// Tests put their fake here; none goes back to the library.
void set_engine_table(std::optional<EngineTable> table);

}  // namespace bv::scene
