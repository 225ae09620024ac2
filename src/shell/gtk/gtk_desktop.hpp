// The desktop services of the GTK shell: floating panels, notifications over the
// notification server's D-Bus protocol, links through GIO, and idle time from the X
// screen-saver extension.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "shell/idle_clock.hpp"
#include "shell/link_opener.hpp"
#include "shell/main_thread.hpp"
#include "shell/notifier.hpp"
#include "shell/panel.hpp"

namespace bv {

std::shared_ptr<PanelHost> make_gtk_panels(std::shared_ptr<MainThread> main);
// Every call to the notification server gives up after `call_timeout`.
inline constexpr std::chrono::milliseconds kNotifyCallTimeout{3000};
std::shared_ptr<Notifier> make_libnotify_notifier(std::shared_ptr<MainThread> main, std::string app_name,
                                                  std::chrono::milliseconds call_timeout = kNotifyCallTimeout);
std::shared_ptr<LinkOpener> make_gio_link_opener();
std::shared_ptr<IdleClock> make_xss_idle_clock();

}  // namespace bv
