// The page-played scene's director on virtual time with a seeded random source.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Director, CATALOGUE, freshMemory, restoreMemory, tempoOf, gapOf, TIERS } from '../../frontend/director.js';
import { seeded } from '../../frontend/scenery.js';
import { NOW, MIN, HOUR, DAY } from './support.js';

const S = 1000;
const READY = { a: 'ready', b: 'ready' };
const director = (seed = 1, over = {}) =>
  new Director(over.memory ?? freshMemory(NOW), { rand: seeded(seed), lengthOf: () => 2, ...over });

// Runs the director once a second while visible, playing every pick for its length.
function run(d, from, ms, moods = READY, onPlay = () => {}) {
  let busyUntil = 0;
  const plays = [];
  for (let now = from; now < from + ms; now += S) {
    const pick = d.step({ now, visible: true, moods, busy: now < busyUntil, pointerIdleMs: 0 });
    if (pick) {
      d.started(pick.play, now, moods);
      busyUntil = now + 2 * S;
      plays.push({ ...pick, at: now });
      onPlay(pick, now);
    }
  }
  return plays;
}

test('the first opening plays an act, the tiers then follow their gaps and cool-downs', () => {
  const d = director(3);
  const plays = run(d, NOW, 30 * MIN);
  assert.equal(plays[0].tier, 'act');
  assert.ok(plays[0].opening);
  const lastOf = new Map();
  for (const p of plays) {
    const before = lastOf.get(p.play);
    if (before != null) assert.ok(p.at - before >= TIERS[p.tier].cool, `${p.play} again after ${p.at - before} ms`);
    lastOf.set(p.play, p.at);
  }
  const smalls = plays.filter((p) => p.tier === 'small');
  for (let i = 1; i < smalls.length; i++) assert.ok(smalls[i].at - smalls[i - 1].at >= 2 * S + 3 * S);
  const acts = plays.filter((p) => p.tier === 'act');
  for (let i = 1; i < acts.length; i++) assert.ok(acts[i].at - acts[i - 1].at >= 2 * S + 25 * S);
  assert.ok(smalls.length >= 20 && acts.length >= 10, `${smalls.length} small, ${acts.length} act`);
});

test('rare clips: at most 12 a day, and "pair-haigutus" not again within 40 minutes', () => {
  const d = director(11, { lengthOf: () => 0.5 });
  const rares = [];
  // A whole day of the panel open; the seeded draws favour what was not shown lately.
  run(d, NOW, DAY, READY, (p, at) => { if (p.tier === 'rare') rares.push({ id: p.play, at }); });
  const perDay = new Map();
  for (const r of rares) perDay.set(new Date(r.at).toDateString(), (perDay.get(new Date(r.at).toDateString()) ?? 0) + 1);
  assert.ok(rares.length > 12, `${rares.length} rare`);
  assert.equal(Math.max(...perDay.values()), 12, JSON.stringify([...perDay]));
  const pairs = rares.filter((r) => r.id === 'pair-haigutus').map((r) => r.at);
  for (let i = 1; i < pairs.length; i++) assert.ok(pairs[i] - pairs[i - 1] >= 40 * MIN);
  // The cool-down on its own: shown just now, it is not eligible for 40 minutes.
  const fresh = director(2);
  fresh.m.shown['pair-haigutus'] = { at: NOW, n: 1 };
  assert.ok(!fresh.eligible('rare', READY, false, NOW + 39 * MIN, new Set()).some((b) => b.id === 'pair-haigutus'));
  assert.ok(fresh.eligible('rare', READY, false, NOW + 40 * MIN, new Set()).some((b) => b.id === 'pair-haigutus'));
  fresh.m.today.rare = 12;
  assert.deepEqual(fresh.eligible('rare', READY, false, NOW + HOUR, new Set()), []);
});

test('moods decide eligibility: Claude at 60 % and Codex at 15 % let "p-loeb-b" play, not "p-loeb-a"', () => {
  const d = director();
  const ids = (tier, moods, asleep = false) => d.eligible(tier, moods, asleep, NOW, new Set()).map((b) => b.id);
  const act = ids('act', { a: 'ready', b: 'low' });
  assert.ok(act.includes('p-loeb-b') && !act.includes('p-loeb-a'));
  assert.ok(act.includes('p-rahul-a') && !act.includes('p-rahul-b'));
  assert.ok(!ids('rare', { a: 'ready', b: 'low' }).includes('pair-haigutus'), 'a pair needs both birds\' moods');
  assert.deepEqual(ids('act', { a: 'empty', b: 'stale' }, true), ['p-tukub-a', 'p-tukub-b']);
  assert.deepEqual(ids('small', READY, true), [], 'nothing small may play asleep');
  assert.ok(!ids('act', READY, false, new Set()).includes('p-valvab-a'));
});

test('the last ids of a tier are skipped, always leaving one', () => {
  const catalogue = CATALOGUE.filter((b) => b.tier === 'small');
  const d = director(5, { catalogue });
  d.m.lastIds.small = ['p-elab-b'];
  for (let i = 0; i < 20; i++) assert.equal(d.draw('small', READY, false, NOW + HOUR, new Set()).id, 'p-elab-a');
  d.m.lastIds.small = ['p-elab-a', 'p-elab-b'];
  assert.ok(d.draw('small', READY, false, NOW + HOUR, new Set()), 'with both skipped one is still left');
  assert.equal(d.draw('small', READY, false, NOW + HOUR, new Set(['p-elab-a'])).id, 'p-elab-b', 'an excluded clip is not drawn');
});

test('openings: reopened at once plays nothing, many openings give a small one', () => {
  const d = director(4);
  const step = (now, visible, busy = false) => d.step({ now, visible, moods: READY, busy, pointerIdleMs: 0 });
  const first = step(NOW, true);
  d.started(first.play, NOW, READY);
  step(NOW + 3 * S, false);
  assert.equal(step(NOW + 10 * S, true), null, 'back within 20 s: no opening clip');
  assert.equal(d.m.openings.length, 1);
  // Six more openings within the hour: the seventh is the eighth in the hour, so small.
  let t = NOW + MIN;
  for (let i = 0; i < 7; i++) {
    step(t, false);
    t += 30 * S;
    const pick = step(t, true);
    if (i === 6) assert.equal(pick.tier, 'small');
    if (pick) d.started(pick.play, t, READY);
    t += 5 * S;
  }
  // After 4 hours away it is an act again.
  step(t, false);
  const back = step(t + 4 * HOUR, true);
  assert.equal(back.tier, 'act');
  assert.ok(back.opening);
  // An opening while a clip plays is not owed.
  const busy = director(6);
  assert.equal(busy.step({ now: NOW, visible: true, moods: READY, busy: true }), null);
  assert.equal(busy.step({ now: NOW + S, visible: true, moods: READY, busy: false }), null, 'reopened at once');
});

test('naps: tired birds nap after the sleep time of an idle pointer, then stay awake a while', () => {
  const d = director(8, { sleepAfterS: 60 });
  const step = (now, idle, moods = READY) => d.step({ now, visible: true, moods, busy: true, pointerIdleMs: idle });
  step(NOW, 0);
  step(NOW + 59 * S, 59 * S);
  assert.ok(!d.asleep(NOW + 59 * S));
  step(NOW + 61 * S, 61 * S);
  assert.ok(d.asleep(NOW + 61 * S));
  const end = d.m.napEnd;
  assert.ok(end - (NOW + 61 * S) >= 2 * MIN && end - (NOW + 61 * S) <= 5 * MIN);
  step(end + S, 10 * MIN);
  assert.ok(!d.asleep(end + S));
  const awakeFor = d.m.noNapBefore - (end + S);
  assert.ok(awakeFor >= 6 * MIN && awakeFor <= 10 * MIN);
  step(end + 2 * S, 10 * MIN);
  assert.ok(!d.asleep(end + 2 * S), 'not before the no-nap time');
  // A bird no longer tired wakes at once.
  step(d.m.noNapBefore + S, 20 * MIN);
  assert.ok(d.asleep(d.m.noNapBefore + S));
  step(d.m.noNapBefore + 2 * S, 20 * MIN, { a: 'low', b: 'ready' });
  assert.ok(!d.m.napEnd);
});

test('touch ladders climb within their window and start again after it', () => {
  const d = director();
  assert.deepEqual(d.touch('click', 'a', NOW), ['p-sugamine-a']);
  assert.deepEqual(d.touch('click', 'a', NOW + 10 * S), ['p-tukub-a', 'p-sugamine-a']);
  assert.deepEqual(d.touch('click', 'a', NOW + 20 * S), ['p-haigutab-a', 'p-tukub-a', 'p-sugamine-a']);
  assert.deepEqual(d.touch('click', 'a', NOW + 30 * S)[0], 'p-haigutab-a', 'more touches: the last step');
  assert.deepEqual(d.touch('click', 'b', NOW + 31 * S), ['p-sugamine-b'], 'each bird has its own ladder');
  assert.deepEqual(d.touch('click', 'a', NOW + 200 * S), ['p-sugamine-a'], 'the window has passed');
  assert.deepEqual(d.touch('hover', 'b', NOW), ['p-vaatab-b']);
  assert.deepEqual(d.touch('hover', 'b', NOW + S), ['p-elab-b', 'p-vaatab-b']);
  assert.deepEqual(d.touch('dart', 'a', NOW), ['p-elab-a']);
  d.m.napEnd = NOW + HOUR;
  assert.deepEqual(d.touch('click', 'a', NOW + 300 * S), ['p-haigutab-a']);
  assert.deepEqual(d.touch('click', 'a', NOW + 500 * S), ['p-sugamine-a', 'p-haigutab-a'], 'asleep window is 5 minutes');
});

test('tempo by mood multiplies the gaps; the smaller bird value wins, asleep 2.5 times', () => {
  const cases = [[READY, false, 1], [{ a: 'critical', b: 'ready' }, false, 0.6], [{ a: 'empty', b: 'stale' }, false, 1.2],
    [{ a: 'low', b: 'waiting' }, false, 0.75], [{ a: 'error', b: 'empty' }, false, 1.3], [READY, true, 2.5],
    [{ a: 'unknown', b: 'normal' }, true, 2.5]];
  for (const [moods, asleep, want] of cases) assert.equal(tempoOf(moods, asleep), want, JSON.stringify(moods));
  const fixed = (...values) => { let i = 0; return () => values[i++ % values.length]; };
  assert.equal(gapOf('act', fixed(1), 0.6), 55 * S * 0.6);
  assert.equal(gapOf('rare', fixed(0), 1), 6 * MIN);
  assert.equal(gapOf('small', fixed(1, 0.5, 0.05), 1), 24 * S * 1.6, 'a longer small gap');
  assert.equal(gapOf('small', fixed(0, 0.05, 0.5), 2), 5 * S * 2, 'a short small gap');
});

test('the memory is restored only when every field is valid', () => {
  const d = director(9);
  run(d, NOW, 10 * MIN);
  const text = JSON.stringify(d.m);
  assert.deepEqual(restoreMemory(text, NOW), JSON.parse(text));
  const breaks = [
    (m) => { m.seenMs = -1; }, (m) => { delete m.due.rare; }, (m) => { m.legendDue = 'x'; },
    (m) => { m.shown['p-elab-a'] = { at: NOW, n: 1.5 }; }, (m) => { m.day = [2026, 1]; },
    (m) => { m.today.act = -1; }, (m) => { m.openings = new Array(13).fill(NOW); },
    (m) => { m.lastIds.small = [1]; }, (m) => { m.lastStep = 'now'; }, (m) => { m.napEnd = {}; },
  ];
  for (const change of breaks) {
    const m = JSON.parse(text);
    change(m);
    assert.deepEqual(restoreMemory(JSON.stringify(m), NOW), freshMemory(NOW), String(change));
  }
  assert.deepEqual(restoreMemory('{', NOW), freshMemory(NOW));
  // A new day starts today's counts afresh.
  const m = JSON.parse(text);
  m.today.rare = 12;
  const next = director(9, { memory: restoreMemory(JSON.stringify(m), NOW) });
  next.step({ now: NOW + DAY, visible: true, moods: READY, busy: true });
  assert.equal(next.m.today.rare, 0);
});
