// The command bridge: permission check, the shell's own page commands, dispatch of
// application commands, and delivery of answers and events on the main thread.
#include "shell/bridge.hpp"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/async.hpp"

namespace bv {

// What a plugin handler may look at during one call. The members are references to receive's
// locals and parameters, so a handler must not keep the call after it returns.
struct Bridge::PluginCall {
  const AppHandle& app;
  const std::string& label;
  const std::string& command;
  const Json& args;
  const PermissionCheck& permissions;
};

namespace {

// The four hex digits after "\u" at `pos` as a code unit; none when they are not hex.
std::optional<unsigned> escaped_unit(std::string_view text, size_t pos) {
  // Six characters are needed: backslash, u and four digits. A pos at or past the end fails the
  // length test before any character is read.
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (size_t i = pos + 2; i < pos + 6; ++i) {
    const char c = text[i];
    // Each digit moves the earlier ones up four bits: for d83d the unit grows 0xd, 0xd8, 0xd83,
    // 0xd83d.
    unit <<= 4;
    if (c >= '0' && c <= '9') unit |= static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') unit |= static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') unit |= static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
  }
  return unit;
}

// A page's JSON.stringify writes half a surrogate pair as a lone "\udXXX" escape, which
// the JSON reader refuses; each such half becomes U+FFFD so the call still arrives.
std::string replace_lone_surrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i++]);
      continue;
    }
    const auto unit = escaped_unit(text, i);
    if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
      out.append(text.substr(i, 2));  // any other escape, "\\" included, as it is
      i += 2;
      continue;
    }
    if (*unit <= 0xDBFF) {
      const auto low = escaped_unit(text, i + 6);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        out.append(text.substr(i, 12));
        i += 12;
        continue;
      }
    }
    out.append("\\ufffd");
    i += 6;
  }
  return out;
}

std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// A required string argument of a shell command.
ShellValue<std::string> string_arg(const Json& args, std::string_view command,
                                   std::string_view key) {
  // null is refused here too, whereas convert_arg takes null arguments as an empty object.
  if (!args.is_object()) return std::unexpected(arg_error(command, key, "arguments are not an object"));
  auto it = args.find(key);
  if (it == args.end()) {
    return std::unexpected(arg_error(command, key, fmt::format("command {} missing required key {}", command, key)));
  }
  if (!it->is_string()) return std::unexpected(arg_error(command, key, "expected a string"));
  return it->get<std::string>();
}

// Refuses a malformed name before a handler uses it. Success also proves that args is an object,
// which the handlers rely on when they look up further keys.
ShellValue<std::string> event_arg(const Json& args, std::string_view command) {
  auto name = string_arg(args, command, "event");
  if (!name) return name;
  if (!valid_event_name(*name)) return std::unexpected(std::string("invalid event name"));
  return name;
}

// An optional string argument: absent or null reads as empty.
ShellValue<std::string> optional_string_arg(const Json& args, std::string_view command,
                                            std::string_view key) {
  if (!args.is_object()) return std::unexpected(arg_error(command, key, "arguments are not an object"));
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return std::string();
  if (!it->is_string()) return std::unexpected(arg_error(command, key, "expected a string"));
  return it->get<std::string>();
}

Json payload_arg(const Json& args) {
  if (!args.is_object()) return nullptr;
  auto it = args.find("payload");
  return it == args.end() ? Json(nullptr) : *it;
}

}  // namespace

// ASCII letters, digits and - / : _ only, at least one character: job:done/1 passes, job done
// fails at the space, and the bytes of non-ASCII letters fail as well.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// receive compares the full name with these entries, after the permission check, and runs the
// first match. An entry here is therefore still refused to a page whose permissions do not allow
// it.
const Bridge::PluginCommand Bridge::kPluginCommands[] = {
    {"plugin:event|listen", &Bridge::listen},
    {"plugin:event|unlisten", &Bridge::unlisten},
    {"plugin:event|emit", &Bridge::emit_all},
    {"plugin:event|emit_to", &Bridge::emit_to},
    {"plugin:window|start_dragging", &Bridge::start_dragging},
    {"plugin:window|internal_toggle_maximize", &Bridge::toggle_maximize},
    {"plugin:window|hide", &Bridge::hide_window},
    {"plugin:resources|close", &Bridge::close_resource},
    {"plugin:notification|is_permission_granted", &Bridge::permission_granted},
    {"plugin:notification|request_permission", &Bridge::request_permission},
    {"plugin:notification|notify", &Bridge::notify},
    {"plugin:opener|open_url", &Bridge::open_url},
};

Bridge::Bridge(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

void Bridge::set_permissions(std::shared_ptr<const PermissionCheck> permissions) {
  std::lock_guard lock(mu_);
  permissions_ = std::move(permissions);
}

void Bridge::set_dispatcher(CommandDispatcher dispatcher) {
  std::lock_guard lock(mu_);
  dispatcher_ = std::move(dispatcher);
}

void Bridge::set_observer(std::function<void(const EmittedEvent&)> observer) {
  std::lock_guard lock(mu_);
  observer_ = std::move(observer);
}

// Replaces what the label had before. The new generation makes answers to calls of the former page
// fail the comparison in deliver_answer, and its listeners go with it.
void Bridge::attach(std::string label, std::shared_ptr<WebPage> page) {
  std::lock_guard lock(mu_);
  auto& entry = pages_[std::move(label)];
  entry.page = std::move(page);
  entry.generation = next_generation_++;
  entry.listeners.clear();
}

// Keeps the page object but treats its document as new: pending answers become stale and old
// listeners are dropped. An unknown label is ignored.
void Bridge::reset(std::string_view label) {
  std::lock_guard lock(mu_);
  auto it = pages_.find(label);
  if (it == pages_.end()) return;
  it->second.generation = next_generation_++;
  it->second.listeners.clear();
}

void Bridge::detach(std::string_view label) {
  std::lock_guard lock(mu_);
  auto it = pages_.find(label);
  if (it != pages_.end()) pages_.erase(it);
}

bool Bridge::listening(std::string_view label, std::string_view event) const {
  std::lock_guard lock(mu_);
  auto it = pages_.find(label);
  if (it == pages_.end()) return false;
  for (const auto& [id, name] : it->second.listeners) {
    if (name == event) return true;
  }
  return false;
}

// Binds the answer to the document that made the call by recording its generation now. If the
// label is at generation 4 and reset gives it 5 before the answer arrives, deliver_answer sees 4
// against 5 and drops it.
std::shared_ptr<detail::AnswerSlot> Bridge::make_slot(std::string command, std::string label,
                                                      std::uint64_t call_id) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    auto it = pages_.find(label);
    if (it != pages_.end()) generation = it->second.generation;
  }
  auto slot = std::make_shared<detail::AnswerSlot>();
  slot->command = std::move(command);
  // A weak reference, so a slot held by a slow command does not keep the bridge alive;
  // weak_from_this needs the bridge to be owned by a shared_ptr, as it is in AppCore.
  std::weak_ptr<Bridge> weak = weak_from_this();
  slot->deliver = [weak, label = std::move(label), generation, call_id](bool ok, std::string json) {
    auto self = weak.lock();
    if (!self) return;
    if (self->main_->is_main()) {
      self->deliver_answer(label, generation, call_id, ok, json);
      return;
    }
    self->main_->post([weak, label, generation, call_id, ok, json = std::move(json)] {
      if (auto s = weak.lock()) s->deliver_answer(label, generation, call_id, ok, json);
    });
  };
  return slot;
}

void Bridge::deliver_answer(const std::string& label, std::uint64_t generation,
                            std::uint64_t call_id, bool ok, const std::string& json) {
  // The page is copied out so that it stays alive and is called with mu_ released; a page that
  // calls back into the bridge then finds the lock free.
  std::shared_ptr<WebPage> page;
  {
    std::lock_guard lock(mu_);
    auto it = pages_.find(label);
    // An answer for a document that has since been replaced has nobody to go to.
    if (it == pages_.end() || it->second.generation != generation) return;
    page = it->second.page;
  }
  if (page) page->deliver_answer(call_id, ok, json);
}

void Bridge::receive(const AppHandle& app, std::string_view label, bool local,
                     std::string_view message) {
  auto parsed = parse_json(message);
  if (!parsed && message.find("\\u") != std::string_view::npos) {
    parsed = parse_json(replace_lone_surrogates(message));
  }
  if (!parsed || !parsed->is_object()) return;
  const Json& msg = *parsed;
  auto id_it = msg.find("id");
  if (id_it == msg.end() || !id_it->is_number_unsigned()) return;  // nowhere to answer
  auto cmd_it = msg.find("cmd");
  std::string command = cmd_it != msg.end() && cmd_it->is_string() ? cmd_it->get<std::string>() : "";
  std::string label_text(label);
  auto slot = make_slot(command, label_text, id_it->get<std::uint64_t>());
  if (command.empty()) {
    slot->answer(false, json_text("invalid command message"));
    return;
  }
  auto args_it = msg.find("args");
  // Missing args become an empty object, but an explicit null is passed on as null.
  Json args = args_it == msg.end() ? Json::object() : *args_it;

  std::shared_ptr<const PermissionCheck> permissions;
  CommandDispatcher dispatcher;
  {
    // Both are copied under the lock and used after it is released, because handlers such as
    // listen and emit_all take mu_ again.
    std::lock_guard lock(mu_);
    permissions = permissions_;
    dispatcher = dispatcher_;
  }
  // With no permissions set, every command is refused, the shell's own included.
  if (!permissions || !permissions->allows(command, CommandCaller{label, local})) {
    slot->answer(false, json_text(acl_refusal(command)));
    return;
  }

  // The prefix is reserved: an unknown plugin name is answered as not found and is not offered to
  // the dispatcher.
  if (command.starts_with("plugin:")) {
    for (const auto& plugin : kPluginCommands) {
      if (plugin.name != command) continue;
      PluginCall call{app, label_text, command, args, *permissions};
      auto result = plugin.handler(*this, call);
      if (result) {
        slot->answer(true, json_text(*result));
      } else {
        slot->answer(false, json_text(result.error()));
      }
      return;
    }
    slot->answer(false, json_text(command_not_found(command)));
    return;
  }

  // The request lives until the not-found answer is given, so its responder never
  // answers first.
  CommandRequest request{command, std::move(args), label_text, app, Responder(slot),
                         std::string(message)};
  bool known = false;
  if (dispatcher) {
    try {
      known = dispatcher(request);
    } catch (...) {
      auto error = std::current_exception();
      report_exception(error);
      // A throw counts as known, so the not-found answer below is not given on top of the failure.
      known = true;
      slot->answer(false, json_text(fmt::format("command {} failed: {}", command,
                                                describe_exception(error).first)));
    }
  }
  if (!known) slot->answer(false, json_text(command_not_found(command)));
}

// True means that the name and payload were accepted, not that a page was listening. The observer
// sees the event first, on the calling thread; pages get it on the main thread, at once or by
// posting.
bool Bridge::emit(std::optional<std::string> target, std::string event, std::string payload_json) {
  if (!valid_event_name(event) || !Json::accept(payload_json)) return false;
  EmittedEvent emitted{std::move(target), std::move(event), std::move(payload_json)};
  std::function<void(const EmittedEvent&)> observer;
  {
    std::lock_guard lock(mu_);
    observer = observer_;
  }
  if (observer) observer(emitted);
  if (main_->is_main()) {
    deliver_event(emitted);
  } else {
    std::weak_ptr<Bridge> weak = weak_from_this();
    main_->post([weak, emitted = std::move(emitted)] {
      if (auto self = weak.lock()) self->deliver_event(emitted);
    });
  }
  return true;
}

// Listeners are looked up at delivery, so a page that stopped listening while the event was queued
// does not get it.
void Bridge::deliver_event(const EmittedEvent& event) {
  std::vector<std::shared_ptr<WebPage>> targets;
  {
    std::lock_guard lock(mu_);
    for (const auto& [label, entry] : pages_) {
      if (event.target && *event.target != label) continue;
      for (const auto& [id, name] : entry.listeners) {
        if (name == event.event) {
          if (entry.page) targets.push_back(entry.page);
          // One matching listener is enough: a page with two for the same event is handed it once,
          // by name and without a listener id.
          break;
        }
      }
    }
  }
  for (const auto& page : targets) page->deliver_event(event.event, event.payload_json);
}

// Ids come from one counter shared by all pages, so two pages do not get the same id. The page
// must be attached; its listeners last until unlisten, reset, attach or detach removes them.
ShellValue<Json> Bridge::listen(Bridge& self, PluginCall& call) {
  auto event = event_arg(call.args, "listen");
  if (!event) return std::unexpected(event.error());
  std::lock_guard lock(self.mu_);
  auto it = self.pages_.find(call.label);
  if (it == self.pages_.end()) return std::unexpected(std::string("no page in this window"));
  std::uint64_t id = self.next_listener_++;
  it->second.listeners.emplace(id, std::move(*event));
  return Json(id);
}

// Searches only the calling page's listeners, and removes one only when both id and event match.
// An unknown id or another event's id changes nothing and is still answered with null.
ShellValue<Json> Bridge::unlisten(Bridge& self, PluginCall& call) {
  auto event = event_arg(call.args, "unlisten");
  if (!event) return std::unexpected(event.error());
  auto id_it = call.args.find("eventId");
  if (id_it == call.args.end() || !id_it->is_number_unsigned()) {
    return std::unexpected(arg_error("unlisten", "eventId", "expected a listener id"));
  }
  std::lock_guard lock(self.mu_);
  auto page = self.pages_.find(call.label);
  if (page != self.pages_.end()) {
    auto listener = page->second.listeners.find(id_it->get<std::uint64_t>());
    if (listener != page->second.listeners.end() && listener->second == *event) {
      page->second.listeners.erase(listener);
    }
  }
  return Json(nullptr);
}

// No lock may be held here, as emit takes mu_. Its result is ignored: the name has been checked
// and the payload is text written from parsed JSON.
ShellValue<Json> Bridge::emit_all(Bridge& self, PluginCall& call) {
  auto event = event_arg(call.args, "emit");
  if (!event) return std::unexpected(event.error());
  self.emit(std::nullopt, std::move(*event), json_text(payload_arg(call.args)));
  return Json(nullptr);
}

ShellValue<Json> Bridge::emit_to(Bridge& self, PluginCall& call) {
  auto event = event_arg(call.args, "emit_to");
  if (!event) return std::unexpected(event.error());
  // The target is a window label, or an object that names one.
  auto target_it = call.args.find("target");
  std::string target;
  if (target_it != call.args.end() && target_it->is_string()) {
    target = target_it->get<std::string>();
  } else if (target_it != call.args.end() && target_it->is_object() &&
             target_it->contains("label") && (*target_it)["label"].is_string()) {
    target = (*target_it)["label"].get<std::string>();
  } else {
    return std::unexpected(arg_error("emit_to", "target", "expected a window label"));
  }
  // A label without a page is not an error; the event finds no match and the answer is still null.
  self.emit(std::move(target), std::move(*event), json_text(payload_arg(call.args)));
  return Json(nullptr);
}

// Acts on the window the call came from; the label is the one given to receive, not one taken from
// the page's arguments.
ShellValue<Json> Bridge::start_dragging(Bridge&, PluginCall& call) {
  auto window = call.app.window(call.label);
  if (!window) return std::unexpected(std::string("window not found"));
  auto result = window->start_dragging();
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

ShellValue<Json> Bridge::toggle_maximize(Bridge&, PluginCall& call) {
  auto window = call.app.window(call.label);
  if (!window) return std::unexpected(std::string("window not found"));
  auto result = window->toggle_maximize();
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

ShellValue<Json> Bridge::hide_window(Bridge&, PluginCall& call) {
  auto window = call.app.window(call.label);
  if (!window) return std::unexpected(std::string("window not found"));
  auto result = window->hide();
  if (!result) return std::unexpected(result.error());
  return Json(nullptr);
}

// The shell hands no resources to the pages, so there is never one to drop.
ShellValue<Json> Bridge::close_resource(Bridge&, PluginCall& call) {
  auto it = call.args.is_object() ? call.args.find("rid") : call.args.end();
  if (!call.args.is_object() || it == call.args.end() || !it->is_number_unsigned()) {
    return std::unexpected(arg_error("close", "rid", "expected a resource id"));
  }
  return Json(nullptr);
}

// Desktop notifications need no grant here.
ShellValue<Json> Bridge::permission_granted(Bridge&, PluginCall&) { return Json(true); }

ShellValue<Json> Bridge::request_permission(Bridge&, PluginCall&) { return Json("granted"); }

ShellValue<Json> Bridge::notify(Bridge&, PluginCall& call) {
  auto title = string_arg(call.args, "notify", "title");
  if (!title) return std::unexpected(title.error());
  // The title must be there, though it may be empty; an absent or null body is passed on as empty.
  auto body = optional_string_arg(call.args, "notify", "body");
  if (!body) return std::unexpected(body.error());
  auto shown = call.app.notifier().notify(Notification{std::move(*title), std::move(*body)});
  if (!shown) return std::unexpected(shown.error());
  return Json(nullptr);
}

ShellValue<Json> Bridge::open_url(Bridge&, PluginCall& call) {
  auto url = string_arg(call.args, "open_url", "url");
  if (!url) return std::unexpected(url.error());
  // receive has allowed the command itself; this second check is on the address, and the opener is
  // reached only if it passes.
  if (auto allowed = call.permissions.check_open_url(*url); !allowed) {
    return std::unexpected(allowed.error());
  }
  auto opened = call.app.links().open(*url);
  if (!opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace bv
