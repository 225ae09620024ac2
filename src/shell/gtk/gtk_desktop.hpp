// The desktop services of the GTK shell: floating panels, libnotify notifications,
// links through GIO, and idle time from the X screen-saver extension.
#pragma once
#include <memory>
#include <string>

#include "shell/idle_clock.hpp"
#include "shell/link_opener.hpp"
#include "shell/main_thread.hpp"
#include "shell/notifier.hpp"
#include "shell/panel.hpp"

namespace bv {

std::shared_ptr<PanelHost> make_gtk_panels(std::shared_ptr<MainThread> main);
std::shared_ptr<Notifier> make_libnotify_notifier(std::shared_ptr<MainThread> main, std::string app_name);
std::shared_ptr<LinkOpener> make_gio_link_opener();
std::shared_ptr<IdleClock> make_xss_idle_clock();

}  // namespace bv
