// The page's web notifications as the shell's notification commands. Permission is
// the shell's to give; it grants every page, so a notification is always handed on,
// and the page's view of the permission follows the shell's answers.
(function () {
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
