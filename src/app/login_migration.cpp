// The migration table and its run.
#include "app/login_migration.hpp"

#include <system_error>

#include "core/error_clean.hpp"
#include "core/files.hpp"
#include "core/poll_log.hpp"
#include "windows/launch_agent.hpp"

namespace bv {
namespace {

struct MigrationRow {
  bool marker;
  OldAgent agent;
  MigrationStep step;
};

constexpr MigrationRow kMigrationTable[] = {
    {false, OldAgent::none, {true, false}},    {false, OldAgent::missing, {true, false}},
    {false, OldAgent::present, {true, true}},  {true, OldAgent::present, {true, true}},
    {true, OldAgent::none, {false, false}},    {true, OldAgent::missing, {false, false}},
};

bool path_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

MigrationStep migration_step(bool marker_exists, OldAgent agent) {
  for (const MigrationRow& row : kMigrationTable) {
    if (row.marker == marker_exists && row.agent == agent) return row.step;
  }
  return {};
}

void migrate_login_item(const AppHandle& app, const std::filesystem::path& data_dir) {
  // Without a data folder there is no marker: migrate, but write nothing elsewhere.
  const bool has_dir = !data_dir.empty();
  const std::filesystem::path marker = data_dir / kAutostartMarker;
  OldAgent agent = OldAgent::none;
  if (auto old = launch_agent_plist_path(app)) {
    agent = path_exists(*old) ? OldAgent::present : OldAgent::missing;
  }
  const MigrationStep step = migration_step(has_dir && path_exists(marker), agent);
  if (!step.migrate) return;
  if (auto done = migrate_launch_agent(app, true); !done) {
    record_source_error("autostart", done.error(), "");
    return;
  }
  if (has_dir) (void)write_file_atomic(marker, "1");
  if (step.log_line) append_poll_log(kMigrationLogLine);
}

}  // namespace bv
