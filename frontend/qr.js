// QR codes for the pages: byte mode (UTF-8), error correction level L, versions 1
// to 6, the mask with the lowest penalty score, drawn as an SVG with a quiet zone of
// four modules on a white card with rounded corners and a soft shadow. No DOM here.
import { esc } from './text.js';

// Per version (index 1..6): data codewords, EC codewords per block, blocks.
const VERSIONS = [null, [19, 7, 1], [34, 10, 1], [55, 15, 1], [80, 20, 1], [108, 26, 1], [136, 18, 2]];
export const QR_MAX_BYTES = 134;
const QUIET = 4;

// Bytes a version holds in byte mode: data codewords less the 4-bit mode and 8-bit count.
export const capacity = (version) => VERSIONS[version][0] - 2;

// ---- Reed-Solomon over GF(256), polynomial 0x11d ----

function gfMul(x, y) {
  let z = 0;
  for (let i = 7; i >= 0; i--) {
    z = (z << 1) ^ ((z >>> 7) * 0x11d);
    z ^= ((y >>> i) & 1) * x;
  }
  return z & 0xff;
}

function rsDivisor(degree) {
  const result = new Array(degree).fill(0);
  result[degree - 1] = 1;
  let root = 1;
  for (let i = 0; i < degree; i++) {
    for (let j = 0; j < degree; j++) {
      result[j] = gfMul(result[j], root);
      if (j + 1 < degree) result[j] ^= result[j + 1];
    }
    root = gfMul(root, 0x02);
  }
  return result;
}

function rsRemainder(data, divisor) {
  const result = new Array(divisor.length).fill(0);
  for (const b of data) {
    const factor = b ^ result.shift();
    result.push(0);
    divisor.forEach((coef, i) => { result[i] ^= gfMul(coef, factor); });
  }
  return result;
}

// ---- Codewords ----

function codewords(bytes, version) {
  const [dataCount, ecCount, blocks] = VERSIONS[version];
  const bits = [];
  const put = (value, length) => { for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1); };
  put(0b0100, 4);
  put(bytes.length, 8);
  for (const b of bytes) put(b, 8);
  put(0, Math.min(4, dataCount * 8 - bits.length));
  put(0, (8 - (bits.length % 8)) % 8);
  const data = [];
  for (let i = 0; i < bits.length; i += 8) data.push(bits.slice(i, i + 8).reduce((a, b) => (a << 1) | b, 0));
  for (let pad = 0xec; data.length < dataCount; pad ^= 0xec ^ 0x11) data.push(pad);

  // Equal blocks up to version 6; data then EC codewords, interleaved.
  const size = dataCount / blocks;
  const divisor = rsDivisor(ecCount);
  const dataBlocks = [];
  const ecBlocks = [];
  for (let k = 0; k < blocks; k++) {
    const block = data.slice(k * size, (k + 1) * size);
    dataBlocks.push(block);
    ecBlocks.push(rsRemainder(block, divisor));
  }
  const out = [];
  for (let i = 0; i < size; i++) for (const b of dataBlocks) out.push(b[i]);
  for (let i = 0; i < ecCount; i++) for (const b of ecBlocks) out.push(b[i]);
  return out;
}

// ---- The symbol ----

function newSymbol(version) {
  const size = 21 + 4 * (version - 1);
  const grid = () => Array.from({ length: size }, () => new Array(size).fill(false));
  return { version, size, dark: grid(), fixed: grid() };
}

function setFixed(s, x, y, dark) {
  s.dark[y][x] = dark;
  s.fixed[y][x] = true;
}

function drawFunctionPatterns(s) {
  const n = s.size;
  for (let i = 0; i < n; i++) {
    setFixed(s, 6, i, i % 2 === 0);
    setFixed(s, i, 6, i % 2 === 0);
  }
  for (const [cx, cy] of [[3, 3], [n - 4, 3], [3, n - 4]]) {
    for (let dy = -4; dy <= 4; dy++) {
      for (let dx = -4; dx <= 4; dx++) {
        const x = cx + dx;
        const y = cy + dy;
        if (x < 0 || y < 0 || x >= n || y >= n) continue;
        const d = Math.max(Math.abs(dx), Math.abs(dy));
        setFixed(s, x, y, d !== 2 && d !== 4);
      }
    }
  }
  // Versions 2..6 have one alignment pattern, the others would overlap the finders.
  if (s.version > 1) {
    const c = n - 7;
    for (let dy = -2; dy <= 2; dy++) {
      for (let dx = -2; dx <= 2; dx++) setFixed(s, c + dx, c + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
    }
  }
  drawFormat(s, 0); // reserves the format areas and the dark module
}

function drawFormat(s, mask) {
  const data = (0b01 << 3) | mask; // level L
  let rem = data;
  for (let i = 0; i < 10; i++) rem = (rem << 1) ^ ((rem >>> 9) * 0x537);
  const bits = ((data << 10) | rem) ^ 0x5412;
  const bit = (i) => ((bits >>> i) & 1) !== 0;
  const n = s.size;
  for (let i = 0; i <= 5; i++) setFixed(s, 8, i, bit(i));
  setFixed(s, 8, 7, bit(6));
  setFixed(s, 8, 8, bit(7));
  setFixed(s, 7, 8, bit(8));
  for (let i = 9; i < 15; i++) setFixed(s, 14 - i, 8, bit(i));
  for (let i = 0; i < 8; i++) setFixed(s, n - 1 - i, 8, bit(i));
  for (let i = 8; i < 15; i++) setFixed(s, 8, n - 15 + i, bit(i));
  setFixed(s, 8, n - 8, true);
}

function placeData(s, words) {
  const n = s.size;
  let i = 0;
  for (let right = n - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    const upward = ((right + 1) & 2) === 0;
    for (let v = 0; v < n; v++) {
      const y = upward ? n - 1 - v : v;
      for (let j = 0; j < 2; j++) {
        const x = right - j;
        if (s.fixed[y][x]) continue;
        if (i < words.length * 8) s.dark[y][x] = ((words[i >>> 3] >>> (7 - (i & 7))) & 1) !== 0;
        i++;
      }
    }
  }
}

const MASKS = [
  (x, y) => (x + y) % 2 === 0,
  (x, y) => y % 2 === 0,
  (x) => x % 3 === 0,
  (x, y) => (x + y) % 3 === 0,
  (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
  (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
  (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0,
  (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
];

function applyMask(s, mask) {
  const test = MASKS[mask];
  for (let y = 0; y < s.size; y++) {
    for (let x = 0; x < s.size; x++) if (!s.fixed[y][x] && test(x, y)) s.dark[y][x] = !s.dark[y][x];
  }
}

// The standard penalty: runs of five or more, 2×2 blocks, finder-like patterns and
// the balance of dark and light.
export function penalty(dark) {
  const n = dark.length;
  let score = 0;
  const lines = [];
  for (let i = 0; i < n; i++) {
    lines.push(dark[i]);
    lines.push(dark.map((row) => row[i]));
  }
  const finder = [true, false, true, true, true, false, true];
  const lightAt = (line, from, to) => {
    for (let k = from; k < to; k++) if (k >= 0 && k < n && line[k]) return false;
    return true;
  };
  for (const line of lines) {
    let run = 1;
    for (let k = 1; k <= n; k++) {
      if (k < n && line[k] === line[k - 1]) { run++; continue; }
      if (run >= 5) score += 3 + (run - 5);
      run = 1;
    }
    for (let k = 0; k + 7 <= n; k++) {
      if (!finder.every((v, j) => line[k + j] === v)) continue;
      // The area outside the symbol counts as light.
      if (lightAt(line, k - 4, k) || lightAt(line, k + 7, k + 11)) score += 40;
    }
  }
  for (let y = 0; y + 1 < n; y++) {
    for (let x = 0; x + 1 < n; x++) {
      const c = dark[y][x];
      if (c === dark[y][x + 1] && c === dark[y + 1][x] && c === dark[y + 1][x + 1]) score += 3;
    }
  }
  const total = n * n;
  const darkCount = dark.reduce((sum, row) => sum + row.filter(Boolean).length, 0);
  score += 10 * Math.floor(Math.abs(darkCount * 20 - total * 10) / total);
  return score;
}

export function utf8(text) {
  return typeof text === 'string' ? [...new TextEncoder().encode(text)] : [...text];
}

// The symbol for a text or a byte list: {version, size, mask, dark: rows of booleans},
// or null when it is empty or longer than 134 bytes.
export function qrEncode(input) {
  const bytes = utf8(input);
  if (bytes.length === 0 || bytes.length > QR_MAX_BYTES) return null;
  let version = 1;
  while (capacity(version) < bytes.length) version++;
  const words = codewords(bytes, version);
  let best = null;
  for (let mask = 0; mask < 8; mask++) {
    const s = newSymbol(version);
    drawFunctionPatterns(s);
    placeData(s, words);
    applyMask(s, mask);
    drawFormat(s, mask);
    const score = penalty(s.dark);
    if (!best || score < best.score) best = { score, version, size: s.size, mask, dark: s.dark };
  }
  return { version: best.version, size: best.size, mask: best.mask, dark: best.dark };
}

const num = (v) => Number(v.toFixed(3));

// The SVG of a text, `points` wide and high, or null when it cannot be encoded.
// `id` keeps the shadow filter apart from other codes on the same page.
export function qrSvg(input, { points = 104, id = 'qr', label = '' } = {}) {
  const symbol = qrEncode(input);
  if (!symbol) return null;
  const inset = 4;
  const card = points - 2 * inset;
  const unit = card / (symbol.size + 2 * QUIET);
  let path = '';
  symbol.dark.forEach((row, y) => row.forEach((on, x) => { if (on) path += `M${x} ${y}h1v1h-1z`; }));
  const safeId = String(id).replace(/[^A-Za-z0-9_-]/g, '');
  const title = label ? ` role="img" aria-label="${esc(label)}"` : '';
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${points}" height="${points}" viewBox="0 0 ${points} ${points}"${title}>` +
    `<defs><filter id="${safeId}-shadow" x="-20%" y="-20%" width="140%" height="140%">` +
    '<feDropShadow dx="0" dy="1" stdDeviation="1.5" flood-color="#000" flood-opacity="0.25"/></filter></defs>' +
    `<rect x="${inset}" y="${inset}" width="${card}" height="${card}" rx="12" ry="12" fill="#fff" filter="url(#${safeId}-shadow)"/>` +
    `<path transform="translate(${num(inset + QUIET * unit)} ${num(inset + QUIET * unit)}) scale(${num(unit)})" ` +
    `fill="#000" shape-rendering="crispEdges" d="${path}"/></svg>`;
}

// The same drawing as a data: address for an <img>.
export function qrDataUrl(input, options) {
  const svg = qrSvg(input, options);
  return svg === null ? null : 'data:image/svg+xml;base64,' + btoa(String.fromCharCode(...new TextEncoder().encode(svg)));
}
