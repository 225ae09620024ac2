// The birds' moods from the quota state: one reading per window of every shown
// card, the bands with their margin of 3 before a band improves, the world moods
// sent to the strip, and the reset detection that makes the page-played birds greet.
const ORDER = ['empty', 'critical', 'low', 'normal', 'ready'];
const FAILED = ['auth_needed', 'format_changed', 'error', 'not_running'];
const STALE_MS = 45 * 60e3;

export function bandOf(pct) {
  if (pct <= 0) return 'empty';
  if (pct <= 5) return 'critical';
  if (pct <= 20) return 'low';
  if (pct <= 50) return 'normal';
  return 'ready';
}

// A band only improves with a margin: from `previous`, the band of pct − 3 when
// that is still better; otherwise the previous stays ("empty" becomes "critical").
export function nextBand(previous, pct) {
  const now = bandOf(pct);
  const before = ORDER.indexOf(previous);
  if (before < 0 || ORDER.indexOf(now) <= before) return now;
  const margin = bandOf(pct - 3);
  if (ORDER.indexOf(margin) > before) return margin;
  return previous === 'empty' ? 'critical' : previous;
}

const isBand = (w) => ORDER.includes(w);

// Readings of the quota state. `seen` remembers the windows of the last payload
// (id -> {provider, bucket, label, resetsAt}) and is updated in place.
export function readingsOf(quota, seen, now, labelOf = (id) => id) {
  const out = [];
  if (!quota || !Array.isArray(quota.cards)) return out;
  const at = typeof quota.at === 'number' ? quota.at : now;
  const present = new Set();
  for (const card of quota.cards) {
    const failed = FAILED.includes(card.state);
    const observedAt = at - (card.ageS ?? 0) * 1000;
    const old = card.ageS != null && card.ageS * 1000 > STALE_MS;
    const windows = card.reading?.windows ?? [];
    if (failed && !windows.length) {
      out.push({ key: `${card.id}|error`, provider: card.id, bucket: 'main', window: null, label: labelOf(card.id), pct: null,
        observedAt, resetsAt: null, freshness: 'error' });
      continue;
    }
    for (const w of windows) {
      const bucket = w.group || 'main';
      const key = `${card.id}|${bucket}|${w.id}`;
      present.add(key);
      const label = labelOf(card.id) + (w.group ? ` · ${w.group}` : '');
      seen.set(key, { provider: card.id, bucket, window: w.id, label, resetsAt: w.resetsAt ?? null });
      out.push({ key, provider: card.id, bucket, window: w.id, label, pct: w.leftPct, observedAt,
        resetsAt: w.resetsAt ?? null, freshness: failed || old ? 'stale' : 'fresh' });
    }
  }
  const working = new Set(quota.cards.filter((c) => !FAILED.includes(c.state)).map((c) => c.id));
  for (const [key, w] of seen) {
    if (present.has(key)) continue;
    if (working.has(w.provider) && w.resetsAt != null && w.resetsAt <= now) {
      out.push({ key, provider: w.provider, bucket: w.bucket, window: w.window, label: w.label, pct: null,
        observedAt: at, resetsAt: w.resetsAt, freshness: 'fresh', resetPassed: true });
    } else if (!working.has(w.provider) || w.resetsAt == null || w.resetsAt > now) {
      seen.delete(key);
    }
  }
  return out;
}

function smallestFresh(readings) {
  let least = null;
  for (const r of readings) {
    if (r.freshness !== 'fresh' || typeof r.pct !== 'number') continue;
    if (!least || r.pct < least.pct) least = r;
  }
  return least;
}

// The world moods: a (Claude), b (Codex), w (all readings with a percent), each band
// taken from its own previous one; a missing value is "unknown".
export function worldMoods(readings, previous = {}) {
  const band = (list, prev) => {
    const least = smallestFresh(list);
    return least ? nextBand(isBand(prev) ? prev : null, least.pct) : 'unknown';
  };
  const withPct = readings.filter((r) => typeof r.pct === 'number');
  let w = 'unknown';
  if (withPct.length) {
    const least = withPct.reduce((m, r) => (r.pct < m.pct ? r : m));
    w = nextBand(isBand(previous.w) ? previous.w : null, least.pct);
  }
  return {
    a: band(readings.filter((r) => r.provider === 'c'), previous.a),
    b: band(readings.filter((r) => r.provider === 'x'), previous.b),
    w,
  };
}

// Which readings each bird follows: Claude and Codex when both have readings.
export function followed(readings) {
  const c = readings.filter((r) => r.provider === 'c');
  const x = readings.filter((r) => r.provider === 'x');
  if (c.length && x.length) return { a: c, b: x };
  return { a: readings, b: readings };
}

// One bird's mood and the reading that sets it.
export function birdMood(list, previous) {
  const least = smallestFresh(list);
  if (least) return { mood: nextBand(isBand(previous) ? previous : null, least.pct), reading: least };
  if (list.some((r) => r.resetPassed)) return { mood: 'waiting', reading: list.find((r) => r.resetPassed) };
  if (list.some((r) => r.freshness === 'stale')) return { mood: 'stale', reading: list.find((r) => r.freshness === 'stale') };
  if (list.some((r) => r.freshness === 'error')) return { mood: 'error', reading: list.find((r) => r.freshness === 'error') };
  return { mood: 'unknown', reading: null };
}

// The stored mood model (world.memory): per reading key the last record and the
// celebrated marks. Anything malformed starts afresh.
export function readMoodMemory(text) {
  try {
    const m = JSON.parse(text);
    if (m && typeof m === 'object' && m.records && typeof m.records === 'object' && Array.isArray(m.celebrated)) {
      return { records: m.records, celebrated: m.celebrated.filter((x) => typeof x === 'string').slice(-200) };
    }
  } catch { /* start afresh */ }
  return { records: {}, celebrated: [] };
}

const CONFIRM_MS = 30 * 60e3;

// Compares trusted readings with their earlier records; returns the keys whose reset
// is confirmed (their birds greet) and updates the memory in place.
export function detectResets(memory, readings, now) {
  const confirmed = [];
  for (const r of readings) {
    const trusted = r.freshness === 'fresh' && typeof r.pct === 'number' && !r.resetPassed;
    const before = memory.records[r.key];
    if (trusted && before) {
      const passed = (before.resetsAt != null && before.resetsAt <= now)
        || (before.resetPassed === true && (r.resetsAt == null || before.resetsAt == null || r.resetsAt > before.resetsAt));
      const rose = typeof before.pct !== 'number' || r.pct > before.pct;
      const mark = `${r.key}|${before.resetsAt}`;
      if (passed && rose && !memory.celebrated.includes(mark)) {
        memory.celebrated.push(mark);
        if (memory.celebrated.length > 200) memory.celebrated.splice(0, memory.celebrated.length - 200);
        if ((before.trusted || before.resetPassed) && now - before.observedAt <= CONFIRM_MS) confirmed.push(r.key);
      }
    }
    if (trusted) {
      memory.records[r.key] = { resetsAt: r.resetsAt, pct: r.pct, observedAt: r.observedAt, trusted: true, resetPassed: false };
    } else if (r.resetPassed) {
      // Keeps the percent and reset time from before the reset, so the next reading can be compared.
      memory.records[r.key] = { resetsAt: before?.resetsAt ?? r.resetsAt, pct: before?.pct ?? null,
        observedAt: now, trusted: false, resetPassed: true };
    }
  }
  return confirmed;
}
