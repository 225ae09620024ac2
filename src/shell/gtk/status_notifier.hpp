// Status items over the StatusNotifierItem protocol on the session bus: each item is
// an exported object with its own bus name, registered with the tray's watcher and
// registered again whenever the watcher (re)appears.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/status_item.hpp"

namespace bv {

class MainThread;
class NotifierItem;

class StatusNotifierItems final : public StatusItems {
 public:
  StatusNotifierItems(std::shared_ptr<MainThread> main, std::string app_id);
  ~StatusNotifierItems() override;
  ShellValue<StatusItemPtr> create(StatusItemSpec desc) override;
  StatusItemPtr find(std::string_view id) const override;
  // Main thread: the session-bus names the items hold.
  std::vector<std::string> bus_names() const;

 private:
  std::shared_ptr<MainThread> main_;
  std::string app_id_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<NotifierItem>, std::less<>> items_;
};

// The object's interface description, published as is.
extern const char* const kStatusNotifierItemXml;

// The icon pixmap form: ARGB32 in network byte order, straight alpha.
std::string argb32_network_order(const StatusIcon& icon);

}  // namespace bv
