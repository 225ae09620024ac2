// The panel page in Debian's Chromium, served from the real asset table with its
// policy: commands it sends, what it renders, and how it reacts to events.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPanel, calls, fire, waitCalls, golden, GOLDEN_AT } from './browser_support.js';

const HOUR = 3600e3;
const DAY = 86400e3;

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

const ABSENT = ['m', 'a', 'x', 'g', 'openrouter', 'deepseek', 'kimi', 'minimax', 'openai', 'anthropic', 'copilot', 'kiro',
  'jetbrains'].map((id) => ({ id, state: 'not_detected', visibility: 'auto', detected: false, reading: null, error: null }));

// A payload with one Claude reading: 37 % of the 5-hour window used (resets in 2 h)
// and 61 % of the week (resets in 4 days); no other source is on this computer.
function claudeOnly(over = {}) {
  const fiveAt = GOLDEN_AT + 2 * HOUR;
  const weekAt = GOLDEN_AT + 4 * DAY;
  return {
    at: GOLDEN_AT, antigravity: null, antigravityError: null, antigravityAge: null, codex: null, codexError: null,
    codexAge: null, claudeError: null, manus: null, manusError: null, grok: null, grokError: null, demo: false,
    claude: { ageSeconds: 25, fiveHour: { used_percentage: 37, resets_at: fiveAt / 1000 },
      sevenDay: { used_percentage: 61, resets_at: weekAt / 1000 } },
    providers: [{ id: 'c', name: 'claude', kind: 'local_cli', state: 'ok', visibility: 'auto', detected: true, ageS: 25,
      error: null, reading: { plan: null, balances: [], spend: [], renewsAt: null, detail: [], windows: [
        { id: 'c:5h', kind: 's', leftPct: 63, resetsAt: fiveAt, group: null, mins: 300, groupId: 'c:main' },
        { id: 'c:w', kind: 'w', leftPct: 39, resetsAt: weekAt, group: null, mins: 10080, groupId: 'c:main' }] } },
    ...ABSENT],
    ...over,
  };
}

// Paces are fractions; compare them to four places.
function roundPaces(items) {
  const r = (v) => (typeof v === 'number' ? Math.round(v * 1e4) / 1e4 : v);
  return items.map((i) => ({ ...i, pace: r(i.pace), gauges: i.gauges.map((g) => ({ ...g, pace: r(g.pace) })) }));
}

// Runs body({page, problems}) on a fresh panel page, closed afterwards.
async function withPanel(options, body) {
  const panel = await openPanel(browser, server.base, options);
  try {
    await body(panel);
  } finally {
    await panel.context.close();
  }
}

const lastArgs = async (page, cmd) => (await calls(page, cmd)).at(-1)?.args;
const settingsWritten = async (page) => (await calls(page, 'settings_write')).map((c) => JSON.parse(c.args.text));

async function snapshot(page, payload) {
  const acks = (await calls(page, 'ack')).length;
  await fire(page, 'snapshot', payload);
  await waitCalls(page, 'ack', acks + 1);
}

// Waits for the fit that follows the latest render.
async function settled(page) {
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
}

test('a payload gives the exact status item and strip lists, an ack with its time and a fitted window', async () => {
  await withPanel({ fixtures: { settings_read: '{"welcomed":true,"keptKey":{"a":1}}' } }, async ({ page, problems }) => {
    const before = await calls(page);
    assert.deepEqual(before.find((c) => c.cmd === 'set_tray_items').args.items,
      [{ title: '–', tip: 'Brimvane Zorovoz', gauges: [] }], 'before any payload: the placeholder item');
    assert.ok(before.findIndex((c) => c.cmd === 'settings_read') < before.findIndex((c) => c.cmd === 'ready'));

    await snapshot(page, claudeOnly());
    assert.deepEqual(await lastArgs(page, 'ack'), { at: GOLDEN_AT });
    const weekPace = Math.round(((61 - 400 / 7) / (100 / 7)) * 1e4) / 1e4;
    const item = {
      title: 'Claude Code 39% left', level: 39, pace: weekPace, grey: false, used: false, name: 'Claude Code', left: 39,
      key: 'c', tail: 'left', tip: 'Claude Code — 5-hour limit: 63% left, 37% used · Weekly limit: 39% left, 61% used',
      gauges: [
        { letter: 'S', level: 63, pace: -1, text: '63%', mark: 40, reset: '12:30 PM' },
        { letter: 'W', level: 39, pace: weekPace, text: '39%', mark: 57, reset: 'Jan 19 10:30 AM' }],
    };
    assert.deepEqual(roundPaces((await lastArgs(page, 'set_tray_items')).items), [item]);
    assert.deepEqual(roundPaces((await lastArgs(page, 'set_strip_items')).items), [{ ...item, id: 'c:main', start: null }]);

    const history = await lastArgs(page, 'history_append');
    assert.deepEqual(history.line.split('\n').map((l) => JSON.parse(l)),
      [{ at: GOLDEN_AT, id: 'c:5h', left: 63 }, { at: GOLDEN_AT, id: 'c:w', left: 39 }]);

    await settled(page);
    const fitted = await lastArgs(page, 'resize_popover');
    const measured = await page.evaluate(() => {
      const h = (id) => document.getElementById(id).offsetHeight;
      return { height: Math.ceil(document.getElementById('list').scrollHeight + h('top') + h('foot') + h('upd') + 2),
        barTop: Math.round(document.getElementById('top').getBoundingClientRect().top) };
    });
    assert.deepEqual(fitted, { height: measured.height, barTopPt: measured.barTop });
    assert.ok(Number.isInteger(fitted.height) && fitted.height >= 120, `height ${fitted.height}`);

    // A settings change writes the whole object, keys the page does not know included.
    await page.click('button[data-act="theme"]');
    const written = (await settingsWritten(page)).at(-1);
    assert.equal(written.theme, 'dark');
    assert.deepEqual(written.keptKey, { a: 1 });
    assert.deepEqual(written.alerts, [90, 95]);
    assert.deepEqual(problems, []);
  });
});

test('ticked groups go to the status item in bar order, worded as one sentence', async () => {
  const payload = claudeOnly();
  payload.claude.models = [{ name: 'Opus', used_percentage: 12, resets_at: (GOLDEN_AT + 4 * DAY) / 1000 }];
  const cases = [
    { settings: { bar: ['c:m:Opus', 'c:main'] }, titles: ['Claude Opus 88%', 'Claude Code 39% left'] },
    { settings: { bar: ['gone', 'c:m:Opus'] }, titles: ['Claude Opus 88% left'] },
    { settings: { bar: ['c:main', 'c:m:Opus'], used: ['c'] }, titles: ['Claude Code 61%', 'Claude Opus 12% used'] },
  ];
  for (const { settings, titles } of cases) {
    await withPanel({ fixtures: { settings_read: JSON.stringify({ welcomed: true, ...settings }) } }, async ({ page }) => {
      await snapshot(page, payload);
      const items = (await lastArgs(page, 'set_tray_items')).items;
      assert.deepEqual(items.map((i) => i.title), titles, JSON.stringify(settings));
    });
  }
});

test('the golden payload renders every card and sends whole-number levels the native reader accepts', async () => {
  await withPanel({}, async ({ page, problems }) => {
    await snapshot(page, golden());
    assert.deepEqual(await lastArgs(page, 'ack'), { at: GOLDEN_AT });
    assert.ok(await page.locator('section.card').count() >= 14);
    const whole = (v) => Number.isInteger(v) && v >= 0 && v <= 255;
    for (const cmd of ['set_tray_items', 'set_strip_items']) {
      const { items } = await lastArgs(page, cmd);
      assert.ok(items.length > 0, cmd);
      for (const i of items) {
        assert.equal(typeof i.title, 'string');
        assert.ok(i.level == null || whole(i.level), `${cmd} ${i.title} level ${i.level}`);
        assert.ok(i.gauges.length <= 2);
        for (const g of i.gauges) assert.ok(typeof g.letter === 'string' && whole(g.level), `${cmd} ${i.title} gauge`);
      }
    }
    await settled(page);
    const { height } = await lastArgs(page, 'resize_popover');
    const cap = await page.evaluate(() => Math.max(120, screen.availHeight - 12));
    assert.equal(height, cap, 'a long list is held to the screen less its margins');
    assert.deepEqual(problems, []);
  });
});

test('an unchanged card keeps its element and focus; a changed one is replaced', async () => {
  await withPanel({}, async ({ page }) => {
    const payload = golden();
    await snapshot(page, payload);
    await page.evaluate(() => {
      for (const s of document.querySelectorAll('section.card')) s.__seen = true;
      document.querySelector('section.card[data-key="m"] [data-card-head]').focus();
    });
    payload.at += 60e3;
    payload.grok.usedPercent = 80;
    await snapshot(page, payload);
    const after = await page.evaluate(() => ({
      kept: [...document.querySelectorAll('section.card')].filter((s) => s.__seen).map((s) => s.dataset.key),
      all: [...document.querySelectorAll('section.card')].map((s) => s.dataset.key),
      focused: document.activeElement.closest('section.card')?.dataset.key,
      grok: document.querySelector('section.card[data-key="g"]').textContent,
    }));
    assert.deepEqual(after.kept, after.all.filter((k) => k !== 'g'));
    assert.equal(after.focused, 'm');
    assert.match(after.grok, /20% left/);
  });
});

test('two Refresh presses within 45 s send one refresh; after 45 s without a payload it can be pressed again', async () => {
  await withPanel({}, async ({ page }) => {
    await snapshot(page, claudeOnly());
    const refresh = page.locator('button[data-act="refresh"]');
    await refresh.click();
    await refresh.click({ force: true });
    await page.clock.runFor(30e3);
    await refresh.click({ force: true });
    assert.equal((await calls(page, 'refresh')).length, 1);
    assert.equal(await refresh.isDisabled(), true);
    await page.clock.runFor(16e3);
    await refresh.click();
    assert.equal((await calls(page, 'refresh')).length, 2);
    await snapshot(page, claudeOnly({ at: GOLDEN_AT + 60e3 }));
    assert.equal(await refresh.isDisabled(), false, 'a payload ends the refresh');
  });
});

test('uncaught errors are reported five times per page load at most', async () => {
  await withPanel({}, async ({ page }) => {
    // A listener's exception reaches the page's catcher like any uncaught error; the
    // rejection comes last, as the sixth.
    await page.evaluate(() => {
      let n = 0;
      document.addEventListener('boom', () => { n += 1; throw new TypeError('boom ' + n); });
      for (let i = 1; i <= 5; i++) document.dispatchEvent(new Event('boom'));
      Promise.reject(new Error('sixth'));
    });
    await page.waitForTimeout(300);
    const reports = (await calls(page, 'report_js_error')).map((c) => c.args);
    assert.deepEqual(reports.map((r) => r.message), [1, 2, 3, 4, 5].map((i) => 'TypeError: boom ' + i));
    assert.ok(reports.every((r) => r.page === 'main' && r.stack.includes('boom')));
  });
});

test('card order: a drag under 4 points is a click; a longer drag and Alt with an arrow save the new order', async () => {
  await withPanel({ height: 900 }, async ({ page }) => {
    await snapshot(page, golden());
    const keys = () => page.evaluate(() => [...document.querySelectorAll('section.card')].map((s) => s.dataset.key));
    const start = await keys();
    const head = async (key) => page.locator(`section.card[data-key="${key}"] [data-card-head] h2`).boundingBox();
    const drag = async (from, to) => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 4 });
      await page.mouse.up();
    };
    const m = await head('m');
    const writes = (await calls(page, 'settings_write')).length;
    await drag({ x: m.x + 5, y: m.y + 5 }, { x: m.x + 8, y: m.y + 5 });
    assert.deepEqual(await keys(), start);
    assert.equal((await calls(page, 'settings_write')).length, writes, 'a click saves no order');

    const a = await head('a');
    await drag({ x: a.x + 5, y: a.y + 5 }, { x: m.x + 5, y: m.y + 2 });
    const saved = (await settingsWritten(page)).at(-1).cardOrder;
    assert.equal(saved[0], 'a');
    assert.deepEqual([...saved].sort(), [...start].sort());
    assert.equal((await keys())[0], 'a');

    // Alt with an arrow on a focused heading swaps the card with its neighbour.
    await page.focus('section.card[data-key="a"] [data-card-head]');
    await page.keyboard.press('Alt+ArrowDown');
    assert.deepEqual((await keys()).slice(0, 2), ['m', 'a']);
    assert.deepEqual((await settingsWritten(page)).at(-1).cardOrder.slice(0, 2), ['m', 'a']);
    assert.equal(await page.evaluate(() => document.activeElement.closest('section.card').dataset.key), 'a');
  });
});

test('settings text that is not JSON gives the defaults and the welcome view', async () => {
  await withPanel({ fixtures: { settings_read: '{"welcomed":tru' } }, async ({ page }) => {
    await snapshot(page, claudeOnly());
    assert.equal(await page.locator('#list h1').textContent(), 'Welcome to Brimvane Zorovoz');
    await page.click('button[data-act="start"]');
    const written = (await settingsWritten(page)).at(-1);
    assert.equal(written.welcomed, true);
    assert.deepEqual({ alerts: written.alerts, lang: written.lang, hidden: written.hidden, bar: written.bar },
      { alerts: [90, 95], lang: 'auto', hidden: [], bar: [] });
    assert.deepEqual(await page.locator('section.card').evaluateAll((l) => l.map((s) => s.dataset.key)), ['c']);
  });
});

test('events: refit fits again, strip-order is stored, theme-flip switches and tells the other windows', async () => {
  await withPanel({}, async ({ page }) => {
    await snapshot(page, claudeOnly());
    await settled(page);
    const fits = (await calls(page, 'resize_popover')).length;
    await fire(page, 'refit', null);
    await waitCalls(page, 'resize_popover', fits + 1);

    await fire(page, 'strip-order', ['c:main', 'x:codex']);
    assert.deepEqual((await settingsWritten(page)).at(-1).stripOrder, ['c:main', 'x:codex']);

    await fire(page, 'theme-flip', null);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal((await settingsWritten(page)).at(-1).theme, 'dark');
    const emitted = (await calls(page, 'plugin:event|emit')).map((c) => c.args);
    assert.deepEqual(emitted.filter((e) => e.event === 'theme'), [{ event: 'theme', payload: 'dark' }]);
  });
});

test('a window drag starts only from an element that carries the drag mark', async () => {
  await withPanel({}, async ({ page }) => {
    await snapshot(page, claudeOnly());
    const drags = async () => (await calls(page, 'plugin:window|start_dragging')).length;
    await page.click('.bar button[data-act="close"]');
    assert.equal(await drags(), 0, 'a button in the bar');
    assert.equal((await calls(page, 'close_panel')).length, 1);
    await page.click('section.card [data-card-head] h2');
    assert.equal(await drags(), 0, 'a card heading');
    await page.click('.bar .hint');
    assert.equal(await drags(), 1);
    assert.deepEqual(await lastArgs(page, 'set_pinned'), { on: true }, 'a press on the bar pins the panel');
  });
});
