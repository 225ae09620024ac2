// The QR encoder against an independent decoder: every drawing is rasterised by
// rsvg-convert and read back by zbarimg, which must give exactly the bytes encoded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { qrEncode, qrSvg, qrDataUrl, utf8 } from '../../frontend/qr.js';
import { NTFY_SERVICE, NTFY_APP_STORE, NTFY_GOOGLE_PLAY, PAIRING_ADDRESS } from '../../frontend/links.js';
import { ntfyAppLink, ntfyWebLink, pairingLink } from '../../frontend/phone.js';

const run = promisify(execFile);
const dir = mkdtempSync(path.join(tmpdir(), 'bv-qr-'));
process.on('exit', () => rmSync(dir, { recursive: true, force: true }));

let serial = 0;
// Decodes the drawing of `bytes` on a page of the given colour; resolves with the bytes read.
async function roundTrip(bytes, background = 'white') {
  const n = serial++;
  const svg = path.join(dir, `${n}.svg`);
  const png = path.join(dir, `${n}.png`);
  writeFileSync(svg, qrSvg(Uint8Array.from(bytes), { points: 104, id: `q${n}` }));
  await run('rsvg-convert', ['-b', background, '-w', '416', '-o', png, svg]);
  const { stdout } = await run('zbarimg', ['--raw', '-q', '-Sbinary', '--nodbus', png], { encoding: 'buffer' });
  return [...stdout];
}

async function allDecode(payloads, background) {
  const failures = [];
  const queue = [...payloads];
  await Promise.all(Array.from({ length: 4 }, async () => {
    while (queue.length) {
      const bytes = queue.shift();
      let got = null;
      try { got = await roundTrip(bytes, background); } catch (e) { got = String(e.message).slice(0, 80); }
      if (JSON.stringify(got) !== JSON.stringify(bytes)) failures.push({ length: bytes.length, bytes, got });
    }
  }));
  assert.deepEqual(failures.slice(0, 3), [], `${failures.length} payloads did not read back`);
}

// Seeded so a failure names a payload that can be made again.
function random(seed) {
  let s = seed >>> 0;
  return () => { s = (s * 1664525 + 1013904223) >>> 0; return s; };
}

const CAPACITIES = [17, 32, 53, 78, 106, 134];

test('each length from 1 to 134 bytes takes the smallest version that holds it, 135 none', () => {
  for (let length = 1; length <= 134; length++) {
    const v = CAPACITIES.findIndex((c) => c >= length) + 1;
    const symbol = qrEncode(new Uint8Array(length).fill(0x61));
    assert.equal(symbol.size, 21 + 4 * (v - 1), `length ${length}`);
    assert.equal(symbol.dark.length, symbol.size);
  }
  assert.equal(qrEncode('a'.repeat(135)), null);
  assert.equal(qrSvg('a'.repeat(135)), null);
  assert.equal(qrEncode(''), null);
});

test('every length from 1 to 134 reads back exactly, across each version boundary', async () => {
  const next = random(7);
  const payloads = [];
  for (let length = 1; length <= 134; length++) payloads.push(Array.from({ length }, () => next() >>> 24));
  await allDecode(payloads);
});

test('texts and the real links read back as their UTF-8 bytes, also on a dark page', async () => {
  const texts = ['ä', 'Grüße, Jürgen', '日本', '日本語のテキスト', '🦜 zorovoz', NTFY_APP_STORE, NTFY_GOOGLE_PLAY,
    ntfyAppLink('limits-0123456789abcdef0123'), ntfyWebLink('limits-0123456789abcdef0123'),
    pairingLink('ABCD-EFGH 2345'), `${PAIRING_ADDRESS}#BV1:ABCDEFGH2345`, `${NTFY_SERVICE}/x`];
  const payloads = texts.map(utf8);
  await allDecode(payloads);
  await allDecode(payloads, '#1c1c20');
});

test('a few hundred seeded random byte strings read back exactly', async () => {
  const next = random(20261231);
  const payloads = [];
  for (let i = 0; i < 300; i++) {
    const length = 1 + (next() % 134);
    payloads.push(Array.from({ length }, () => next() >>> 24));
  }
  await allDecode(payloads);
});

test('the drawing is a white rounded card with a shadow, and the data address holds the same SVG', () => {
  const svg = qrSvg('hello', { points: 152, id: 'pair', label: 'QR <code>' });
  assert.match(svg, /^<svg [^>]*width="152" height="152"/);
  assert.match(svg, /<rect [^>]*rx="12"[^>]*fill="#fff" filter="url\(#pair-shadow\)"/);
  assert.match(svg, /feDropShadow/);
  assert.match(svg, /aria-label="QR &lt;code&gt;"/);
  const url = qrDataUrl('hello', { points: 152, id: 'pair', label: 'QR <code>' });
  assert.ok(url.startsWith('data:image/svg+xml;base64,'));
  assert.equal(Buffer.from(url.split(',')[1], 'base64').toString('utf8'), svg);
});
