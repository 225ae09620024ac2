// Small text helpers shared by the page modules: markup escaping and the
// percent-left rule every gauge uses. No DOM here, so Node can import it.

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

export function esc(value) {
  return String(value ?? '').replace(/[&<>"]/g, (c) => ESCAPES[c]);
}

// Percent left from a raw figure: floor with a small guard, clamped to 0..100.
export function pctLeft(x) {
  if (typeof x !== 'number' || !Number.isFinite(x)) return null;
  return Math.min(100, Math.max(0, Math.floor(x + 1e-9)));
}

// Seconds, milliseconds or a date text to milliseconds; null when unreadable.
export function toMs(value) {
  if (typeof value === 'number' && Number.isFinite(value)) return value < 1e12 ? value * 1000 : value;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    if (Number.isFinite(n)) return toMs(n);
    const parsed = Date.parse(value);
    return Number.isNaN(parsed) ? null : parsed;
  }
  return null;
}

export function includesAnyCase(text, phrase) {
  return typeof text === 'string' && text.toLowerCase().includes(phrase);
}
