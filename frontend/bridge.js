// Page-side client of the native bridge: commands (invoke), events (listen, emit,
// emitTo) and window drags from elements marked data-drag-region. It talks to the
// native side only through the "bv" message handler and the hook it installs.
(function (root) {
  'use strict';

  let nextCall = 1;
  const pending = new Map();   // call id -> {resolve, reject}
  const handlers = new Map();  // event name -> Set of handlers
  const native = new Map();    // event name -> promise of the native listener id

  function post(message) {
    root.webkit.messageHandlers.bv.postMessage(JSON.stringify(message));
  }

  // Runs a command; resolves with its JSON answer, rejects with its error text.
  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      pending.set(id, { resolve, reject });
      try {
        post({ id, cmd, args: args === undefined ? {} : args });
      } catch (error) {
        pending.delete(id);
        reject(String(error && error.message ? error.message : error));
      }
    });
  }

  function answer(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value);
    else call.reject(value);
  }

  function event(name, payload) {
    const set = handlers.get(name);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler(payload);
      } catch (error) {
        // One failing handler must not keep the event from the others.
        setTimeout(() => { throw error; });
      }
    }
  }

  // Calls handler(payload) for every event of that name; returns the function that
  // stops it. The page asks the native side once per event name.
  function listen(name, handler) {
    let set = handlers.get(name);
    if (!set) {
      set = new Set();
      handlers.set(name, set);
      const registered = invoke('plugin:event|listen', { event: name });
      registered.catch((error) => console.error('listen ' + name + ': ' + error));
      native.set(name, registered);
    }
    set.add(handler);
    let active = true;
    return function unlisten() {
      if (!active) return;
      active = false;
      set.delete(handler);
      if (set.size > 0 || handlers.get(name) !== set) return;
      handlers.delete(name);
      const registered = native.get(name);
      native.delete(name);
      registered.then((eventId) => invoke('plugin:event|unlisten', { event: name, eventId }))
        .catch(() => {});
    };
  }

  function emit(name, payload) {
    return invoke('plugin:event|emit', { event: name, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, name, payload) {
    return invoke('plugin:event|emit_to',
      { target, event: name, payload: payload === undefined ? null : payload });
  }

  if (root.document) {
    root.document.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || !(e.target instanceof Element)) return;
      if (!e.target.hasAttribute('data-drag-region')) return;
      e.preventDefault();
      const cmd = e.detail === 2 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging';
      invoke(cmd).catch(() => {});
    });
  }

  root.__bv_native = { answer, event };
  root.bv = { invoke, listen, emit, emitTo };
})(globalThis);
