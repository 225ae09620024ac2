// Builds the scripts that deliver events and answers, and holds the page adapters.
// JSON is valid script, so the texts are spliced in as they are; the line separators
// U+2028 and U+2029 are escaped for script engines that predate their acceptance in
// string literals.
#include "shell/bridge_script.hpp"

#include "core/json.hpp"

namespace bv {
namespace {

void append_json(std::string& out, std::string_view json) {
  for (std::size_t i = 0; i < json.size(); ++i) {
    if (i + 2 < json.size() && static_cast<unsigned char>(json[i]) == 0xE2 &&
        static_cast<unsigned char>(json[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(json[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(json[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(json[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
      continue;
    }
    out += json[i];
  }
}

std::string call_prefix(std::string_view method) {
  std::string out = "window.";
  out += kPageHook;
  out += "&&window.";
  out += kPageHook;
  out += '.';
  out += method;
  out += '(';
  return out;
}

}  // namespace

std::string page_event_script(std::string_view event, std::string_view payload_json) {
  std::string out = call_prefix("event");
  write_json_string(out, event);
  out += ',';
  append_json(out, payload_json);
  out += ");";
  return out;
}

std::string page_answer_script(std::uint64_t call_id, bool ok, std::string_view value_json) {
  std::string out = call_prefix("answer");
  out += std::to_string(call_id);
  out += ok ? ",true," : ",false,";
  append_json(out, value_json);
  out += ");";
  return out;
}

// Permission is the shell's to give; it grants every page, so a notification is
// always handed on, and the page's view of the permission follows the shell's answers.
const std::string_view kNotificationAdapter = R"js((function () {
  'use strict';
  function call(cmd, args) {
    const client = window.bv;
    if (!client || typeof client.invoke !== 'function') return Promise.reject('no command bridge');
    return client.invoke(cmd, args);
  }
  let permission = 'default';

  class ShellNotification extends EventTarget {
    constructor(title, options) {
      if (arguments.length === 0) {
        throw new TypeError("Failed to construct 'Notification': 1 argument required");
      }
      super();
      const o = options == null ? {} : options;
      this.title = String(title);
      this.body = o.body === undefined || o.body === null ? '' : String(o.body);
      this.onshow = null;
      this.onerror = null;
      call('plugin:notification|notify', { title: this.title, body: this.body })
        .then(() => this.fire('show'), () => this.fire('error'));
    }
    fire(type) {
      const event = new Event(type);
      this.dispatchEvent(event);
      const handler = this['on' + type];
      if (typeof handler === 'function') handler.call(this, event);
    }
    close() {}
    static get permission() { return permission; }
    static requestPermission(callback) {
      const asked = call('plugin:notification|request_permission').then((state) => {
        if (state === 'granted' || state === 'denied') permission = state;
        return permission;
      }, () => permission);
      if (typeof callback === 'function') asked.then(callback);
      return asked;
    }
  }

  Object.defineProperty(window, 'Notification',
    { value: ShellNotification, writable: true, configurable: true });

  function ask() {
    call('plugin:notification|is_permission_granted')
      .then((granted) => { if (granted === true) permission = 'granted'; }, () => {});
  }
  // The page-side client loads with the page, after this script.
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', ask, { once: true });
  } else {
    ask();
  }
})();
)js";

// Listens on the window, after the page's own handlers, so a link the page handles
// itself stays the page's.
const std::string_view kLinkAdapter = R"js((function () {
  'use strict';
  const schemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);
  const sameTarget = new Set(['', '_self', '_parent', '_top']);
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const start = e.target instanceof Element ? e.target : e.target && e.target.parentElement;
    const link = start ? start.closest('a[href], area[href]') : null;
    if (!link || typeof link.href !== 'string') return;
    if (sameTarget.has(String(link.target).toLowerCase())) return;
    let url;
    try { url = new URL(link.href); } catch (error) { return; }
    if (!schemes.has(url.protocol)) return;
    const client = window.bv;
    if (!client || typeof client.invoke !== 'function') return;
    e.preventDefault();
    client.invoke('plugin:opener|open_url', { url: link.href })
      .catch((error) => console.error('open ' + link.href + ': ' + error));
  });
})();
)js";

std::span<const std::string_view> page_adapter_scripts() {
  static const std::string_view adapters[] = {kNotificationAdapter, kLinkAdapter};
  return adapters;
}

}  // namespace bv
