// The drawn parts of the "billabong" backdrop: grass blades and water ripples as
// SVG tiles, made once from a fixed seed so both pages show the same shapes. The
// tiles go into custom properties of the document, which the stylesheets layer
// over their water gradients; without them those layers are simply empty.
import { seeded } from './scenery.js';

export const GRASS_TILE = { w: 400, h: 64 };
export const RIPPLE_TILE = { w: 260, h: 200 };
const BLADES = { back: 46, front: 38 };
const TONES = {
  day: { back: '#6c6a37', front: '#8e8a50', ripple: 'rgba(255,255,255,.6)' },
  night: { back: '#060d0e', front: '#2c3b2f', ripple: 'rgba(214,170,96,.20)' },
};

const r1 = (v) => Math.round(v * 10) / 10;
const svg = ({ w, h }, body) => `<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}">${body}</svg>`;
const url = (text) => `url("data:image/svg+xml,${encodeURIComponent(text)}")`;

// Copies of a shape one tile to the left and right, where it would be cut at an edge.
const wrapped = (x, reach, width, draw) => [0, -width, width]
  .filter((dx) => dx === 0 || (x + dx - reach < width && x + dx + reach > 0)).map((dx) => draw(x + dx)).join('');

// Curved blades standing on the tile's foot: a thin base, a tip leaning to one side.
function blades(rand, count, tall) {
  const { w, h } = GRASS_TILE;
  const paths = [];
  for (let i = 0; i < count; i++) {
    const x = ((i + rand()) * w) / count;
    const height = h * (tall[0] + (tall[1] - tall[0]) * rand());
    const lean = (rand() - 0.5) * 22;
    const half = 1.4 + 1.4 * rand();
    paths.push(wrapped(x, Math.abs(lean) + half, w, (bx) => {
      const tipX = bx + lean;
      const tipY = h - height;
      return `M${r1(bx - half)} ${h}Q${r1(bx - half * 0.4 + lean * 0.25)} ${r1(h - height * 0.55)} ${r1(tipX)} ${r1(tipY)}` +
        `Q${r1(bx + half * 0.6 + lean * 0.35)} ${r1(h - height * 0.5)} ${r1(bx + half)} ${h}Z`;
    }));
  }
  return paths.join('');
}

export function grassTile(tone) {
  const rand = seeded(46038);
  const back = blades(rand, BLADES.back, [0.55, 0.95]);
  const front = blades(rand, BLADES.front, [0.3, 0.62]);
  return svg(GRASS_TILE, `<path fill="${tone.back}" d="${back}"/><path fill="${tone.front}" d="${front}"/>`);
}

// Short, softly blurred strokes lying across the water.
export function rippleTile(tone) {
  const rand = seeded(260200);
  const { w, h } = RIPPLE_TILE;
  let d = '';
  for (let i = 0; i < 16; i++) {
    const x = rand() * w;
    const y = 6 + (i * (h - 12)) / 16 + rand() * 6;
    const len = 14 + rand() * 26;
    const bow = 1 + rand() * 2;
    d += wrapped(x, len, w, (sx) => `M${r1(sx)} ${r1(y)}q${r1(len / 2)} ${r1(-bow)} ${r1(len)} 0`);
  }
  return svg(RIPPLE_TILE, '<filter id="b" x="-20%" y="-200%" width="140%" height="500%"><feGaussianBlur stdDeviation="1.1"/></filter>' +
    `<path d="${d}" fill="none" stroke="${tone.ripple}" stroke-width="1.8" stroke-linecap="round" filter="url(#b)"/>`);
}

export function paintBackdrop(root) {
  for (const [when, tone] of Object.entries(TONES)) {
    root.style.setProperty(`--grass-${when}`, url(grassTile(tone)));
    root.style.setProperty(`--ripples-${when}`, url(rippleTile(tone)));
  }
}
