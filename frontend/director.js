// The page-played scene's director: which clip plays next, on a clock of seen time,
// by tier rhythm, mood, cool-downs, daily limits and freshness; openings, naps and
// the touch ladders. Pure: time, moods and randomness come in as arguments.
const ANY = null;
const row = (ids, tier, actors, moods, weight, asleep = false) => ids.map((id, i) =>
  ({ id, tier, actors: actors[i] ?? actors[0], moods, weight, asleep }));

export const CATALOGUE = [
  ...row(['p-elab-a', 'p-elab-b'], 'small', [['a'], ['b']], ANY, 1),
  ...row(['p-loeb-a', 'p-loeb-b'], 'act', [['a'], ['b']], ['low', 'critical'], 2),
  ...row(['p-haigutab-a', 'p-haigutab-b'], 'act', [['a'], ['b']], ['ready', 'normal', 'low'], 1),
  ...row(['p-tukub-a', 'p-tukub-b'], 'act', [['a'], ['b']], ['empty', 'stale', 'unknown'], 1, true),
  ...row(['p-kaib-a'], 'act', [['a']], ['ready', 'normal', 'waiting'], 1),
  ...row(['p-rahul-a', 'p-rahul-b'], 'act', [['a'], ['b']], ['ready'], 2),
  ...row(['p-kuulatab-a', 'p-kuulatab-b'], 'act', [['a'], ['b']], ['stale', 'error', 'unknown'], 2),
  ...row(['p-valvab-a', 'p-valvab-b'], 'act', [['a'], ['b']], ['critical'], 2),
  ...row(['pair-haigutus'], 'rare', [['a', 'b']], ['ready', 'normal'], 1),
  ...row(['p-saputab-a', 'p-saputab-b'], 'rare', [['a'], ['b']], ['ready', 'normal', 'low'], 1),
  ...row(['p-tants-a', 'p-tants-b'], 'rare', [['a'], ['b']], ['ready'], 1),
];

const S = 1000;
const MIN = 60 * S;
const HOUR = 60 * MIN;
const DAY = 24 * HOUR;
export const TIERS = {
  small: { gap: [7 * S, 24 * S], cool: 30 * S, perDay: Infinity, fresh: 8 * MIN },
  act: { gap: [25 * S, 55 * S], cool: 150 * S, perDay: Infinity, fresh: 40 * MIN },
  rare: { gap: [6 * MIN, 12 * MIN], cool: 40 * MIN, perDay: 12, fresh: 6 * HOUR },
  legend: { gap: [5 * DAY, 9 * DAY], cool: 21 * DAY, perDay: 1, fresh: 30 * DAY },
};
const TIER_NAMES = Object.keys(TIERS);
export const TEMPO = { ready: 1, normal: 1, low: 0.75, critical: 0.6, empty: 1.7, waiting: 0.85, stale: 1.2, error: 1.3,
  unknown: 1.2 };

export const LADDERS = {
  awake: { window: 60 * S, steps: ['p-sugamine', 'p-tukub', 'p-haigutab'] },
  asleep: { window: 5 * MIN, steps: ['p-haigutab', 'p-sugamine', 'p-elab'] },
  dart: { window: 3 * MIN, steps: ['p-elab'] },
  hover: { window: 60 * S, steps: ['p-vaatab', 'p-elab'] },
};

const between = (rand, lo, hi) => lo + (hi - lo) * rand();
const dayOf = (ms) => { const d = new Date(ms); return [d.getFullYear(), d.getMonth() + 1, d.getDate()]; };
const sameDay = (a, b) => a[0] === b[0] && a[1] === b[1] && a[2] === b[2];

export function freshMemory(now) {
  return { seenMs: 0, due: { small: 4 * S, act: 30 * S, rare: 6 * MIN }, legendDue: 5 * DAY, shown: {},
    day: dayOf(now), today: { small: 0, act: 0, rare: 0, legend: 0 }, openings: [],
    lastIds: { small: [], act: [], rare: [], legend: [] }, lastStep: null, lastSight: null, openedAt: null,
    napEnd: null, noNapBefore: null };
}

// Field checks for the stored memories (this director's and the native driver's).
export const num = (v) => typeof v === 'number' && Number.isFinite(v);
export const numOrNull = (v) => v === null || num(v);
export const obj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

// The stored memory, restored only when every field is valid.
export function restoreMemory(text, now) {
  let m;
  try { m = JSON.parse(text); } catch { return freshMemory(now); }
  const ok = obj(m) && num(m.seenMs) && m.seenMs >= 0
    && obj(m.due) && ['small', 'act', 'rare'].every((k) => num(m.due[k])) && num(m.legendDue)
    && obj(m.shown) && Object.values(m.shown).every((s) => obj(s) && num(s.at) && Number.isInteger(s.n) && s.n >= 0)
    && Array.isArray(m.day) && m.day.length === 3 && m.day.every(Number.isInteger)
    && obj(m.today) && TIER_NAMES.every((k) => Number.isInteger(m.today[k]) && m.today[k] >= 0)
    && Array.isArray(m.openings) && m.openings.length <= 12 && m.openings.every(num)
    && obj(m.lastIds) && TIER_NAMES.every((k) => Array.isArray(m.lastIds[k]) && m.lastIds[k].length <= 4
      && m.lastIds[k].every((x) => typeof x === 'string'))
    && numOrNull(m.lastStep) && numOrNull(m.lastSight) && numOrNull(m.openedAt)
    && (m.napEnd === undefined || numOrNull(m.napEnd)) && (m.noNapBefore === undefined || numOrNull(m.noNapBefore));
  if (!ok) return freshMemory(now);
  return { ...m, napEnd: m.napEnd ?? null, noNapBefore: m.noNapBefore ?? null };
}

export const tempoOf = (moods, asleep) =>
  Math.min(TEMPO[moods.a] ?? 1, TEMPO[moods.b] ?? 1) * (asleep ? 2.5 : 1);

// One gap of a tier: low + (high − low) × r^1.6, times the tempo; small gaps are
// sometimes short (3 to 7 s) and sometimes 1.6 times longer.
export function gapOf(tier, rand, tempo) {
  const [lo, hi] = TIERS[tier].gap;
  let gap = lo + (hi - lo) * rand() ** 1.6;
  if (tier === 'small') {
    if (rand() < 0.12) gap = between(rand, 3 * S, 7 * S);
    else if (rand() < 0.1) gap *= 1.6;
  }
  return gap * tempo;
}

const TIRED = ['ready', 'normal'];

export class Director {
  // options: {rand, sleepAfterS, catalogue, lengthOf(id) -> seconds or null}
  constructor(memory, options) {
    this.m = memory;
    this.rand = options.rand;
    this.sleepAfterMs = (options.sleepAfterS ?? 300) * S;
    this.catalogue = options.catalogue ?? CATALOGUE;
    this.lengthOf = options.lengthOf ?? (() => 4);
    this.visible = false;
    this.owedUntil = 0;
    this.openedNow = false;
    this.ladders = new Map();
  }

  asleep(now) { return this.m.napEnd != null && now < this.m.napEnd; }

  // input: {now, visible, moods: {a, b}, busy, pointerIdleMs}. Returns {play, tier} or null.
  step(input, exclude = new Set()) {
    const { now, moods } = input;
    const m = this.m;
    const today = dayOf(now);
    if (!sameDay(today, m.day)) { m.day = today; m.today = { small: 0, act: 0, rare: 0, legend: 0 }; }
    if (input.visible && m.lastStep != null) m.seenMs += Math.max(0, Math.min(5 * S, now - m.lastStep));
    m.lastStep = now;

    if (!input.visible) { this.visible = false; this.openedNow = false; return null; }
    if (!this.visible) {
      this.visible = true;
      const away = m.lastSight == null ? Infinity : now - m.lastSight;
      m.openedAt = now;
      this.openedNow = true;
      if (away >= 20 * S) {
        this.firstToday = !m.openings.some((t) => sameDay(dayOf(t), today));
        this.longAway = away >= 4 * HOUR;
        m.openings.push(now);
        if (m.openings.length > 12) m.openings.splice(0, m.openings.length - 12);
        if (!input.busy) this.owedUntil = now + 8 * S;
      }
    }
    m.lastSight = now;

    this.naps(input);
    const asleep = this.asleep(now);
    if (input.busy) return null;

    if (this.owedUntil > now) {
      const pick = this.opening(input, asleep, exclude);
      if (pick) return pick;
      this.owedUntil = 0;
      return null;
    }
    if (this.openedNow) { this.openedNow = false; return null; }

    for (const tier of ['rare', 'act', 'small']) {
      if (asleep && tier !== 'small') continue;
      if (m.seenMs < m.due[tier]) continue;
      const pick = this.draw(tier, moods, asleep, now, exclude);
      if (pick) return { play: pick.id, tier };
    }
    return null;
  }

  opening(input, asleep, exclude) {
    const { now, moods } = input;
    const lastHour = this.m.openings.filter((t) => now - t <= HOUR).length;
    let order;
    if (lastHour > 6) order = ['small'];
    else if (this.firstToday || this.longAway) order = ['act', 'small'];
    else order = this.rand() < 0.6 ? ['act', 'small'] : ['small', 'act'];
    for (const tier of order) {
      const pick = this.draw(tier, moods, asleep, now, exclude);
      if (pick) return { play: pick.id, tier, opening: true };
    }
    return null;
  }

  naps(input) {
    const { now, moods } = input;
    const m = this.m;
    const tired = TIRED.includes(moods.a) && TIRED.includes(moods.b);
    if (this.asleep(now)) {
      if (!tired) { m.napEnd = null; m.noNapBefore = now + between(this.rand, 6 * MIN, 10 * MIN); }
      return;
    }
    if (m.napEnd != null) { m.napEnd = null; m.noNapBefore = now + between(this.rand, 6 * MIN, 10 * MIN); }
    const openFor = m.openedAt == null ? 0 : now - m.openedAt;
    if (tired && openFor >= this.sleepAfterMs && (input.pointerIdleMs ?? 0) >= this.sleepAfterMs
      && (m.noNapBefore == null || now >= m.noNapBefore)) {
      m.napEnd = now + between(this.rand, 2 * MIN, 5 * MIN);
    }
  }

  eligible(tier, moods, asleep, now, exclude) {
    const rule = TIERS[tier];
    if (this.m.today[tier] >= rule.perDay) return [];
    return this.catalogue.filter((b) => b.tier === tier && !exclude.has(b.id)
      && (!b.moods || b.actors.every((a) => b.moods.includes(moods[a])))
      && (!asleep || b.asleep)
      && this.lengthOf(b.id) != null
      && (!this.m.shown[b.id] || now - this.m.shown[b.id].at >= rule.cool));
  }

  draw(tier, moods, asleep, now, exclude) {
    const list = this.eligible(tier, moods, asleep, now, exclude);
    if (!list.length) return null;
    const recent = this.m.lastIds[tier].slice(-2).reverse();
    let pool = list;
    for (let skip = recent.length; skip > 0; skip--) {
      const left = list.filter((b) => !recent.slice(0, skip).includes(b.id));
      if (left.length) { pool = left; break; }
    }
    const fresh = (b) => {
      const s = this.m.shown[b.id];
      return s ? 0.1 + 0.9 * (1 - Math.exp(-(now - s.at) / TIERS[tier].fresh)) : 3;
    };
    const weights = pool.map((b) => b.weight * fresh(b));
    let r = this.rand() * weights.reduce((a, w) => a + w, 0);
    for (let i = 0; i < pool.length; i++) {
      r -= weights[i];
      if (r < 0) return pool[i];
    }
    return pool[pool.length - 1];
  }

  // A chosen clip started: counts, last ids and the next due times.
  started(id, now, moods) {
    const b = this.catalogue.find((x) => x.id === id);
    if (!b) return;
    const m = this.m;
    const s = (this.lengthOf(id) ?? 0) * S;
    const tempo = tempoOf(moods, this.asleep(now));
    m.shown[id] = { at: now, n: (m.shown[id]?.n ?? 0) + 1 };
    m.today[b.tier] += 1;
    m.lastIds[b.tier] = [...m.lastIds[b.tier], id].slice(-4);
    m.due.small = Math.max(m.due.small, m.seenMs + s + gapOf('small', this.rand, tempo));
    if (b.tier !== 'small') m.due.act = m.seenMs + s + gapOf('act', this.rand, tempo);
    if (b.tier === 'rare') m.due.rare = m.seenMs + s + gapOf('rare', this.rand, tempo);
    this.owedUntil = 0;
  }

  // A touch on a bird: the clip ids to try, the step for this touch first and then
  // the steps below it. `kind` is "click", "dart" or "hover".
  touch(kind, actor, now) {
    const name = kind === 'click' ? (this.asleep(now) ? 'asleep' : 'awake') : kind;
    const ladder = LADDERS[name];
    const key = `${name}:${actor}`;
    const times = (this.ladders.get(key) ?? []).filter((t) => now - t < ladder.window);
    times.push(now);
    this.ladders.set(key, times.slice(-(ladder.steps.length + 2)));
    const n = Math.min(times.length, ladder.steps.length);
    const ids = [];
    for (let i = n - 1; i >= 0; i--) ids.push(`${ladder.steps[i]}-${actor}`);
    return ids;
  }
}
