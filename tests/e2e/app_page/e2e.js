// The end-to-end page: runs its checks against the running program and paints one
// square per check, rgb(0, 200, b) when it passed and rgb(220, 0, b) when it failed,
// with b = 40 + 20 * index, so the test reads the outcome from a screenshot. It quits
// the program when the program tells it it was launched again.
(() => {
  'use strict';
  const names = ['ack', 'argument error', 'version', 'not found', 'page event', 'acl refusal',
    'inline script blocked', 'status item click', 'lone surrogate'];
  const squares = names.map((name, i) => {
    const square = document.createElement('div');
    square.className = 'check';
    square.title = name;
    square.style.left = (10 + 45 * i) + 'px';
    document.body.appendChild(square);
    return square;
  });
  function mark(i, ok) {
    squares[i].style.background = ok ? `rgb(0, 200, ${40 + 20 * i})` : `rgb(220, 0, ${40 + 20 * i})`;
  }
  async function rejection(promise) {
    try { await promise; return null; } catch (error) { return String(error); }
  }
  function withTimeout(promise, ms) {
    return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject('timeout'), ms))]);
  }

  bv.listen('e2e-clicked', (where) => mark(7, where && where.x === 12 && where.y === 34));
  bv.listen('e2e-reopened', () => bv.invoke('quit'));

  (async () => {
    const checks = [
      async () => (await bv.invoke('ack', { at: Date.now() })) === null,
      async () => (await rejection(bv.invoke('ack', { at: -1 }))
        || '').startsWith('invalid args `at` for command `ack`'),
      async () => /^\d+\.\d+\.\d+/.test(await bv.invoke('app_version')),
      async () => (await rejection(bv.invoke('Ack', { at: 1 }))) === 'Command Ack not found',
      async () => {
        const got = new Promise((resolve) => {
          const stop = bv.listen('e2e-echo', (payload) => { stop(); resolve(payload); });
        });
        await bv.emit('e2e-echo', { n: 1 });
        const payload = await withTimeout(got, 10000);
        return payload && payload.n === 1;
      },
      async () => (await rejection(bv.invoke('plugin:process|restart')))
        === 'Command plugin:process|restart not allowed by ACL',
      async () => window.inlineRan !== true,
    ];
    for (let i = 0; i < checks.length; i++) {
      let ok = false;
      try { ok = await checks[i](); } catch (error) { ok = false; }
      mark(i, ok === true);
    }
    // Half a surrogate pair in a page string still reaches the native side, as U+FFFD.
    try {
      await withTimeout(bv.invoke('history_replace', { text: '' }), 10000);
      await withTimeout(bv.invoke('history_append', { line: 'a\ud800b' }), 10000);
      mark(8, (await withTimeout(bv.invoke('history_read'), 10000)) === 'a\ufffdb\n');
    } catch (error) {
      mark(8, false);
    }
  })();
})();
