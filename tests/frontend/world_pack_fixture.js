// A tiny world pack the browser tests generate: two square birds on a 76 × 43 still,
// frame sheets whose every frame has a band of alpha 0, 128 and 255, and short WAV
// chirps. Served into a page with Playwright's routing, beside the real asset table.
import { deflateSync, crc32 } from 'node:zlib';
import { manifest } from './world_fixture.js';

export const W = 76;
export const H = 43;
// Bird a's body and bird b's body in still pixels; everything else is transparent.
export const BIRDS = { a: { x: 14, y: 14, w: 14, h: 16 }, b: { x: 46, y: 12, w: 14, h: 18 } };
export const BAND = { y: 36, h: 4 }; // alpha 0, 128, 255 across thirds of the width

function png(width, height, pixel) {
  const raw = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (width * 4 + 1)] = 0;
    for (let x = 0; x < width; x++) {
      const [r, g, b, a] = pixel(x, y);
      raw.set([r, g, b, a], y * (width * 4 + 1) + 1 + x * 4);
    }
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

const inBox = (x, y, b) => x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;

function birdPixel(x, y, shade = 0) {
  if (inBox(x, y, BIRDS.a)) return [200, 90 + shade, 40, 255];
  if (inBox(x, y, BIRDS.b)) return [40, 120 + shade, 200, 255];
  return [0, 0, 0, 0];
}

export const stillPng = () => png(W, H, (x, y) => birdPixel(x, y));

// A sheet of `frames` frames in `columns` columns; frame i has green shade 10 × i.
export function sheetPng(frames, columns) {
  const rows = Math.ceil(frames / columns);
  return png(W * columns, H * rows, (x, y) => {
    const i = Math.floor(y / H) * columns + Math.floor(x / W);
    if (i >= frames) return [0, 0, 0, 0];
    const fx = x % W;
    const fy = y % H;
    if (fy >= BAND.y && fy < BAND.y + BAND.h) return [255, 255, 255, [0, 128, 255][Math.min(2, Math.floor((fx * 3) / W))]];
    return birdPixel(fx, fy, 10 * i);
  });
}

export const plainPng = (rgba) => png(W, H, () => rgba);

// A mono 16-bit WAV of a rising tone.
export function chirpWav(ms = 300, rate = 22050) {
  const n = Math.round((rate * ms) / 1000);
  const data = Buffer.alloc(n * 2);
  for (let i = 0; i < n; i++) data.writeInt16LE(Math.round(8000 * Math.sin((2 * Math.PI * (1500 + i / 4) * i) / rate)), i * 2);
  const head = Buffer.alloc(44);
  head.write('RIFF', 0); head.writeUInt32LE(36 + data.length, 4); head.write('WAVE', 8); head.write('fmt ', 12);
  head.writeUInt32LE(16, 16); head.writeUInt16LE(1, 20); head.writeUInt16LE(1, 22); head.writeUInt32LE(rate, 24);
  head.writeUInt32LE(rate * 2, 28); head.writeUInt16LE(2, 32); head.writeUInt16LE(16, 34); head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

// Every clip id the tests play, each an 8-frame sheet at 25 a second (320 ms).
export const CLIP_IDS = ['p-elab-a', 'p-elab-b', 'p-sugamine-a', 'p-sugamine-b', 'p-tukub-a', 'p-tukub-b', 'p-haigutab-a',
  'p-haigutab-b', 'p-vaatab-a', 'p-vaatab-b', 'p-taastus-b', 'p-elevil-b', 'pair-haigutus', 'pair-raputavad', 'p-rahul-a'];

// The files of the pack by path below worlds/revazeru-maailm/ (and worlds-sounds/).
export function packFiles(over = {}) {
  const sheet = (id) => ({ file: `clips/${id}.png`, frames: 8, columns: 4, fps: 25 });
  const m = manifest({ id: 'brimvane.revazeru-maailm', still: 'still.png', backdrop: 'backdrop.png',
    behaviours: CLIP_IDS.map((id) => ({ id, clip: { ms: 320, sheet: sheet(id) },
      ...(over.contact?.[id] ? { contact: over.contact[id] } : {}) })) });
  m.stages[0].backdrop = 'backdrop.png';
  m.stages[1] = { id: 'talveaed', backdrop: 'talveaed/backdrop.png',
    layers: [{ id: 'lamp', file: 'talveaed/lamp.png', lit: 'talveaed/lamp-lit.png', box: [0.85921, 0, 0.10263, 0.38318],
      motion: 'sway', pivot: [0.91095, 0], glow: [0.90338, 0.25379, 0.11] },
    { id: 'perch-front', file: 'talveaed/perch-front.png', box: [0.16447, 0.55841, 0.67105, 0.03271], front: true }] };
  const sheetBytes = sheetPng(8, 4);
  const files = {
    'worlds/revazeru-maailm/manifest.json': JSON.stringify(over.manifest ?? m),
    'worlds/revazeru-maailm/sounds.json': JSON.stringify({ version: 1,
      ...Object.fromEntries(CLIP_IDS.map((id) => [id, [{ file: `sounds/${id}.wav`, atMs: 0, gain: 0.6 }]])) }),
    'worlds/revazeru-maailm/still.png': stillPng(),
    'worlds/revazeru-maailm/backdrop.png': plainPng([120, 160, 120, 255]),
    'worlds/revazeru-maailm/talveaed/backdrop.png': plainPng([60, 60, 90, 255]),
    'worlds/revazeru-maailm/talveaed/lamp.png': plainPng([200, 200, 0, 255]),
    'worlds/revazeru-maailm/talveaed/lamp-lit.png': plainPng([255, 255, 120, 255]),
    'worlds/revazeru-maailm/talveaed/perch-front.png': plainPng([90, 60, 30, 255]),
  };
  for (const id of CLIP_IDS) {
    files[`worlds/revazeru-maailm/clips/${id}.png`] = sheetBytes;
    files[`worlds/revazeru-maailm/sounds/${id}.wav`] = chirpWav();
  }
  for (const cat of ['isane', 'emane']) files[`worlds-sounds/${cat}/elab.m4a`] = chirpWav(1000);
  return files;
}

const TYPES = { json: 'application/json', png: 'image/png', wav: 'audio/wav', m4a: 'audio/wav' };

// Serves the pack into a page; `hold(path)` may return a promise to delay a file,
// or false to answer 404. Records every path asked for in `asked`.
export async function servePack(page, options = {}) {
  const files = packFiles(options);
  const asked = [];
  await page.route(/\/worlds(-sounds)?\//, async (route) => {
    const path = new URL(route.request().url()).pathname.slice(1);
    asked.push(path);
    const hold = options.hold?.(path);
    if (hold === false || !Object.hasOwn(files, path)) { await route.fulfill({ status: 404, body: 'not found' }); return; }
    if (hold) await hold;
    await route.fulfill({ status: 200, body: files[path], contentType: TYPES[path.split('.').pop()] });
  });
  return asked;
}
