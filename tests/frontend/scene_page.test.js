// The page-played scene in Debian's Chromium: the engine does not start (the stub's
// cats_native_start answers as "not available yet" does), so the panel plays the
// fixture pack's frame sheets over its still, with sounds, pointer ladders and the
// click-through band, on Playwright's clock.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPanel, calls, fire, golden, GOLDEN_AT } from './browser_support.js';
import { servePack, BIRDS, W } from './world_pack_fixture.js';

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

// Records every sound started, beside the page's own Web Audio.
function recordSounds() {
  window.__sounds = [];
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (when, offset) {
    window.__sounds.push({ duration: this.buffer?.duration ?? 0, offset: offset ?? 0 });
    return start.apply(this, arguments);
  };
}

// Storage as a panel that has just been seen: no opening clip owed, nothing due soon.
function quietMemory([now, sound]) {
  const far = 1e12;
  localStorage.setItem('world.director', JSON.stringify({ seenMs: 0, due: { small: far, act: far, rare: far }, legendDue: far,
    shown: {}, day: [1970, 1, 1], today: { small: 0, act: 0, rare: 0, legend: 0 }, openings: [now - 1000],
    lastIds: { small: [], act: [], rare: [], legend: [] }, lastStep: now - 1000, lastSight: now - 1000, openedAt: now - 1000 }));
  if (sound) localStorage.setItem('world.sound', '1');
}

async function withScene(options, body) {
  let asked;
  const panel = await openPanel(browser, server.base, { ...options, scene: true, setup: async (page) => {
    asked = await servePack(page, options.pack ?? {});
    await page.addInitScript(recordSounds);
    if (options.quiet !== false) await page.addInitScript(quietMemory, [GOLDEN_AT, options.sound === true]);
  } });
  try {
    await fire(panel.page, 'snapshot', golden());
    await body({ ...panel, asked });
    assert.deepEqual(panel.problems.filter((p) => !p.includes('404')), []);
  } finally {
    await panel.context.close();
  }
}

const clipShown = (page) => page.evaluate(() => {
  const c = document.querySelector('#world canvas.clip');
  return c ? { id: c.dataset.clip, shown: c.classList.contains('shown'),
    still: !document.querySelector('#world img.still').classList.contains('hidden') } : null;
});

// Stops the page's clock where it stands, so that only the test's steps move it: a
// loaded machine's real time between two steps would otherwise count as page time.
async function pauseClock(page) {
  for (let ahead = 20; ; ahead *= 2) {
    const now = await page.evaluate(() => Date.now());
    try {
      await page.clock.pauseAt(now + ahead);
      return;
    } catch (e) {
      if (!/past/.test(e.message) || ahead > 60000) throw e;
    }
  }
}

// A point of the page over a still pixel (x, y).
async function stillPoint(page, x, y) {
  const box = await page.locator('#world .birds').boundingBox();
  return { x: box.x + ((x + 0.5) / W) * box.width, y: box.y + ((y + 0.5) / W) * box.width };
}

test('without the engine the panel plays its own scene: still, caption and the widened body box', async () => {
  await withScene({}, async ({ page, asked }) => {
    await page.locator('#world .birds img.still').waitFor();
    await page.clock.runFor(1500);
    assert.ok(asked.includes('worlds/revazeru-maailm/manifest.json'));
    assert.equal(await page.locator('#world').isVisible(), true);
    assert.equal(await page.locator('#world .stage').getAttribute('data-mode'), 'page');
    assert.match(await page.locator('#world .scene-caption').innerText(), /Isane · .*Emane · /s);
    const hits = await calls(page, 'panel_world_hit');
    assert.ok(hits.length >= 1);
    const hit = hits.at(-1).args;
    const box = await page.locator('#world .birds').boundingBox();
    const k = box.width / W;
    const want = [Math.round(box.x + BIRDS.a.x * k - 8), Math.round(box.y + BIRDS.b.y * k - 8),
      Math.round((BIRDS.b.x + BIRDS.b.w - BIRDS.a.x) * k + 16), Math.round((BIRDS.a.y + BIRDS.a.h - BIRDS.b.y) * k + 16)];
    assert.deepEqual(hit.rects, [want]);
    const barTop = await page.evaluate(() => Math.round(document.getElementById('top').getBoundingClientRect().top));
    assert.equal(hit.height, barTop);
  });
});

test('clicks on a bird climb the awake ladder; a click off the birds plays nothing', async () => {
  await withScene({ sound: true }, async ({ page }) => {
    await page.locator('#world .birds img.still').waitFor();
    await page.clock.runFor(1200);
    await pauseClock(page);
    const off = await stillPoint(page, 2, 2);
    await page.mouse.click(off.x, off.y);
    await page.clock.runFor(50);
    assert.equal(await clipShown(page), null);
    const bird = await stillPoint(page, BIRDS.a.x + 3, BIRDS.a.y + 3);
    // Slowly (600 points a second), so the pointer does not dart; the click comes before a hover would.
    const steps = Math.ceil(Math.hypot(bird.x - off.x, bird.y - off.y) / 6);
    for (let i = 1; i <= steps; i++) {
      await page.clock.runFor(10);
      await page.mouse.move(off.x + ((bird.x - off.x) * i) / steps, off.y + ((bird.y - off.y) * i) / steps);
    }
    await page.clock.runFor(150);
    const played = [];
    for (let i = 0; i < 3; i++) {
      await page.mouse.click(bird.x, bird.y);
      await page.waitForFunction(() => document.querySelector('#world canvas.clip.shown'));
      played.push((await clipShown(page)).id);
      // Its sound is fetched and decoded in real time; the paused clip waits for it.
      await page.waitForFunction((n) => window.__sounds.length >= n, i + 1);
      await page.clock.runFor(1000);
      await page.waitForFunction(() => !document.querySelector('#world canvas.clip'));
    }
    assert.deepEqual(played, ['p-sugamine-a', 'p-tukub-a', 'p-haigutab-a']);
    const sounds = await page.evaluate(() => window.__sounds.length);
    assert.ok(sounds >= 3, `${sounds} sounds`);
  });
});

test('a clip shows when its first frame is drawn, fades the still back before its end, and is dropped when it never shows', async () => {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const hold = (path) => (path.endsWith('clips/p-sugamine-a.png') ? held
    : path.endsWith('clips/p-sugamine-b.png') ? new Promise(() => {}) : undefined);
  await withScene({ pack: { hold } }, async ({ page }) => {
    await page.locator('#world .birds img.still').waitFor();
    await page.clock.runFor(1200);
    await pauseClock(page);
    const a = await stillPoint(page, BIRDS.a.x + 3, BIRDS.a.y + 3);
    await page.mouse.move(a.x, a.y, { steps: 20 });
    await page.mouse.click(a.x, a.y);
    await page.clock.runFor(100);
    assert.deepEqual(await clipShown(page), { id: 'p-sugamine-a', shown: false, still: true }, 'the still stays until a frame is drawn');
    release();
    await page.waitForFunction(() => document.querySelector('#world canvas.clip.shown'));
    assert.equal((await clipShown(page)).still, false);
    // 320 ms long: the still comes back 200 ms before the end, under the clip.
    await page.clock.runFor(80);
    assert.equal((await clipShown(page)).still, false);
    await page.clock.runFor(100);
    assert.deepEqual(await clipShown(page), { id: 'p-sugamine-a', shown: true, still: true });
    await page.clock.runFor(400);
    assert.equal(await clipShown(page), null);

    // Bird b's sheet never arrives: the clip is dropped after its length + 8 s, and nothing else could play meanwhile.
    const b = await stillPoint(page, BIRDS.b.x + 3, BIRDS.b.y + 3);
    await page.mouse.move(b.x, b.y, { steps: 20 });
    await page.mouse.click(b.x, b.y);
    await page.clock.runFor(8000);
    assert.deepEqual(await clipShown(page), { id: 'p-sugamine-b', shown: false, still: true });
    await page.clock.runFor(500);
    assert.equal(await clipShown(page), null);
  });
});

test('hover for 400 ms and a darting pointer climb their ladders; the opening plays a clip', async () => {
  await withScene({}, async ({ page }) => {
    await page.locator('#world .birds img.still').waitFor();
    await page.clock.runFor(1200);
    await pauseClock(page);
    const b = await stillPoint(page, BIRDS.b.x + 3, BIRDS.b.y + 3);
    await page.mouse.move(b.x - 20, b.y);
    await page.clock.runFor(200);
    for (let i = 1; i <= 4; i++) {
      await page.mouse.move(b.x - 20 + 5 * i, b.y);
      await page.clock.runFor(50);
    }
    await page.clock.runFor(150);
    assert.equal(await clipShown(page), null);
    await page.clock.runFor(100);
    await page.waitForFunction(() => document.querySelector('#world canvas.clip'));
    assert.equal((await clipShown(page)).id, 'p-vaatab-b');
    assert.equal(await page.evaluate(() => window.__sounds.length), 0, 'sounds are off by default');
    // The clip's end counts from its first frame, drawn when its sheet has loaded.
    await page.clock.resume();
    await page.clock.runFor(1000);
    await page.waitForFunction(() => !document.querySelector('#world canvas.clip'));
    // A dart: 40 points per 10 ms step of the page's clock, over bird a's side.
    await pauseClock(page);
    const a = await stillPoint(page, BIRDS.a.x + 3, 2);
    await page.mouse.move(a.x + 120, a.y);
    for (let i = 1; i <= 3; i++) {
      await page.clock.runFor(10);
      await page.mouse.move(a.x + 120 - 40 * i, a.y);
    }
    await page.waitForFunction(() => document.querySelector('#world canvas.clip'));
    assert.equal((await clipShown(page)).id, 'p-elab-a');
  });
  await withScene({ quiet: false }, async ({ page }) => {
    await page.locator('#world .birds img.still').waitFor();
    await page.clock.runFor(1500);
    await page.waitForFunction(() => document.querySelector('#world canvas.clip'));
    const id = (await clipShown(page)).id;
    assert.ok(['p-elab-a', 'p-elab-b', 'p-rahul-a', 'p-haigutab-a', 'p-haigutab-b', 'p-tukub-a', 'p-tukub-b'].includes(id), id);
    await page.clock.runFor(1000);
    const after = await page.evaluate(() => JSON.parse(localStorage.getItem('world.director')));
    assert.equal(after.openings.length, 1);
  });
});

test('the World block switches stage, scene and sounds; the scene off stops it', async () => {
  await withScene({}, async ({ page }) => {
    await page.locator('#world .birds img.still').waitFor();
    const backdrop = () => page.evaluate(() => document.documentElement.dataset.backdrop ?? null);
    assert.equal(await backdrop(), 'billabong', 'the world\'s tones while its scene is shown');
    await page.click('button[data-act="settings"]');
    assert.equal(await backdrop(), null, 'and not in the settings');
    const block = page.locator('[data-block="world"]');
    assert.deepEqual(await block.locator('button[data-act="world-stage"]').allInnerTexts(), ['Nature', 'Winter garden']);
    assert.equal(await block.locator('[data-stage="loodus"]').getAttribute('aria-pressed'), 'true');
    await block.locator('[data-stage="talveaed"]').click();
    await page.locator('#world .stage[data-stage="talveaed"] [data-layer="perch-front"]').waitFor({ state: 'attached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('world.stage')), 'talveaed');
    assert.equal(await block.locator('[data-stage="talveaed"]').getAttribute('aria-pressed'), 'true');
    // Front layers are drawn over the birds.
    assert.deepEqual(await page.evaluate(() => [...document.querySelector('#world .stage').children].map((c) => c.className)),
      ['backdrop', 'layer', 'glow', 'birds', 'layer']);
    await block.getByLabel('Parrot sounds').check();
    assert.equal(await page.evaluate(() => localStorage.getItem('world.sound')), '1');
    await block.getByLabel('Zorovoz on the panel').uncheck();
    assert.equal(await page.evaluate(() => [localStorage.getItem('world.pack'), localStorage.getItem('world.pack.before')].join()),
      'off,revazeru-maailm');
    assert.equal(await page.locator('#world').isHidden(), true);
    await block.getByLabel('Zorovoz on the panel').check();
    await page.locator('#world .stage').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('world.pack')), 'revazeru-maailm');
  });
});

test('a clip\'s contact points tap the row under them for 450 ms, restarted when touched again', async () => {
  // Two touches far below the stage, where no row is: the drag bar takes them.
  const contact = { 'p-sugamine-a': [{ ms: 40, x: 0.5, y: 20 }, { ms: 300, x: 0.5, y: 20 }] };
  await withScene({ pack: { contact } }, async ({ page }) => {
    await page.locator('#world .birds img.still').waitFor();
    await page.clock.runFor(1200);
    const tapped = () => page.evaluate(() => [...document.querySelectorAll('.tap')].map((el) => el.className));
    const bird = await stillPoint(page, BIRDS.a.x + 3, BIRDS.a.y + 3);
    await page.mouse.move(bird.x, bird.y, { steps: 20 });
    await page.mouse.click(bird.x, bird.y);
    await page.waitForFunction(() => document.querySelector('#world canvas.clip.shown'));
    assert.deepEqual(await tapped(), []);
    await page.clock.runFor(100);
    assert.deepEqual(await tapped(), ['bar tap']);
    await page.clock.runFor(550); // past 40 + 450: the second touch at 300 restarted it
    assert.deepEqual(await tapped(), ['bar tap']);
    await page.clock.runFor(150);
    assert.deepEqual(await tapped(), []);

    // Under a point: a cell before its group, the group between its cells, else the drag bar.
    const rows = await page.evaluate(async () => {
      const { markContact } = await import('/contact_marks.js');
      const mid = (el) => { const r = el.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; };
      const cell = document.querySelector('.group .cell');
      // Between two cells of a group: the group itself.
      const [left, right] = [...document.querySelector('.group .cells:not(.single)').children].map((c) => c.getBoundingClientRect());
      const gap = [(left.right + right.left) / 2, left.top + left.height / 2];
      const group = document.querySelector('.group .cells:not(.single)').closest('.group');
      const world = document.querySelector('#world .stage').getBoundingClientRect();
      const mark = (x, y) => markContact(document, x, y);
      return [mark(...mid(cell)) === cell, mark(...gap) === group,
        mark(world.left + 5, world.top + 5) === document.querySelector('.bar')];
    });
    assert.deepEqual(rows, [true, true, true]);
  });
});
