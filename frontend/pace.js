// Pace of a gauge cell (how far ahead of an even spend it is, -1..1), its colour,
// and the time mark that shows how much of the window is still to run.

const DAY = 86400e3;
const LENGTHS = { w: 7 * DAY, '5h': 5 * 3600e3, d: DAY, mo: 30 * DAY };

export function windowLength(kind) {
  if (LENGTHS[kind]) return LENGTHS[kind];
  const mins = Number(kind);
  return Number.isFinite(mins) && mins > 0 ? mins * 60e3 : null;
}

// A cell counts for pace marks and reset texts when its reset lies ahead, except an
// untouched Antigravity cell (they sit at 100 with a rolling reset).
export function counts(cell, now) {
  if (cell.pending || cell.resetsAt == null || cell.resetsAt <= now) return false;
  return !(cell.id.startsWith('a:') && cell.left === 100);
}

export function pace(cell, now) {
  if (cell.left <= 0) return 1;
  const floor = cell.left <= 15 ? 1 : cell.left >= 30 ? -1 : (30 - cell.left) / 15;
  let overNorm = -1;
  const length = windowLength(cell.kind);
  if (length && counts(cell, now)) {
    const parts = cell.kind === 'w' ? 7 : 5;
    const share = 100 / parts;
    const started = Math.min(parts, Math.max(1, Math.floor((length - (cell.resetsAt - now)) / (length / parts)) + 1));
    overNorm = (100 - cell.left - started * share) / share;
  }
  return Math.min(1, Math.max(-1, Math.max(overNorm, floor)));
}

const GREEN = [52, 199, 120];
const YELLOW = [235, 190, 45];
const RED = [224, 56, 56];

function mix(a, b, f) {
  return a.map((v, i) => Math.trunc(v + (b[i] - v) * f));
}

export function paceRgb(p) {
  if (p <= -0.25) return GREEN;
  if (p <= 0) return mix(GREEN, YELLOW, (p + 0.25) / 0.25);
  if (p < 1) return mix(YELLOW, RED, p);
  return RED;
}

export function paceColour(p, alpha) {
  const [r, g, b] = paceRgb(p);
  return alpha === undefined ? `rgb(${r}, ${g}, ${b})` : `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

// Share of the window still to run, 0..100; null for a cell that does not count.
export function timeMark(cell, now) {
  const length = windowLength(cell.kind);
  if (!length || !counts(cell, now)) return null;
  return Math.min(100, Math.max(0, Math.round(((cell.resetsAt - now) / length) * 100)));
}

// Where the mark sits on the bar, kept off the bar's rounded ends.
export function markPosition(mark) {
  return Math.min(98.5, Math.max(0.7, mark));
}
