// The "billabong" backdrop's drawn parts in Debian's Chromium: the panel's grass
// fringe and water ripples, and the stacked strip's grass, by day and by night.
// Each picture is compared with the same page without the drawn tiles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPanel, openStrip, fire, waitCalls, golden } from './browser_support.js';

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

const TILES = ['--grass-day', '--grass-night', '--ripples-day', '--ripples-night'];

// Shares of pixels that differ between two pictures, in the bottom `foot` rows and above them.
async function differences(a, b, foot) {
  const page = await browser.newPage();
  try {
    return await page.evaluate(async ([pa, pb, footRows]) => {
      const pixels = async (data) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + data;
        await img.decode();
        const g = new OffscreenCanvas(img.width, img.height).getContext('2d');
        g.drawImage(img, 0, 0);
        return { w: img.width, h: img.height, px: g.getImageData(0, 0, img.width, img.height).data };
      };
      const [x, y] = [await pixels(pa), await pixels(pb)];
      const count = { foot: 0, footAll: 0, above: 0, aboveAll: 0 };
      for (let i = 0; i < x.px.length; i += 4) {
        const inFoot = Math.floor(i / 4 / x.w) >= x.h - footRows;
        const differs = [0, 1, 2].some((c) => Math.abs(x.px[i + c] - y.px[i + c]) > 6);
        count[inFoot ? 'footAll' : 'aboveAll']++;
        if (differs) count[inFoot ? 'foot' : 'above']++;
      }
      return { foot: count.foot / count.footAll, above: count.aboveAll ? count.above / count.aboveAll : 0 };
    }, [a.toString('base64'), b.toString('base64'), foot]);
  } finally {
    await page.close();
  }
}

async function withoutTiles(page, shoot) {
  const drawn = await shoot();
  await page.evaluate((names) => { for (const n of names) document.documentElement.style.removeProperty(n); }, TILES);
  return { drawn, plain: await shoot() };
}

test('the panel\'s water shows ripples and a grass fringe at its foot, by day and by night', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const { page, context, problems } = await openPanel(browser, server.base, { width: 380, height: 700, colorScheme });
    try {
      await fire(page, 'snapshot', golden());
      await waitCalls(page, 'ack');
      // As the scene marks the page, so a later render keeps the tones.
      await page.evaluate(() => Object.assign(document.documentElement.dataset, { scene: '1', backdrop: 'billabong' }));
      const { drawn, plain } = await withoutTiles(page, () => page.screenshot());
      const d = await differences(drawn, plain, 64);
      assert.ok(d.foot > 0.15, `${colorScheme}: grass covers ${d.foot} of the foot`);
      assert.ok(d.above > 0.002, `${colorScheme}: ripples change ${d.above} of the water`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
});

test('the stacked strip meter has a grass fringe at its foot; the row meter has none', async () => {
  for (const colorScheme of ['light', 'dark']) {
    const { page, context, problems } = await openStrip(browser, server.base, { colorScheme });
    try {
      await page.evaluate(() => { document.documentElement.dataset.backdrop = 'billabong'; });
      const strip = page.locator('#strip');
      const row = await withoutTiles(page, () => strip.screenshot());
      await page.evaluate(() => { document.documentElement.removeAttribute('style'); });
      await page.evaluate(() => import('/backdrop_art.js').then((m) => m.paintBackdrop(document.documentElement)));
      assert.equal((await differences(row.drawn, row.plain, 0)).above, 0);
      await page.evaluate(() => document.getElementById('strip').classList.add('stacked'));
      const stacked = await withoutTiles(page, () => strip.screenshot());
      const d = await differences(stacked.drawn, stacked.plain, 64);
      assert.ok(d.foot > 0.1, `${colorScheme}: grass covers ${d.foot} of the stacked meter's foot`);
      assert.deepEqual(problems, []);
    } finally {
      await context.close();
    }
  }
});
