// The scene's end-to-end page: starts the native scene, reads its state, asks an unknown
// cat, stops it, and paints one square per check, rgb(0, 200, b) when it passed and
// rgb(220, 0, b) when it failed, with b = 40 + 20 * index.
(() => {
  'use strict';
  const names = ['start', 'loaded', 'state', 'unknown cat', 'stop', 'quiet after stop'];
  const squares = names.map((name, i) => {
    const square = document.createElement('div');
    square.className = 'check';
    square.title = name;
    square.style.left = (10 + 45 * i) + 'px';
    document.body.appendChild(square);
    return square;
  });
  const mark = (i, ok) => {
    squares[i].style.background = ok ? `rgb(0, 200, ${40 + 20 * i})` : `rgb(220, 0, ${40 + 20 * i})`;
  };
  const seen = [];
  const waiters = [];
  bv.listen('cats-event', (event) => {
    seen.push(event);
    for (const w of waiters.splice(0)) w();
  });
  const waitFor = (test, ms) => new Promise((resolve) => {
    const deadline = Date.now() + ms;
    const look = () => {
      const found = seen.find(test);
      if (found || Date.now() > deadline) { resolve(found || null); return; }
      waiters.push(look);
      setTimeout(look, 100);
    };
    look();
  });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  (async () => {
    const run = async (i, check) => {
      let ok = false;
      try { ok = (await check()) === true; } catch (error) { ok = false; }
      mark(i, ok);
    };
    await run(0, async () => {
      const answer = await bv.invoke('cats_native_start', {});
      return answer && answer.ok === true && answer.cats === 'isane,emane' && typeof answer.roots === 'string';
    });
    await run(1, async () => {
      const loaded = await waitFor((e) => e && e.t === 'loaded', 10000);
      return !!loaded && Array.isArray(loaded.cats) && loaded.cats.length === 2 && loaded.cats[0].cat === 'isane';
    });
    await run(2, async () => {
      const state = await bv.invoke('cats_native_state', {});
      return state.running === true && state.stats !== null && typeof state.stats === 'object'
        && state.events.some((e) => e.t === 'loaded');
    });
    await run(3, async () => {
      const code = await bv.invoke('cats_intent', { cat: 'nobody', intent: 'click' });
      const event = await waitFor((e) => e && e.t === 'unavailable' && e.cat === 'nobody', 5000);
      return code === -4 && !!event && event.why === 'no such cat';
    });
    let countAtStop = 0;
    await run(4, async () => {
      const answer = await bv.invoke('cats_native_stop', {});
      countAtStop = seen.length;
      const state = await bv.invoke('cats_native_state', {});
      return answer === null && state.running === false && state.stats === null;
    });
    await run(5, async () => {
      await sleep(1500);
      return seen.length === countAtStop;
    });
  })();
})();
