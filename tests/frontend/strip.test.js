// The strip page in Debian's Chromium with its own stub: what it draws, how it fits
// a screen, reorders, resizes and labels its buttons; and its pictures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startServer, launchBrowser, openStrip, calls, fire, waitCalls, artefacts } from './browser_support.js';

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

async function withStrip(options, body) {
  const strip = await openStrip(browser, server.base, options);
  try {
    await body(strip);
    assert.deepEqual(strip.problems, []);
    assert.equal((await calls(strip.page, 'report_js_error')).length, 0);
  } finally {
    await strip.context.close();
  }
}

// An item in the written form: every member present, absent ones null.
const item = (n, over = {}) => ({ title: `Tool ${n} 40%`, level: 40, pace: 0.1, tip: `Tool ${n} tip`, lead: null, used: false,
  grey: false, gauges: [
    { letter: 'S', level: 70, pace: -0.2, mark: 30, text: '70%', reset: '14:05' },
    { letter: 'W', level: 40, pace: 0.1, mark: null, text: '40%', reset: 'Thu 09:00' }],
  name: `Tool number ${n}`, tail: null, id: `t${n}:main`, start: { target: 'claudeCode' }, ...over });
const six = () => Array.from({ length: 6 }, (_, i) => item(i + 1, i === 5 ? { tail: 'left' } : {}));

// Waits until the page has sent strip_resize `count` times in all; returns the last.
async function resized(page, count) {
  const list = await waitCalls(page, 'strip_resize', count);
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 30))));
  return (await calls(page, 'strip_resize')).at(-1).args;
}
const resizeCount = async (page) => (await calls(page, 'strip_resize')).length;

async function drawn(page, items) {
  const n = await resizeCount(page);
  await fire(page, 'strip-items', items);
  return resized(page, n + 1);
}

test('one item in a row: rings, texts, no head line, drag regions off names and buttons', async () => {
  await withStrip({ fixtures: { strip_items: [item(1)] } }, async ({ page }) => {
    const size = await resized(page, 1);
    const box = await page.locator('#strip').boundingBox();
    assert.equal(size.width, Math.ceil(box.width) + 2);
    assert.equal(size.height, null);
    assert.equal(size.shift, null);
    assert.equal(await page.locator('.item .ring').count(), 2);
    assert.equal(await page.locator('.head').count(), 0);
    assert.deepEqual(await page.locator('.item .pct').allInnerTexts(), ['70%', '40%']);
    assert.equal(await page.locator('.item').getAttribute('title'), 'Tool 1 tip');
    assert.equal(await page.locator('.item').getAttribute('data-id'), 't1:main');
    const dragRegions = await page.evaluate(() => ({
      names: document.querySelectorAll('.name[data-drag-region], button[data-drag-region]').length,
      meter: document.getElementById('strip').hasAttribute('data-drag-region'),
      gauges: document.querySelectorAll('.gauge[data-drag-region]').length,
    }));
    assert.deepEqual(dragRegions, { names: 0, meter: true, gauges: 2 });
    const drags = async () => (await calls(page, 'plugin:window|start_dragging')).length;
    await page.locator('.item .name').click();
    assert.equal(await drags(), 0, 'a press on a name does not move the window');
    const ring = await page.locator('.item .ring').first().boundingBox();
    await page.mouse.click(ring.x + 11, ring.y + 11);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'plugin:window|start_dragging'));
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgba(0, 0, 0, 0)');
    assert.equal(await page.title(), 'Zadevo vevuz');
  });
});

test('six items on a 1309-point screen: tight, no start buttons, no far resets, no resets, then stacked', async () => {
  await withStrip({ screen: { width: 1309, height: 800 }, fixtures: { strip_items: six() } }, async ({ page }) => {
    await resized(page, 1);
    assert.notEqual(await page.locator('#strip').getAttribute('data-fit'), '0', 'six items do not fit 1285 points at full size');
  });
  // The whole cascade: each room told is a point or two short of the meter as last drawn.
  await withStrip({ screen: { width: 2560, height: 800 }, width: 2500, fixtures: { strip_items: six() } }, async ({ page }) => {
    let width = (await resized(page, 1)).width;
    const seen = [await page.locator('#strip').getAttribute('data-fit')];
    while (seen.at(-1) !== 'stacked' && seen.length < 7) {
      const n = await resizeCount(page);
      await fire(page, 'strip-room', width - 2 + 24 - 2);
      width = (await resized(page, n + 1)).width;
      seen.push(await page.locator('#strip').getAttribute('data-fit'));
    }
    assert.deepEqual(seen, ['0', '1', '2', '3', '4', 'stacked']);
    assert.equal(await page.locator('.head').innerText(), 'Left:');
    assert.equal(await page.locator('.tail').count(), 0, 'the tail moved to the head line');
  });
});

test('row to stacked keeps the bottom edge; the open button title follows the panel', async () => {
  await withStrip({ fixtures: { strip_items: six().slice(0, 2), strip_panel_shown: true } }, async ({ page }) => {
    const row = await resized(page, 1);
    assert.equal(row.height, null);
    const n = await resizeCount(page);
    await fire(page, 'strip-layout', true);
    const stacked = await resized(page, n + 1);
    assert.ok(stacked.height > 36);
    assert.equal(stacked.shift, 36 - stacked.height);
    const m = await resizeCount(page);
    await fire(page, 'strip-layout', false);
    const back = await resized(page, m + 1);
    assert.equal(back.shift, stacked.height - 36);

    // The room every resize brings back changes nothing, so it draws nothing.
    const settledCount = await resizeCount(page);
    await fire(page, 'strip-room', 99999);
    await fire(page, 'strip-room', 99999);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 100))));
    assert.equal(await resizeCount(page), settledCount);

    await page.hover('#open');
    await page.waitForFunction(() => document.getElementById('open').title === 'Close the Brimvane Zorovoz panel');
    await fire(page, 'panel-shown', false);
    assert.equal(await page.locator('#open').getAttribute('title'), 'Open the Brimvane Zorovoz panel');
    await page.click('#open');
    await waitCalls(page, 'strip_open_panel');
  });
});

test('reordering starts after 4 points, sends the new ids, and new items wait for the drop', async () => {
  await withStrip({ fixtures: { strip_items: six().slice(0, 3) } }, async ({ page }) => {
    await resized(page, 1);
    const name = async (i) => page.locator('.item .name').nth(i).boundingBox();
    const a = await name(0);
    await page.mouse.move(a.x + 5, a.y + 5);
    await page.mouse.down();
    await page.mouse.move(a.x + 7, a.y + 7);
    await page.mouse.up();
    assert.equal((await calls(page, 'strip_reorder')).length, 0, 'under 4 points reorders nothing');

    const c = await name(2);
    await page.mouse.move(a.x + 5, a.y + 5);
    await page.mouse.down();
    await page.mouse.move(a.x + 30, a.y + 5, { steps: 3 });
    await page.mouse.move(c.x + c.width + 200, a.y + 5, { steps: 5 });
    await fire(page, 'strip-items', [item(9)]);
    assert.equal(await page.locator('.item').count(), 3, 'nothing redrawn during the drag');
    await page.mouse.up();
    assert.deepEqual((await waitCalls(page, 'strip_reorder')).at(-1).args, { ids: ['t2:main', 't3:main', 't1:main'] });
    await page.waitForFunction(() => document.querySelectorAll('.item').length === 1);
    assert.equal(await page.locator('.item').getAttribute('data-id'), 't9:main');
  });
});

test('start buttons send start-now, or start-why when they show a failure', async () => {
  const items = [item(1, { start: { target: 'codex' } }), item(2, { start: { target: 'claudeCode', kind: 'fail', why: true } }),
    item(3, { start: { target: 'antigravityGemini', kind: 'busy' } })];
  await withStrip({ fixtures: { strip_items: items } }, async ({ page }) => {
    await resized(page, 1);
    await page.click('.start[data-start="codex"]');
    await page.click('.start[data-start="claudeCode"]');
    await page.click('.start[data-start="antigravityGemini"]', { force: true });
    const emitted = (await calls(page, 'plugin:event|emit')).map((c) => [c.args.event, c.args.payload]);
    assert.deepEqual(emitted, [['start-now', 'codex'], ['start-why', 'claudeCode']]);
  });
});

// Colours present and transparent share of a PNG, measured by the browser itself.
async function measure(png) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async (data) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + data;
      await img.decode();
      const canvas = new OffscreenCanvas(img.width, img.height);
      const g = canvas.getContext('2d');
      g.drawImage(img, 0, 0);
      const px = g.getImageData(0, 0, img.width, img.height).data;
      const colours = new Set();
      let clear = 0;
      for (let i = 0; i < px.length; i += 4) {
        if (px[i + 3] === 0) clear++;
        else colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
      }
      return { width: img.width, height: img.height, colours: colours.size, clear: clear / (px.length / 4), corner: px[3] };
    }, png.toString('base64'));
  } finally {
    await page.close();
  }
}

test('pictures of the strip: one and six items in a row and stacked, light and dark, on a clear background', async () => {
  const dir = artefacts();
  mkdirSync(dir, { recursive: true });
  const cases = [['row-1', [item(1)], false], ['row-6', six(), false], ['stacked', six(), true]];
  for (const [name, items, stacked] of cases) {
    for (const colorScheme of ['light', 'dark']) {
      await withStrip({ colorScheme, screen: { width: 2560, height: 1200 }, width: 2400, height: 600,
        fixtures: { strip_items: items, strip_layout_get: stacked } }, async ({ page }) => {
        const size = await resized(page, 1);
        const height = size.height ?? 36;
        const n = await resizeCount(page);
        await page.setViewportSize({ width: size.width, height });
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
        const file = path.join(dir, `strip-${name}-${colorScheme}.png`);
        const png = await page.screenshot({ path: file, omitBackground: true });
        const m = await measure(png);
        assert.deepEqual([m.width, m.height], [size.width, height], file);
        assert.ok(m.colours > 20, `${file}: only ${m.colours} colours`);
        assert.equal(m.corner, 0, `${file}: the corner outside the pill is clear`);
        assert.ok(m.clear < 0.3, `${file}: mostly drawn`);
        assert.equal(await resizeCount(page) >= n, true);
        assert.equal(await page.locator('.head').count(), stacked ? 1 : 0);
      });
    }
  }
});
