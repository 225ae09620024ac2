// Pictures of the panel from the golden payload at its two widths, light and dark,
// in English and German, kept as artefacts. Each is checked for real content and
// the dark ones for being darker; no pixel-exact comparison.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { startServer, launchBrowser, openPanel, fire, waitCalls, golden, artefacts } from './browser_support.js';

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

// Distinct colours and mean brightness of a PNG, measured by the browser itself.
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
      let sum = 0;
      for (let i = 0; i < px.length; i += 4) {
        colours.add((px[i] << 16) | (px[i + 1] << 8) | px[i + 2]);
        sum += (px[i] + px[i + 1] + px[i + 2]) / 3;
      }
      return { width: img.width, height: img.height, colours: colours.size, mean: sum / (px.length / 4) };
    }, png.toString('base64'));
  } finally {
    await page.close();
  }
}

test('panel screenshots at both widths, light and dark, English and German', async () => {
  const dir = artefacts();
  mkdirSync(dir, { recursive: true });
  for (const lang of ['en', 'de']) {
    for (const width of [380, 550]) {
      const means = {};
      for (const colorScheme of ['light', 'dark']) {
        const { page, context, problems } = await openPanel(browser, server.base, {
          width, height: 700, colorScheme, locale: lang === 'de' ? 'de-DE' : 'en-US',
          fixtures: { settings_read: JSON.stringify({ welcomed: true, lang }) },
        });
        try {
          await fire(page, 'snapshot', golden());
          await waitCalls(page, 'ack');
          await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
          const file = path.join(dir, `panel-${width}-${colorScheme}-${lang}.png`);
          const png = await page.screenshot({ path: file });
          const m = await measure(png);
          assert.equal(m.width, width, file);
          assert.ok(m.colours > 50, `${file}: only ${m.colours} colours`);
          means[colorScheme] = m.mean;
          if (lang === 'de') assert.match(await page.locator('footer').textContent(), /Aktualisiert/);
          assert.deepEqual(problems, []);
        } finally {
          await context.close();
        }
      }
      assert.ok(means.dark < means.light - 40, `${lang} ${width}: dark ${means.dark} vs light ${means.light}`);
    }
  }
});
