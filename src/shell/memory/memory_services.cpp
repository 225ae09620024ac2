// The in-memory windows, displays, status items, panels, notifications, login item,
// links and idle clock. Every call is logged; a failure set by the test is returned
// instead of acting.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "shell/bridge.hpp"
#include "shell/memory/memory_state.hpp"

namespace bv::memory_detail {

// In-memory shell services that share one State, whose mutex guards the windows, status items,
// log, queue and set failures. A typical call locks it, returns a failure if one is set, records
// itself and then changes the data; State::failure tries the specific key before the general one.
// Window setters queue their events through State::post, to be fired later without the lock, while
// window_event changes the data and fires the handlers at once. make_services joins the parts, and
// the free functions before it read the state or play the part of the desktop.
std::optional<std::string> State::failure(std::string_view specific, std::string_view general) const {
  auto it = failures.find(specific);
  if (it != failures.end()) return it->second;
  if (!general.empty()) {
    it = failures.find(general);
    if (it != failures.end()) return it->second;
  }
  return std::nullopt;
}

// Takes mu itself, so the callers here post only after leaving their own locked scope. The posted
// signal also announces page answers, so a waiter has to check its own condition again after
// waking.
void State::post(std::function<void()> work) {
  {
    std::lock_guard lock(mu);
    queue.push_back(std::move(work));
  }
  posted.notify_all();
}

namespace {

class MemoryMain final : public MainThread {
 public:
  explicit MemoryMain(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Reports true each time, because the queue accepts whatever it is given; the work runs only
  // once something drains the queue.
  bool post(std::function<void()> work) override {
    state_->post(std::move(work));
    return true;
  }
  bool is_main() const override { return std::this_thread::get_id() == state_->main_id; }

 private:
  std::shared_ptr<State> state_;
};

// The unit is part of the log text, so a logical 10,20 and a physical 10,20 stay distinct entries.
std::string position_text(const Position& p) {
  if (auto* ph = std::get_if<PhysicalPosition>(&p)) return fmt::format("physical {},{}", ph->x, ph->y);
  auto& l = std::get<LogicalPosition>(p);
  return fmt::format("logical {},{}", l.x, l.y);
}

std::string size_text(const Size& s) {
  if (auto* ph = std::get_if<PhysicalSize>(&s)) return fmt::format("physical {}x{}", ph->width, ph->height);
  auto& l = std::get<LogicalSize>(s);
  return fmt::format("logical {}x{}", l.width, l.height);
}

// Rounds halves away from zero (10.5 gives 11, -10.5 gives -11) and clamps before the cast, since
// converting a double outside the int32 range is undefined. For example, 3e9 becomes 2147483647.
std::int32_t to_pixel(double v) {
  double r = std::round(v);
  return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Area shared by two rectangles, in pixels.
std::int64_t overlap(const PhysicalRect& a, const PhysicalRect& b) {
  // The edges are computed in 64 bits because position plus size can exceed 32. Spans 0 to 100 and
  // 60 to 160 share 40 pixels; with 50 shared rows the area is 2000. Rectangles that merely touch
  // give 0.
  std::int64_t x0 = std::max<std::int64_t>(a.position.x, b.position.x);
  std::int64_t y0 = std::max<std::int64_t>(a.position.y, b.position.y);
  std::int64_t x1 = std::min<std::int64_t>(a.position.x + std::int64_t(a.size.width),
                                           b.position.x + std::int64_t(b.size.width));
  std::int64_t y1 = std::min<std::int64_t>(a.position.y + std::int64_t(a.size.height),
                                           b.position.y + std::int64_t(b.size.height));
  return x1 > x0 && y1 > y0 ? (x1 - x0) * (y1 - y0) : 0;
}

}  // namespace

// One window's data, guarded by the shared state's mutex rather than one of its own, so an
// operation can touch several windows under a single lock. It has to be owned by a shared_ptr,
// because post_event asks for a weak pointer to itself.
class MemoryWindow final : public Window, public std::enable_shared_from_this<MemoryWindow> {
 public:
  MemoryWindow(std::shared_ptr<State> state, MemoryWindowState initial)
      : state_(std::move(state)), data_(std::move(initial)), label_(data_.desc.label) {}

  const std::string& label() const override { return label_; }

  ShellResult show() override {
    std::lock_guard lock(state_->mu);
    if (auto f = fail("show")) return std::unexpected(*f);
    state_->record(label_ + ".show");
    data_.visible = true;
    return {};
  }
  ShellResult hide() override {
    std::lock_guard lock(state_->mu);
    if (auto f = fail("hide")) return std::unexpected(*f);
    state_->record(label_ + ".hide");
    data_.visible = false;
    // A hidden window gives up the focus too, but no WindowFocus event is posted for it.
    data_.focused = false;
    return {};
  }
  // A stand-in address that names this window; "<label>.native_handle" withholds it.
  ShellValue<void*> native_handle() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = fail("native_handle")) return std::unexpected(*f);
    return const_cast<void*>(static_cast<const void*>(this));
  }
  ShellValue<bool> is_visible() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = fail("is_visible")) return std::unexpected(*f);
    return data_.visible;
  }
  // Works in two steps: under the lock the focus is taken from the other windows, which are
  // collected in lost; after the lock is released the events are posted. If A has the focus and B
  // asks for it, A's WindowFocus{false} is queued ahead of B's WindowFocus{true}.
  ShellResult set_focus() override {
    std::vector<std::shared_ptr<MemoryWindow>> lost;
    {
      std::lock_guard lock(state_->mu);
      if (auto f = fail("set_focus")) return std::unexpected(*f);
      state_->record(label_ + ".set_focus");
      for (auto& w : state_->windows) {
        if (w.get() != this && w->data_.focused) {
          w->data_.focused = false;
          lost.push_back(w);
        }
      }
      // A window that already has the focus gets no second gain event, though the call has been
      // logged.
      if (data_.focused) return {};
      data_.focused = true;
    }
    for (auto& w : lost) w->post_event(WindowFocus{false});
    post_event(WindowFocus{true});
    return {};
  }

  // These windows have no frame, so outer and inner values come from the same field. Each query
  // still has its own failure key.
  ShellValue<PhysicalPosition> outer_position() const override { return query("outer_position", data_.position); }
  ShellValue<PhysicalPosition> inner_position() const override { return query("inner_position", data_.position); }
  ShellValue<PhysicalSize> outer_size() const override { return query("outer_size", data_.size); }
  ShellValue<PhysicalSize> inner_size() const override { return query("inner_size", data_.size); }
  ShellValue<double> scale_factor() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = fail("scale_factor")) return std::unexpected(*f);
    return scale_locked();
  }
  ShellValue<std::optional<Monitor>> current_monitor() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = fail("current_monitor")) return std::unexpected(*f);
    return monitor_locked();
  }

  ShellResult set_position(Position p) override {
    PhysicalPosition moved;
    {
      std::lock_guard lock(state_->mu);
      if (auto f = fail("set_position")) return std::unexpected(*f);
      // Logged as the caller gave it, before any conversion to pixels.
      state_->record(label_ + ".set_position " + position_text(p));
      if (auto* ph = std::get_if<PhysicalPosition>(&p)) {
        data_.position = *ph;
      } else {
        auto& l = std::get<LogicalPosition>(p);
        // The scale is that of the monitor the window is on before the move. At 1.5, logical 10,20
        // becomes physical 15,30.
        double s = scale_locked();
        data_.position = {to_pixel(l.x * s), to_pixel(l.y * s)};
      }
      // Copied under the lock, so the event carries the position this call set even if another
      // thread moves the window before it is posted.
      moved = data_.position;
    }
    post_event(WindowMoved{moved});
    return {};
  }
  ShellResult set_size(Size s) override {
    PhysicalSize resized;
    {
      std::lock_guard lock(state_->mu);
      if (auto f = fail("set_size")) return std::unexpected(*f);
      state_->record(label_ + ".set_size " + size_text(s));
      if (auto* ph = std::get_if<PhysicalSize>(&s)) {
        data_.size = *ph;
      } else {
        auto& l = std::get<LogicalSize>(s);
        double f = scale_locked();
        // Negative results are raised to 0 before the cast to unsigned, where -5 would turn into
        // 4294967291. At scale 2, a logical 400x300 becomes 800x600.
        data_.size = {static_cast<std::uint32_t>(std::max(0, to_pixel(l.width * f))),
                      static_cast<std::uint32_t>(std::max(0, to_pixel(l.height * f)))};
      }
      resized = data_.size;
    }
    post_event(WindowResized{resized});
    return {};
  }
  ShellResult set_always_on_top(bool on) override {
    return change("set_always_on_top", fmt::format(" {}", on), [&] { data_.always_on_top = on; });
  }
  ShellResult set_ignore_cursor_events(bool ignore) override {
    return change("set_ignore_cursor_events", fmt::format(" {}", ignore),
                  [&] { data_.ignore_cursor_events = ignore; });
  }
  ShellResult start_dragging() override {
    // Nothing moves here; a drag is only counted.
    return change("start_dragging", "", [&] { ++data_.drags; });
  }
  ShellResult toggle_maximize() override {
    return change("toggle_maximize", "", [&] {
      // A window that is not resizable keeps its flag, yet the call is logged and succeeds.
      if (data_.desc.resizable) data_.maximized = !data_.maximized;
    });
  }

  void on_event(WindowEventHandler handler) override {
    // Handlers add up in the order they were given, and there is no way to remove one.
    std::lock_guard lock(state_->mu);
    handlers_.push_back(std::move(handler));
  }

  // Runs the handlers now, on the calling thread.
  void fire(const WindowEvent& event) {
    // The handlers are copied so that they run without the lock and may call back into the window,
    // for instance set_position, which locks it again. A handler added during the run is first
    // called for the next event.
    std::vector<WindowEventHandler> handlers;
    {
      std::lock_guard lock(state_->mu);
      handlers = handlers_;
    }
    for (auto& h : handlers) h(event);
  }
  void post_event(WindowEvent event) {
    // A queued event holds only a weak pointer, so it does not prolong the window's life and is
    // dropped if the window is gone when its turn comes.
    std::weak_ptr<MemoryWindow> weak = weak_from_this();
    state_->post([weak, event] {
      if (auto self = weak.lock()) self->fire(event);
    });
  }

  // Under state_->mu.
  MemoryWindowState& data() { return data_; }
  // For the window "main" and the operation "show", the key "main.show" is tried first and then
  // "window.show", which applies to every window. The caller holds state_->mu.
  std::optional<std::string> fail(std::string_view op) const {
    return state_->failure(fmt::format("{}.{}", label_, op), fmt::format("window.{}", op));
  }
  // Falls back from the window's own monitor to the primary one, and to 1.0 when the primary index
  // names no monitor. The lock must already be held.
  double scale_locked() const {
    auto m = monitor_locked();
    if (m) return m->scale_factor;
    if (state_->primary < state_->monitors.size()) return state_->monitors[state_->primary].scale_factor;
    return 1.0;
  }
  // Picks the monitor that shares the most area with the window. A window lying across two
  // monitors with 300 of its 800 columns on the first belongs to the second.
  std::optional<Monitor> monitor_locked() const {
    // An empty window is measured as at least 1x1; with a zero side it would overlap nothing and
    // have no monitor.
    PhysicalRect self{data_.position, {std::max(1u, data_.size.width), std::max(1u, data_.size.height)}};
    const Monitor* best = nullptr;
    std::int64_t best_area = 0;
    for (const auto& m : state_->monitors) {
      auto area = overlap(self, m.frame);
      // The strict comparison leaves a tie with the monitor listed first, and a monitor without
      // any overlap is not chosen.
      if (area > best_area) {
        best = &m;
        best_area = area;
      }
    }
    if (!best) return std::nullopt;
    // Returned by value, since best points into the shared list and is only good while the lock is
    // held.
    return *best;
  }

 private:
  // The value comes in by reference and is copied in the return, while the lock is held; passing
  // it by value would read the field before locking.
  template <class T>
  ShellValue<T> query(std::string_view op, const T& value) const {
    std::lock_guard lock(state_->mu);
    if (auto f = fail(op)) return std::unexpected(*f);
    return value;
  }
  // Common path of the simple setters. A failure returns before the log entry and before apply, so
  // a failed call leaves no trace in either.
  template <class F>
  ShellResult change(std::string_view op, const std::string& detail, F apply) {
    std::lock_guard lock(state_->mu);
    if (auto f = fail(op)) return std::unexpected(*f);
    // The detail brings its own leading space, giving "main.set_always_on_top true", while an
    // empty one gives plain "main.start_dragging".
    state_->record(fmt::format("{}.{}{}", label_, op, detail));
    apply();
    return {};
  }

  std::shared_ptr<State> state_;
  MemoryWindowState data_;
  // Declared after data_ because it is initialised from data_.desc, and members are built in
  // declaration order. It does not change afterwards, so label() reads it without the lock.
  std::string label_;
  std::vector<WindowEventHandler> handlers_;
};

namespace {

// Exact match on the label, or null. Callers hold state.mu, as the list may change otherwise.
std::shared_ptr<MemoryWindow> find_window(const State& state, std::string_view label) {
  for (const auto& w : state.windows) {
    if (w->label() == label) return w;
  }
  return nullptr;
}

class MemoryWindowSystem final : public WindowSystem {
 public:
  explicit MemoryWindowSystem(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // Registers the window under the lock, then attaches its page and sets the focus after releasing
  // it, because set_focus and the page's deliveries take the same lock.
  ShellValue<WindowPtr> create(const WindowSpec& desc) override {
    std::shared_ptr<MemoryWindow> window;
    {
      std::lock_guard lock(state_->mu);
      // Checked ahead of the duplicate label, so a set failure is what the caller sees when both
      // apply.
      if (auto f = state_->failure(desc.label + ".create", "window.create")) return std::unexpected(*f);
      if (find_window(*state_, desc.label)) {
        return std::unexpected(fmt::format("a window with the label `{}` already exists", desc.label));
      }
      state_->record(desc.label + ".create " + desc.page);
      MemoryWindowState initial;
      initial.desc = desc;
      initial.visible = desc.visible;
      initial.always_on_top = desc.always_on_top;
      // There is no window to place on a monitor yet, so the primary monitor's scale applies, or
      // 1.0 without one.
      double scale = state_->primary < state_->monitors.size()
                         ? state_->monitors[state_->primary].scale_factor
                         : 1.0;
      initial.size = {static_cast<std::uint32_t>(std::max(0, to_pixel(desc.inner_size.width * scale))),
                      static_cast<std::uint32_t>(std::max(0, to_pixel(desc.inner_size.height * scale)))};
      window = std::make_shared<MemoryWindow>(state_, std::move(initial));
      state_->windows.push_back(window);
      // An entry that already exists under this label is kept with its contents.
      state_->pages.try_emplace(desc.label);
    }
    // The core is held weakly; if it is gone, the window is still made, but no page is attached.
    if (auto core = state_->core.lock()) {
      core->bridge().attach(desc.label, std::make_shared<MemoryPage>(state_, desc.label));
    }
    // The result is dropped on purpose: with a failure set for "window.set_focus", creation still
    // succeeds and returns an unfocused window. A window created hidden does not ask for the
    // focus.
    if (desc.visible && desc.focused) (void)window->set_focus();
    return window;
  }
  WindowPtr find(std::string_view label) const override {
    std::lock_guard lock(state_->mu);
    return find_window(*state_, label);
  }
  std::vector<WindowPtr> all() const override {
    std::lock_guard lock(state_->mu);
    return {state_->windows.begin(), state_->windows.end()};
  }
  ShellValue<std::vector<Monitor>> monitors() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("monitors")) return std::unexpected(*f);
    return state_->monitors;
  }
  ShellValue<std::optional<Monitor>> primary_monitor() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("primary_monitor")) return std::unexpected(*f);
    // A primary index beyond the list is a successful answer with no monitor, not an error.
    if (state_->primary >= state_->monitors.size()) return std::optional<Monitor>();
    return std::optional<Monitor>(state_->monitors[state_->primary]);
  }
  ShellValue<PhysicalPosition> cursor_position() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("cursor_position")) return std::unexpected(*f);
    return state_->cursor;
  }
  // Returns a plain bool, which leaves no room for an error, so no failure key is looked up.
  bool primary_button_pressed() const override {
    std::lock_guard lock(state_->mu);
    return state_->primary_button;
  }
  ShellResult set_taskbar_entries(bool shown) override {
    std::lock_guard lock(state_->mu);
    // The failure key and the log entry both say "taskbar_entries", without the "set_" of the
    // method.
    if (auto f = state_->failure("taskbar_entries")) return std::unexpected(*f);
    state_->record(fmt::format("taskbar_entries {}", shown));
    state_->taskbar_entries = shown;
    return {};
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

// A status item whose icon, texts and visibility are guarded by the shared mutex. The id and click
// handler are set once in the constructor and stay as they are.
class MemoryStatusItem final : public StatusItem {
 public:
  MemoryStatusItem(std::shared_ptr<State> state, StatusItemSpec desc)
      : state_(std::move(state)), id_(desc.id), on_click_(std::move(desc.on_click)) {
    data_.icon = std::move(desc.icon);
    data_.tooltip = std::move(desc.tooltip);
    data_.title = std::move(desc.title);
  }
  const std::string& id() const override { return id_; }
  ShellResult set_icon(StatusIcon icon) override {
    // Tested before the failure lookup and the log, so an icon whose size and bytes disagree is
    // refused without an entry.
    if (!icon_is_valid(icon)) return std::unexpected(std::string("status icon: size and bytes differ"));
    // The text is made before the icon is moved away; the move itself happens inside change, and
    // only if no failure is set.
    auto detail = fmt::format(" {}x{}", icon.width, icon.height);
    return change("set_icon", detail, [&] { data_.icon = std::move(icon); });
  }
  ShellResult set_tooltip(std::string tooltip) override {
    auto detail = " " + tooltip;
    return change("set_tooltip", detail, [&] { data_.tooltip = std::move(tooltip); });
  }
  ShellResult set_title(std::string title) override {
    auto detail = " " + title;
    return change("set_title", detail, [&] { data_.title = std::move(title); });
  }
  ShellResult set_visible(bool visible) override {
    return change("set_visible", fmt::format(" {}", visible), [&] { data_.visible = visible; });
  }
  std::optional<PhysicalRect> rect() const override {
    std::lock_guard lock(state_->mu);
    // Empty until status_rect supplies a place for the item.
    return rect_;
  }

  // Under state_->mu.
  MemoryStatusState& data() { return data_; }
  std::optional<PhysicalRect>& rect_ref() { return rect_; }
  const std::function<void(const StatusClick&)>& on_click() const { return on_click_; }

 private:
  // The failure key leaves out the id, so "status.set_title" fails for all items, while the log
  // names the one concerned, as in "status.tray.set_title Hi".
  template <class F>
  ShellResult change(std::string_view op, const std::string& detail, F apply) {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure(fmt::format("status.{}", op))) return std::unexpected(*f);
    state_->record(fmt::format("status.{}.{}{}", id_, op, detail));
    apply();
    return {};
  }

  std::shared_ptr<State> state_;
  std::string id_;
  std::function<void(const StatusClick&)> on_click_;
  MemoryStatusState data_;
  std::optional<PhysicalRect> rect_;
};

namespace {

class MemoryStatusItems final : public StatusItems {
 public:
  explicit MemoryStatusItems(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ShellValue<StatusItemPtr> create(StatusItemSpec desc) override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("status.create")) return std::unexpected(*f);
    if (!icon_is_valid(desc.icon)) return std::unexpected(std::string("status icon: size and bytes differ"));
    // Ids are unique; a second item with the same id is refused and the first stays untouched.
    if (state_->status_items.contains(desc.id)) {
      return std::unexpected(fmt::format("a status item with the id `{}` already exists", desc.id));
    }
    state_->record(fmt::format("status.{}.create", desc.id));
    // Copied first, because desc is moved into the item before the map needs its key.
    auto id = desc.id;
    auto item = std::make_shared<MemoryStatusItem>(state_, std::move(desc));
    state_->status_items.emplace(std::move(id), item);
    return item;
  }
  StatusItemPtr find(std::string_view id) const override {
    std::lock_guard lock(state_->mu);
    auto it = state_->status_items.find(id);
    return it == state_->status_items.end() ? nullptr : it->second;
  }

 private:
  std::shared_ptr<State> state_;
};

// Keeps no flags of its own: floating, visible and the front count live in the window's data, so
// several panels made for one window agree and window_snapshot shows their effect.
class MemoryPanel final : public Panel {
 public:
  MemoryPanel(std::shared_ptr<State> state, std::shared_ptr<MemoryWindow> window)
      : state_(std::move(state)), window_(std::move(window)), label_(window_->label()) {}
  const std::string& label() const override { return label_; }
  ShellResult set_floating(bool floating) override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("panel.set_floating")) return std::unexpected(*f);
    state_->record(fmt::format("panel.{}.set_floating {}", label_, floating));
    window_->data().panel_floating = floating;
    return {};
  }
  ShellValue<bool> is_floating() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("panel.is_floating")) return std::unexpected(*f);
    // A window whose floating flag has not been set reads as not floating.
    return window_->data().panel_floating.value_or(false);
  }
  ShellResult order_front_regardless() override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("panel.order_front")) return std::unexpected(*f);
    state_->record(fmt::format("panel.{}.order_front", label_));
    // Makes the window visible without giving it the focus or posting an event; fronted counts the
    // calls.
    window_->data().visible = true;
    ++window_->data().fronted;
    return {};
  }

 private:
  std::shared_ptr<State> state_;
  std::shared_ptr<MemoryWindow> window_;
  std::string label_;
};

class MemoryPanelHost final : public PanelHost {
 public:
  explicit MemoryPanelHost(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ShellValue<PanelPtr> make_panel(const WindowPtr& window, bool floating) override {
    // Only windows of this in-memory shell carry the data a panel works on. A null pointer or
    // another kind of Window fails the cast and is refused before anything is logged.
    auto memory_window = std::dynamic_pointer_cast<MemoryWindow>(window);
    if (!memory_window) return std::unexpected(std::string("panel: not a window of this shell"));
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("panel.make")) return std::unexpected(*f);
    state_->record(fmt::format("panel.{}.make {}", window->label(), floating));
    memory_window->data().panel_floating = floating;
    auto panel = std::make_shared<MemoryPanel>(state_, memory_window);
    // Making a panel again for the same label replaces the one find returns; a holder of the
    // earlier panel still acts on its own window.
    panels_[window->label()] = panel;
    return PanelPtr(panel);
  }
  PanelPtr find(std::string_view label) const override {
    std::lock_guard lock(state_->mu);
    auto it = panels_.find(label);
    return it == panels_.end() ? nullptr : it->second;
  }

 private:
  std::shared_ptr<State> state_;
  // Belongs to this host, but is guarded by state_->mu like the shared data.
  std::map<std::string, PanelPtr, std::less<>> panels_;
};

class MemoryNotifier final : public Notifier {
 public:
  explicit MemoryNotifier(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ShellResult notify(const Notification& n) override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("notify")) return std::unexpected(*f);
    state_->record("notify " + n.title);
    // Kept as a copy, in the order of the calls.
    state_->notifications.push_back(n);
    return {};
  }
  void set_default_action(std::function<void()> action) override {
    std::lock_guard lock(state_->mu);
    // There is one slot: a later action replaces the earlier one, and notify does not run it.
    state_->notification_action = std::move(action);
  }

 private:
  std::shared_ptr<State> state_;
};

class MemoryLoginItem final : public LoginItem {
 public:
  explicit MemoryLoginItem(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ShellValue<bool> is_enabled() const override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("login.is_enabled")) return std::unexpected(*f);
    return state_->login_enabled;
  }
  ShellResult enable() override { return change("enable", true); }
  ShellResult disable() override { return change("disable", false); }

 private:
  // Enabling twice succeeds both times and logs both; the keys are "login.enable" and
  // "login.disable", so either can fail alone.
  ShellResult change(std::string_view op, bool on) {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure(fmt::format("login.{}", op))) return std::unexpected(*f);
    state_->record(fmt::format("login.{}", op));
    state_->login_enabled = on;
    return {};
  }
  std::shared_ptr<State> state_;
};

class MemoryLinks final : public LinkOpener {
 public:
  explicit MemoryLinks(std::shared_ptr<State> state) : state_(std::move(state)) {}
  ShellResult open(std::string_view url) override {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("link.open")) return std::unexpected(*f);
    state_->record(fmt::format("link.open {}", url));
    // Stored as a string of its own, since the view may not outlive the call.
    state_->links.emplace_back(url);
    return {};
  }
  ShellResult launch_desktop_entry(const std::filesystem::path& entry) override {
    return launch(entry.string());
  }
  ShellResult launch_program(const std::filesystem::path& program,
                             const std::vector<std::string>& args) override {
    // Joined with single spaces and no quoting: the program "/bin/x" with "-a" and "b c" is stored
    // as "/bin/x -a b c".
    std::string line = program.string();
    for (const std::string& arg : args) line += " " + arg;
    return launch(std::move(line));
  }

 private:
  // Desktop entries and programs share one failure key and one list. Nothing is started.
  ShellResult launch(std::string what) {
    std::lock_guard lock(state_->mu);
    if (auto f = state_->failure("link.launch")) return std::unexpected(*f);
    state_->record(fmt::format("link.launch {}", what));
    // Moved last, after the log entry has used the text.
    state_->launched.push_back(std::move(what));
    return {};
  }
  std::shared_ptr<State> state_;
};

class MemoryIdle final : public IdleClock {
 public:
  explicit MemoryIdle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  double idle_seconds() const override {
    std::lock_guard lock(state_->mu);
    return state_->idle_seconds;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

void MemoryPage::deliver_event(std::string_view event, std::string_view payload_json) {
  std::lock_guard lock(state_->mu);
  // A payload that does not parse is kept as a default Json, so the event still counts. Indexing
  // creates the page entry if the label has none.
  state_->pages[label_].events.emplace_back(std::string(event),
                                            parse_json(payload_json).value_or(Json()));
}

void MemoryPage::deliver_answer(std::uint64_t call_id, bool ok, std::string_view value_json) {
  {
    std::lock_guard lock(state_->mu);
    // Keyed by call id, so a second answer to the same call replaces the first.
    state_->pages[label_].answers[call_id] = PageAnswer{ok, parse_json(value_json).value_or(Json())};
  }
  // Wakes whoever waits for the answer, after the lock is released so that the waiter can take it
  // at once.
  state_->posted.notify_all();
}

// Plays a change that comes from the desktop: no failure is looked up and nothing is logged. An
// unknown label does nothing.
void window_event(State& state, std::string_view label, const WindowEvent& event) {
  std::shared_ptr<MemoryWindow> window;
  {
    std::lock_guard lock(state.mu);
    window = find_window(state, label);
    if (!window) return;
    // The data changes before the handlers run, so a handler that asks for outer_position already
    // sees the new place.
    if (auto* moved = std::get_if<WindowMoved>(&event)) window->data().position = moved->position;
    if (auto* resized = std::get_if<WindowResized>(&event)) window->data().size = resized->size;
    // Touches this window alone; unlike set_focus, it does not take the focus from the others.
    if (auto* focus = std::get_if<WindowFocus>(&event)) window->data().focused = focus->focused;
  }
  // Outside the lock, on the calling thread, so the handlers have finished when this returns.
  window->fire(event);
}

// Changes the flag silently, with no event and no log entry.
void window_visible(State& state, std::string_view label, bool visible) {
  std::lock_guard lock(state.mu);
  if (auto window = find_window(state, label)) window->data().visible = visible;
}

std::optional<MemoryWindowState> window_snapshot(const State& state, std::string_view label) {
  std::lock_guard lock(state.mu);
  auto window = find_window(state, label);
  if (!window) return std::nullopt;
  // A copy, which later calls on the window do not alter.
  return window->data();
}

std::optional<MemoryStatusState> status_snapshot(const State& state, std::string_view id) {
  std::lock_guard lock(state.mu);
  auto it = state.status_items.find(id);
  if (it == state.status_items.end()) return std::nullopt;
  return it->second->data();
}

void status_rect(State& state, std::string_view id, std::optional<PhysicalRect> rect) {
  std::lock_guard lock(state.mu);
  auto it = state.status_items.find(id);
  // An empty rect clears the place again, and an unknown id is ignored.
  if (it != state.status_items.end()) it->second->rect_ref() = rect;
}

// Hands out a copy so the caller can run it without the lock; a handler may well call set_tooltip,
// which locks. The result is empty for an unknown id as well as for an item without a handler, so
// test it before calling.
std::function<void(const StatusClick&)> status_click_handler(State& state, std::string_view id) {
  std::lock_guard lock(state.mu);
  auto it = state.status_items.find(id);
  return it == state.status_items.end() ? nullptr : it->second->on_click();
}

ShellServices make_services(const std::shared_ptr<State>& state, std::filesystem::path root) {
  ShellServices s;
  s.main = std::make_shared<MemoryMain>(state);
  s.windows = std::make_shared<MemoryWindowSystem>(state);
  s.status_items = std::make_shared<MemoryStatusItems>(state);
  s.panels = std::make_shared<MemoryPanelHost>(state);
  s.notifier = std::make_shared<MemoryNotifier>(state);
  s.login_item = std::make_shared<MemoryLoginItem>(state);
  s.links = std::make_shared<MemoryLinks>(state);
  s.idle = std::make_shared<MemoryIdle>(state);
  s.paths = rooted_path_service(std::move(root));
  // The exit and restart callbacks hold the state weakly, so a copy of them kept elsewhere does
  // not keep it alive.
  std::weak_ptr<State> weak = state;
  // Only notes the code; the process goes on, and a later call overwrites exit_code. Once the
  // state is gone it does nothing.
  s.exit = [weak](int code) {
    if (auto st = weak.lock()) {
      std::lock_guard lock(st->mu);
      st->record(fmt::format("exit {}", code));
      st->exit_code = code;
    }
  };
  // Returns its message whether or not the state still exists, so a caller always gets a text back
  // instead of a restart.
  s.restart = [weak]() -> std::string {
    if (auto st = weak.lock()) {
      std::lock_guard lock(st->mu);
      st->record("restart");
    }
    return "restart: recorded, this shell does not run the program";
  };
  return s;
}

}  // namespace bv::memory_detail
