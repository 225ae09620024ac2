// The stage's end-to-end page: starts the scene on a stage line low in the window, waits for
// the birds to show, then waits for the test's clicks and window move, and finally hides the
// stage. One square per check: rgb(0, 200, b) passed, rgb(220, 0, b) failed, b = 40 + 20 * i.
// Once the birds show, four squares below give the stage window's top-left based frame as
// rgb(u >> 8, u & 255, tag) with u = v + 2048 and tags 13, 17, 19 and 23 for x, y, width
// and height.
(() => {
  'use strict';
  const names = ['start', 'placed', 'birds shown', 'bird clicked', 'page clicked', 'follows parent',
                 'hidden by the page'];
  const square = (cls, i) => {
    const s = document.createElement('div');
    s.className = cls;
    s.style.left = (10 + 45 * i) + 'px';
    document.body.appendChild(s);
    return s;
  };
  const squares = names.map((name, i) => square('check', i));
  const codes = [0, 1, 2, 3].map((i) => square('code', i));
  const mark = (i, ok) => {
    squares[i].style.background = ok ? `rgb(0, 200, ${40 + 20 * i})` : `rgb(220, 0, ${40 + 20 * i})`;
  };
  const seen = [];
  bv.listen('cats-event', (event) => { seen.push(event); });
  let pageClicks = 0;
  document.addEventListener('click', () => { pageClicks += 1; });
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (test, ms) => {
    const deadline = Date.now() + ms;
    for (;;) {
      const found = await test();
      if (found || Date.now() > deadline) return found || null;
      await sleep(200);
    }
  };
  const stats = async () => (await bv.invoke('cats_native_state', {})).stats;

  (async () => {
    const run = async (i, check) => {
      let ok = false;
      try { ok = (await check()) === true; } catch (error) { ok = false; }
      mark(i, ok);
      return ok;
    };
    await run(0, async () => (await bv.invoke('cats_native_start', {})).ok === true);
    await run(1, async () => {
      await bv.invoke('cats_stage', { left: 20, top: 230, width: 400, scale: 0.12 });
      return !!(await until(() => seen.find((e) => e.t === 'state' && e.running === true), 15000));
    });
    let shownWindow = null;
    // Shown: the clips are measured (their completions run on the main queue) and both birds
    // have put pictures on the screen.
    await run(2, async () => {
      const s = await until(async () => {
        const now = await stats();
        return now && now.window.measured && now.window.visible && now.cats.length === 2
          && now.cats.every((c) => c.rendererPresented > 0) ? now : null;
      }, 60000);
      if (!s) return false;
      await sleep(1500);  // let the entry settle so that the birds stand still enough
      shownWindow = (await stats()).window;
      [13, 17, 19, 23].forEach((tag, i) => {
        const u = Math.round(shownWindow.frameCG[i]) + 2048;
        codes[i].style.background = `rgb(${u >> 8}, ${u & 255}, ${tag})`;
      });
      return true;
    });
    // The click on a bird also reaches the page beneath, as every click on the stage does.
    let clicksBefore = 0;
    await run(3, async () => {
      const ok = !!(await until(() => seen.find((e) => e.t === 'clicked'), 60000));
      await sleep(300);
      clicksBefore = pageClicks;
      return ok;
    });
    await run(4, async () => !!(await until(() => pageClicks > clicksBefore, 60000))
      && seen.filter((e) => e.t === 'clicked').length === 1);
    await run(5, async () => {
      const before = shownWindow;
      const offset = (w) => [w.frameCG[0] - w.parentCG[0], w.frameCG[1] - w.parentCG[1]];
      const moved = await until(async () => {
        const w = (await stats()).window;
        return w.parentCG[0] !== before.parentCG[0] ? w : null;
      }, 60000);
      if (!moved) return false;
      await sleep(500);
      const after = (await stats()).window;
      const [a, b] = [offset(before), offset(after)];
      return Math.abs(a[0] - b[0]) <= 1 && Math.abs(a[1] - b[1]) <= 1;
    });
    await run(6, async () => {
      await bv.invoke('cats_visible', { visible: false });
      const stopped = await until(() => seen.find((e) => e.t === 'state' && e.running === false), 10000);
      const s = await stats();
      return !!stopped && stopped.why === 'page' && s.running === false && s.window.visible === false;
    });
  })();
})();
