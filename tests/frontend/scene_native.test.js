// The native engine's driver in Debian's Chromium against the stub bridge, on
// Playwright's clock: the panel when cats_native_start answers ok, and the strip's
// scene modes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPanel, openStrip, calls, fire, waitCalls, GOLDEN_AT } from './browser_support.js';
import { servePack } from './world_pack_fixture.js';

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

// The document's visibility under the test's control, and the sounds started.
function pageHooks() {
  Object.defineProperty(Document.prototype, 'visibilityState', { get: () => window.__vis ?? 'visible', configurable: true });
  window.__setVisible = (on) => { window.__vis = on ? 'visible' : 'hidden'; document.dispatchEvent(new Event('visibilitychange')); };
  window.__sounds = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, offset) {
    window.__sounds.push({ offset: offset ?? 0 });
    return start.apply(this, arguments);
  };
}

const claudeAt = (pct, at = GOLDEN_AT) => ({ at, demo: false, providers: [{ id: 'c', name: 'claude', kind: 'local_cli', state: 'ok',
  visibility: 'auto', ageS: 10, error: null,
  reading: { plan: null, windows: [{ id: 'c:5h', kind: 's', leftPct: pct, resetsAt: at + 3600e3, group: null, mins: 300 }],
    balances: [], spend: [], renewsAt: null, detail: [] } }] });

async function withNative(options, body) {
  const panel = await openPanel(browser, server.base, { scene: true, ...options,
    fixtures: { cats_native_start: { ok: true }, user_idle_seconds: 0, cats_intent: 0, ...(options.fixtures ?? {}) },
    setup: async (page) => {
      await servePack(page);
      await page.addInitScript(pageHooks);
      if (options.storage) await page.addInitScript((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, options.storage);
    } });
  try {
    await body(panel);
    assert.deepEqual(panel.problems, []);
  } finally {
    await panel.context.close();
  }
}

const intents = async (page, cat) => (await calls(page, 'cats_intent')).filter((c) => !cat || c.args.cat === cat).map((c) => c.args.intent);

test('an engine that starts: stage edge on third-decimal changes, visibility, moods with one "reset", one greeting', async () => {
  await withNative({}, async ({ page }) => {
    await waitCalls(page, 'cats_native_start');
    assert.deepEqual((await calls(page, 'cats_native_start'))[0].args, { cats: null });
    await fire(page, 'snapshot', claudeAt(10));
    await page.clock.runFor(1100);
    const stage = (await calls(page, 'cats_stage')).at(-1).args;
    const box = await page.locator('#world .stage').boundingBox();
    assert.ok(Math.abs(stage.top - (box.y + 0.55 * box.height)) < 1e-6 && stage.width === box.width);
    assert.ok(Math.abs(stage.scale - (0.41121 * box.height) / box.width) < 1e-9);
    assert.deepEqual((await calls(page, 'panel_world_hit')).at(-1).args, { height: Math.round(box.y), rects: [] });
    assert.equal(await page.locator('#world .stage').getAttribute('data-mode'), 'native');
    assert.deepEqual((await calls(page, 'cats_visible')).map((c) => c.args.visible), [true]);
    assert.deepEqual((await intents(page, 'emane')).filter((i) => i.startsWith('mood:')), ['mood:stale', 'mood:low']);
    const stages = (await calls(page, 'cats_stage')).length;
    await page.clock.runFor(3000);
    assert.equal((await calls(page, 'cats_stage')).length, stages, 'no change, nothing sent');
    await page.setViewportSize({ width: 420, height: 600 });
    await page.clock.runFor(1100);
    assert.ok((await calls(page, 'cats_stage')).length > stages);

    // Low to ready: "reset" once, then nothing until the mood changes.
    await fire(page, 'snapshot', claudeAt(90));
    await page.clock.runFor(3000);
    assert.deepEqual((await intents(page, 'isane')).filter((i) => i.startsWith('mood:')), ['mood:stale', 'mood:low', 'mood:reset']);

    // One greeting; hidden and seen again within 4 hours: none.
    assert.equal((await intents(page, 'emane')).filter((i) => i === 'greet').length, 1);
    const greetAt = Number(await page.evaluate(() => localStorage.getItem('world.native.greetAt')));
    assert.ok(greetAt >= GOLDEN_AT && greetAt < GOLDEN_AT + 5000, String(greetAt));
    await page.evaluate(() => window.__setVisible(false));
    await page.clock.runFor(60e3);
    await page.evaluate(() => window.__setVisible(true));
    await page.clock.runFor(2000);
    assert.equal((await intents(page, 'emane')).filter((i) => i === 'greet').length, 1);
    assert.deepEqual((await calls(page, 'cats_visible')).map((c) => c.args.visible), [true, false, true]);
  });
});

test('idle time asked at most every 2 s; idle 90 s puts the second bird to sleep, not the first', async () => {
  await withNative({ fixtures: { user_idle_seconds: 90 } }, async ({ page }) => {
    await fire(page, 'snapshot', claudeAt(80));
    await page.clock.runFor(20e3);
    const asks = (await calls(page, 'user_idle_seconds')).map((c) => c.at);
    assert.ok(asks.length >= 8 && asks.length <= 11, `${asks.length} asks in 20 s`);
    for (let i = 1; i < asks.length; i++) assert.ok(asks[i] - asks[i - 1] >= 2000);
    assert.ok((await intents(page, 'emane')).includes('sleep'));
    assert.ok(!(await intents(page, 'isane')).includes('sleep'));
    assert.equal((await intents(page, 'emane')).filter((i) => i === 'greet').length, 0, 'nobody there: no greeting');
  });
  await withNative({ fixtures: { user_idle_seconds: 10 } }, async ({ page }) => {
    await fire(page, 'snapshot', claudeAt(80));
    await page.clock.runFor(40e3);
    assert.equal((await calls(page, 'user_idle_seconds')).length, 1, 'the next ask waits until 1 s before the threshold');
    await page.clock.runFor(10e3);
    assert.equal((await calls(page, 'user_idle_seconds')).length, 2);
  });
});

test('an engine "started" event plays the bird\'s sound from its frame; a start undone when a stop came first', async () => {
  await withNative({ storage: { 'world.sound': '1' } }, async ({ page }) => {
    await fire(page, 'snapshot', claudeAt(80));
    await page.clock.runFor(1100);
    await fire(page, 'cats-event', { t: 'started', cat: 'isane', clip: 'elab', frame: 30 });
    await page.waitForFunction(() => window.__sounds.length > 0);
    const [sound] = await page.evaluate(() => window.__sounds);
    // Frame 30 at 60 a second, plus the time the file took to load.
    assert.ok(sound.offset >= 0.5 && sound.offset < 1, String(sound.offset));
    // Past the clip's sound: nothing plays.
    await fire(page, 'cats-event', { t: 'started', cat: 'emane', clip: 'elab', frame: 70 });
    await fire(page, 'cats-event', { t: 'started', cat: 'emane', clip: '../../x', frame: 0 });
    await page.clock.runFor(500);
    assert.equal(await page.evaluate(() => window.__sounds.length), 1);
  });
  await withNative({ fixtures: { cats_native_start: { __after: 3000, value: { ok: true } } } }, async ({ page }) => {
    await waitCalls(page, 'cats_native_start');
    await page.click('button[data-act="settings"]');
    await page.locator('[data-block="world"]').getByLabel('Zorovoz on the panel').uncheck();
    assert.equal((await calls(page, 'cats_native_stop')).length, 0);
    await page.clock.runFor(3500);
    await waitCalls(page, 'cats_native_stop');
    assert.equal(await page.locator('#world').isHidden(), true);
    assert.equal((await calls(page, 'cats_stage')).length, 0);
    // Switched on, and off and on again before the answer: the older start is undone, the newer one runs.
    const block = page.locator('[data-block="world"]');
    await block.getByLabel('Zorovoz on the panel').check();
    await page.clock.runFor(500);
    await block.getByLabel('Zorovoz on the panel').uncheck();
    await block.getByLabel('Zorovoz on the panel').check();
    await waitCalls(page, 'cats_native_start', 3);
    await page.clock.runFor(4000);
    await waitCalls(page, 'cats_native_stop', 2);
    await page.locator('#world .stage[data-mode="native"]').waitFor({ state: 'attached' });
  });
});

test('sidesteps: toward the pointer over the stage, as a fraction of its width', async () => {
  await withNative({}, async ({ page }) => {
    await fire(page, 'snapshot', claudeAt(80));
    await page.clock.runFor(1100);
    const box = await page.locator('#world .stage').boundingBox();
    for (let i = 0; i < 60; i++) {
      await page.mouse.move(box.x + box.width * 0.8 + (i % 2), box.y + box.height / 2);
      await page.clock.runFor(5000);
    }
    const steps = (await intents(page)).filter((i) => i.startsWith('step:'));
    assert.ok(steps.length >= 1, 'a sidestep within 5 minutes');
    const toward = (await calls(page, 'cats_intent')).filter((c) => c.args.intent.startsWith('step:toward:'));
    assert.ok(toward.length >= 1 && toward.every((c) => c.args.cat === 'emane'), JSON.stringify(steps));
    assert.match(toward[0].args.intent, /^step:toward:0\.8\d\d$/);
  });
});

async function withStrip(options, body) {
  const strip = await openStrip(browser, server.base, { scene: true, clock: true, ...options,
    fixtures: { cats_native_start: { ok: true }, user_idle_seconds: 0, ...(options.fixtures ?? {}) },
    setup: async (page) => {
      await servePack(page);
      if (options.storage) await page.addInitScript((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, options.storage);
    } });
  try {
    await fire(strip.page, 'strip-items', [{ id: 'c:main', name: 'Claude', gauges: [{ level: 40, text: '40%' }] }]);
    await body(strip);
    assert.deepEqual(strip.problems, []);
  } finally {
    await strip.context.close();
  }
}

test('the strip\'s scene modes: none, edge on the meter, room above a stacked meter following the stage', async () => {
  await withStrip({ storage: { 'world.stripCats': '0' } }, async ({ page }) => {
    await page.clock.runFor(2000);
    assert.equal((await calls(page, 'cats_native_start')).length, 0);
    assert.equal(await page.evaluate(() => document.getElementById('strip-world').offsetHeight), 0);
  });
  await withStrip({}, async ({ page }) => {
    await waitCalls(page, 'cats_native_start');
    assert.deepEqual((await calls(page, 'cats_native_start'))[0].args, { cats: null, win: 'strip' });
    await page.clock.runFor(1500);
    assert.equal(await page.evaluate(() => document.getElementById('strip-world').offsetHeight), 169);
    const meter = await page.locator('#strip').boundingBox();
    const stage = (await calls(page, 'cats_stage')).at(-1).args;
    assert.equal(stage.win, 'strip');
    assert.ok(Math.abs(stage.top - meter.y) < 1e-6 && Math.abs(stage.scale - 130 / meter.width) < 1e-9);
    await fire(page, 'world-moods', { a: 'low', b: 'ready', w: 'low', tier: 'full' });
    await page.clock.runFor(1100);
    assert.ok((await calls(page, 'cats_intent')).some((c) => c.args.intent === 'mood:low' && c.args.win === 'strip'));
    assert.ok(!(await calls(page, 'cats_intent')).some((c) => c.args.intent === 'greet'), 'the strip does not greet');
  });
  await withStrip({ fixtures: { strip_layout_get: true }, storage: { 'world.stage': 'talveaed' } }, async ({ page }) => {
    await page.locator('#strip-world .room[data-stage="talveaed"]').waitFor();
    await page.clock.runFor(1500);
    const room = await page.locator('#strip-world .room').boundingBox();
    assert.ok(room.width >= 280 && Math.abs(room.height - (room.width * 214) / 380) < 0.5);
    const stage = (await calls(page, 'cats_stage')).at(-1).args;
    assert.ok(Math.abs(stage.top - (room.y + 0.5592 * room.height)) < 1e-6);
    assert.ok(Math.abs(stage.scale - (0.41121 * room.height) / room.width) < 1e-9);
    // Following the panel's stage: another page of the same origin stores it.
    await page.evaluate(() => {
      localStorage.setItem('world.stage', 'loodus');
      window.dispatchEvent(new StorageEvent('storage', { key: 'world.stage', newValue: 'loodus' }));
    });
    await page.locator('#strip-world .room[data-stage="loodus"]').waitFor();
  });
});
