// The main view's render in headless Chromium: a payload with 14 cards and four
// accounts in which one cell changes each time, drawn with child patching and with
// a full rewrite of the list, side by side in one run. Each timing covers building
// the groups and the markup, the document update and the layout that follows.
// Run through the build's bench_pages target; prints medians and the goal check.
import { startServer, launchBrowser, openPanel, golden } from '../../tests/frontend/browser_support.js';

const ROUNDS = Number(process.env.BV_BENCH_ROUNDS ?? 400);

function inPage({ payload, rounds }) {
  return (async () => {
    const [{ mainItems }, { patchChildren, rewriteChildren }, { buildGroups, visibleGroups }, { TABLES }, { translator },
      { readSettings }] = await Promise.all(['/views.js', '/patch.js', '/gauges.js', '/locales/index.js', '/i18n.js',
      '/settings.js'].map((m) => import(m)));
    const t = translator(TABLES.en, TABLES.en);
    const settings = readSettings('{"welcomed":true}').settings;
    const now = payload.at;
    const ctxOf = (p) => {
      const groups = buildGroups(p, settings, t, now);
      return { t, settings, payload: p, groups, visible: visibleGroups(groups, settings), now, locale: 'en-US',
        view: 'main', pinned: false, refreshing: false, opened: new Set(), points: [], quitAsked: false, update: null,
        historyGroup: null, historyDays: 7, claudeLoginOpened: false, screenWidth: 1280 };
    };
    document.getElementById('app').hidden = true;
    const make = () => {
      const el = document.createElement('div');
      el.className = 'list';
      el.style.width = '380px';
      document.body.append(el);
      return el;
    };
    const patched = make();
    const rewritten = make();
    const times = { patch: [], rewrite: [] };
    let cards = 0;
    const draw = (container, write, used) => {
      const start = performance.now();
      payload.claude.fiveHour.used_percentage = used;
      const items = mainItems(ctxOf(payload));
      write(container, items);
      void container.offsetHeight;
      cards = container.querySelectorAll('section.card').length;
      return performance.now() - start;
    };
    for (let i = 0; i < 20; i++) { draw(patched, patchChildren, 30 + (i % 2)); draw(rewritten, rewriteChildren, 30 + (i % 2)); }
    for (let i = 0; i < rounds; i++) {
      const used = 30 + (i % 2);
      if (i % 2) {
        times.patch.push(draw(patched, patchChildren, used));
        times.rewrite.push(draw(rewritten, rewriteChildren, used));
      } else {
        times.rewrite.push(draw(rewritten, rewriteChildren, used));
        times.patch.push(draw(patched, patchChildren, used));
      }
    }
    return { times, cards };
  })();
}

const stats = (list) => {
  const s = [...list].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95) };
};

const server = await startServer();
const browser = await launchBrowser();
try {
  const payload = golden();
  const accounts = (payload.accounts ?? []).length + Object.keys(payload.accountDefault ?? {}).length;
  const { page } = await openPanel(browser, server.base, { width: 380, clock: false });
  const { times, cards } = await page.evaluate(inPage, { payload, rounds: ROUNDS });
  const patch = stats(times.patch);
  const rewrite = stats(times.rewrite);
  const ratio = patch.median / rewrite.median;
  const f = (v) => v.toFixed(3);
  console.log(`main view, ${cards} cards, ${accounts} accounts, one cell changed, ${ROUNDS} renders each`);
  console.log(`child patching   median ${f(patch.median)} ms  p95 ${f(patch.p95)} ms`);
  console.log(`full rewrite     median ${f(rewrite.median)} ms  p95 ${f(rewrite.p95)} ms`);
  console.log(`patching / rewrite ${ratio.toFixed(2)}; goal (under 4 ms, at most half): ${
    patch.median < 4 && ratio <= 0.5 ? 'met' : 'missed'}`);
} finally {
  await browser.close();
  server.stop();
}
