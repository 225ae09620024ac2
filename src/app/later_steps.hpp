// The steps of start-up whose services come with later work: each is an empty function
// until that work plugs its service in (in wired_later_steps), and start-up skips an
// empty one. Tests hand in their own.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>

#include "core/async.hpp"
#include "shell/app.hpp"
#include "shell/geometry.hpp"
#include "shell/status_item.hpp"

namespace bv {

using AppTaskBody = std::function<Task<void>(AppHandle app)>;
using PositionPopoverStep = std::function<void(const AppHandle&, std::optional<PhysicalRect> anchor)>;

struct LaterSteps {
  // Makes the panel page's click on a notification show the panel.
  std::function<void(const AppHandle&)> install_notification_delegate;
  // Restores the status item's preferred place from the data folder.
  std::function<void(const std::filesystem::path& data_dir)> load_status_item_place;
  // Creates the panel window "popover"; logs its own failures.
  std::function<ShellResult(const AppHandle&)> create_panel_window;
  // Shows the panel, under the anchor or at its pinned place.
  PositionPopoverStep position_popover;
  // A click on the status item "main".
  std::function<void(const AppHandle&, const StatusClick&)> on_tray_icon_event;
  // Body of the auto-start scheduler task.
  AppTaskBody autostart_loop;
  // One refresh cycle, run by the heartbeat; it returns when the cycle has ended.
  AppTaskBody refresh_cycle;
};

// The notification step: stores, as the notifier's click action, a call of
// `position_popover` without an anchor.
std::function<void(const AppHandle&)> notification_click_step(PositionPopoverStep position_popover);

// The steps as far as they are built.
LaterSteps wired_later_steps();

}  // namespace bv
