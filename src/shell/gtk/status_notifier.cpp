// One StatusNotifierItem per status item. The object is exported before the item
// asks the watcher to register it, and the watcher's name is watched so the item
// registers again after the tray host restarts.
#include "shell/gtk/status_notifier.hpp"

#include <unistd.h>

#include <atomic>

#include <fmt/format.h>
#include <gio/gio.h>

#include "shell/gtk/gtk_main.hpp"

namespace bv {

// Parsed by item_interface. Each property listed here has a branch in on_property that returns a
// value of the declared type, so a property added or retyped here needs the same change there.
// GDBus checks incoming arguments against these signatures, which lets on_method unpack two
// integers for Activate without testing the tuple first.
const char* const kStatusNotifierItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The XML is parsed on the first call only, and the node is kept for the life of the process
// because the returned interface belongs to it. Callers must not unref the result.
GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kStatusNotifierItemXml, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// Returns a floating array with one width, height and bytes entry, or an empty array when the icon
// is not valid.
GVariant* pixmaps(const StatusIcon& icon) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  if (icon_is_valid(icon)) {
    std::string bytes = argb32_network_order(icon);
    // The bytes are copied into the variant, so the local string may go out of scope. The "@ay"
    // below takes over this floating value.
    GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, bytes.data(), bytes.size(), 1);
    g_variant_builder_add(&builder, "(ii@ay)", static_cast<gint32>(icon.width),
                          static_cast<gint32>(icon.height), data);
  }
  return g_variant_builder_end(&builder);
}

// With no children to infer a type from, the element type has to be given explicitly.
GVariant* no_pixmaps() {
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

}  // namespace

// Moves alpha from the end of each pixel to its front: RGBA bytes 11 22 33 44 become 44 11 22 33.
// Working byte by byte gives the same order on any host. The bound i + 3 keeps the loop inside the
// buffer, and a trailing partial pixel would stay zero.
std::string argb32_network_order(const StatusIcon& icon) {
  std::string out(icon.rgba.size(), '\0');
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    out[i] = static_cast<char>(icon.rgba[i + 3]);
    out[i + 1] = static_cast<char>(icon.rgba[i]);
    out[i + 2] = static_cast<char>(icon.rgba[i + 1]);
    out[i + 3] = static_cast<char>(icon.rgba[i + 2]);
  }
  return out;
}

// Lives on the main thread; every D-Bus callback arrives there.
class NotifierItem final : public StatusItem, public std::enable_shared_from_this<NotifierItem> {
 public:
  NotifierItem(std::shared_ptr<MainThread> main, std::string app_id, StatusItemSpec desc)
      : main_(std::move(main)), app_id_(std::move(app_id)), spec_(std::move(desc)) {}

  // The watch, the name and the exported object all hold a raw pointer to this item, so they are
  // given up before the connection reference. An id of 0 means the step was never reached, which
  // lets this also clean up after a publish that failed halfway.
  ~NotifierItem() override {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (own_id_) g_bus_unown_name(own_id_);
    if (connection_ && object_id_) g_dbus_connection_unregister_object(connection_, object_id_);
    if (connection_) g_object_unref(connection_);
  }

  // Main thread: exports the object, takes the bus name and starts watching the tray.
  ShellResult publish() {
    GError* error = nullptr;
    // Gives a reference to the shared session connection, which the destructor drops.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) return std::unexpected(take_error("status item: no session bus", error));
    static const GDBusInterfaceVTable vtable = {&NotifierItem::on_method, &NotifierItem::on_property,
                                                nullptr, {}};
    object_id_ = g_dbus_connection_register_object(connection_, kItemPath, item_interface(), &vtable,
                                                   this, nullptr, &error);
    if (!object_id_) return std::unexpected(take_error("status item: cannot export the item", error));
    own_name();
    // The name and the watcher are reported by separate callbacks from the main loop, in either
    // order. try_register copes with both.
    watch_id_ = g_bus_watch_name_on_connection(connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &NotifierItem::on_watcher_appeared,
                                               &NotifierItem::on_watcher_vanished, this, nullptr);
    return {};
  }

  const std::string& id() const override { return spec_.id; }
  // Keeps the last name taken, even while the item is hidden and no longer owns it.
  const std::string& bus_name() const { return bus_name_; }

  ShellResult set_icon(StatusIcon icon) override {
    if (!icon_is_valid(icon)) return std::unexpected(std::string("status icon: size and bytes differ"));
    // NewIcon carries no image. A host reads IconPixmap again on hearing it, so the stored icon
    // has to change before the signal goes out.
    return change([icon = std::move(icon)](NotifierItem& self) mutable {
      self.spec_.icon = std::move(icon);
      self.signal("NewIcon", nullptr);
    });
  }
  ShellResult set_tooltip(std::string tooltip) override {
    return change([tooltip = std::move(tooltip)](NotifierItem& self) mutable {
      self.spec_.tooltip = std::move(tooltip);
      self.signal("NewToolTip", nullptr);
    });
  }
  ShellResult set_title(std::string title) override {
    return change([title = std::move(title)](NotifierItem& self) mutable {
      self.spec_.title = std::move(title);
      self.signal("NewTitle", nullptr);
    });
  }
  // Hosts may still show a Passive item, so a hidden item also gives up its bus name
  // (the watcher drops it); showing it takes a name again and registers anew.
  ShellResult set_visible(bool visible) override {
    return change([visible](NotifierItem& self) {
      // Without this return, a second show would take another name and overwrite own_id_, leaving
      // the first one owned with no id to release it by.
      if (self.visible_ == visible) return;
      // Set before the signal, since status() derives its text from this flag.
      self.visible_ = visible;
      self.signal("NewStatus", g_variant_new("(s)", self.status()));
      if (visible) {
        self.own_name();
      } else if (self.own_id_) {
        g_bus_unown_name(self.own_id_);
        // Zero stops the destructor from releasing the name twice, and clearing name_acquired_
        // makes the next show wait for its new name before registering.
        self.own_id_ = 0;
        self.name_acquired_ = false;
      }
    });
  }
  // Empty until the first Activate. After that it holds the point of the latest click with zero
  // size, not the bounds of the icon.
  std::optional<PhysicalRect> rect() const override {
    std::lock_guard lock(rect_mu_);
    return rect_;
  }

 private:
  // Runs the change through on_main, holding a shared reference so the item outlives the wait. The
  // item must therefore be owned by a shared_ptr, as create arranges. The result says nothing
  // about whether a signal was delivered.
  template <class F>
  ShellResult change(F apply) {
    return on_main(*main_, [self = shared_from_this(), apply = std::move(apply)]() mutable -> ShellResult {
      apply(*self);
      return {};
    });
  }

  // A fresh name each time: a host that saw the old one vanish forgets it.
  void own_name() {
    // Shared by all items, so no two names in one process match. In process 4242 the first item
    // gets org.kde.StatusNotifierItem-4242-1, and if it is hidden and shown next, it returns with
    // the suffix 4242-2.
    static std::atomic<int> serial{1};
    bus_name_ = fmt::format("org.kde.StatusNotifierItem-{}-{}", ::getpid(), serial++);
    own_id_ = g_bus_own_name_on_connection(connection_, bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                           &NotifierItem::on_name_acquired, nullptr, this, nullptr);
  }

  const char* status() const { return visible_ ? "Active" : "Passive"; }

  void signal(const char* name, GVariant* args) {
    if (!connection_ || !object_id_) {
      // Emitting would consume the floating arguments. On this early exit they are sunk and
      // released here instead, or they would leak.
      if (args) g_variant_unref(g_variant_ref_sink(args));
      return;
    }
    g_dbus_connection_emit_signal(connection_, nullptr, kItemPath, kItemInterface, name, args, nullptr);
  }

  // Called when the name is acquired and when the watcher appears. The first of the two finds a
  // condition still false and does nothing, and the second one registers. A hidden item stays
  // unregistered even if the watcher restarts.
  void try_register() {
    if (!visible_ || !name_acquired_ || !watcher_present_) return;
    // No callback is passed, so the reply, including an error, is ignored.
    g_dbus_connection_call(connection_, kWatcherName, kWatcherPath, kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", bus_name_.c_str()),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
  }

  // Takes ownership of the error and frees it; a null error yields just the prefix.
  static std::string take_error(const char* what, GError* error) {
    std::string text = error ? fmt::format("{}: {}", what, error->message) : what;
    if (error) g_error_free(error);
    return text;
  }

  static void on_name_acquired(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<NotifierItem*>(data);
    self->name_acquired_ = true;
    self->try_register();
  }

  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<NotifierItem*>(data);
    self->watcher_present_ = true;
    self->try_register();
  }

  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    // The object and the name are kept, so the next appearance of the watcher can register at
    // once.
    static_cast<NotifierItem*>(data)->watcher_present_ = false;
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotifierItem*>(data);
    if (g_strcmp0(method, "Activate") == 0) {
      gint32 x = 0;
      gint32 y = 0;
      g_variant_get(parameters, "(ii)", &x, &y);
      {
        // The lock covers only this write and is released before on_click runs, because a handler
        // that calls rect() would otherwise deadlock.
        std::lock_guard lock(self->rect_mu_);
        self->rect_ = PhysicalRect{{x, y}, {0, 0}};
      }
      // Answered before the handler runs, so a slow handler does not keep the caller waiting.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      if (self->spec_.on_click) self->spec_.on_click(StatusClick{{x, y}});
      return;
    }
    // The item has no menu and no other actions.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError** error, gpointer data) {
    auto* self = static_cast<NotifierItem*>(data);
    std::string_view name = property;
    if (name == "Category") return g_variant_new_string("ApplicationStatus");
    if (name == "Id") return g_variant_new_string(self->app_id_.c_str());
    if (name == "Title") return g_variant_new_string(self->spec_.title.c_str());
    if (name == "Status") return g_variant_new_string(self->status());
    if (name == "WindowId") return g_variant_new_int32(0);
    if (name == "IconPixmap") return pixmaps(self->spec_.icon);
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return no_pixmaps();
    if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
        name == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (name == "ToolTip") {
      // The tooltip text goes in the third field; the icon name, pixmaps and last field stay
      // empty.
      return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), self->spec_.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    // GDBus expects the error to be set whenever null is returned.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return nullptr;
  }

  std::shared_ptr<MainThread> main_;
  std::string app_id_;
  StatusItemSpec spec_;
  bool visible_ = true;
  GDBusConnection* connection_ = nullptr;
  guint object_id_ = 0;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  std::string bus_name_;
  bool name_acquired_ = false;
  bool watcher_present_ = false;
  mutable std::mutex rect_mu_;
  std::optional<PhysicalRect> rect_;
};

StatusNotifierItems::StatusNotifierItems(std::shared_ptr<MainThread> main, std::string app_id)
    : main_(std::move(main)), app_id_(std::move(app_id)) {}

StatusNotifierItems::~StatusNotifierItems() = default;

ShellValue<StatusItemPtr> StatusNotifierItems::create(StatusItemSpec desc) {
  // Checked on the calling thread, before any work is passed to the main thread.
  if (!icon_is_valid(desc.icon)) return std::unexpected(std::string("status icon: size and bytes differ"));
  return on_main(*main_, [this, desc = std::move(desc)]() mutable -> ShellValue<StatusItemPtr> {
    // Held from the duplicate check to the insertion, so two calls with the same id cannot both
    // pass.
    std::lock_guard lock(mu_);
    if (items_.contains(desc.id)) {
      return std::unexpected(fmt::format("a status item with the id `{}` already exists", desc.id));
    }
    // Copied first, because desc is moved into the item on the next line.
    auto id = desc.id;
    auto item = std::make_shared<NotifierItem>(main_, app_id_, std::move(desc));
    // On failure the only reference is dropped, the destructor undoes the finished steps, and the
    // id remains free for another try.
    if (auto published = item->publish(); !published) return std::unexpected(published.error());
    items_.emplace(std::move(id), item);
    return StatusItemPtr(item);
  });
}

// Hidden items are found too, since hiding does not remove them from the map. An unknown id gives
// null.
StatusItemPtr StatusNotifierItems::find(std::string_view id) const {
  std::lock_guard lock(mu_);
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second;
}

// Returns copies, so the list stays usable after the lock is released. It includes the last names
// of hidden items.
std::vector<std::string> StatusNotifierItems::bus_names() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> names;
  for (const auto& [id, item] : items_) {
    if (!item->bus_name().empty()) names.push_back(item->bus_name());
  }
  return names;
}

}  // namespace bv
