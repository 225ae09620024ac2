// The native engine's driver without a page: what it sends per step on virtual time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { NativeDriver, greetingDue, edgeOf, edgeChanged, restoreNativeMemory } from '../../frontend/native_driver.js';
import { seeded } from '../../frontend/scenery.js';
import { NOW, MIN, HOUR } from './support.js';

const S = 1000;
const intents = (out, cat) => out.filter((c) => c.cmd === 'cats_intent' && (!cat || c.args.cat === cat)).map((c) => c.args.intent);
const driver = (over = {}) => new NativeDriver({ rand: seeded(1), ...over });

test('moods told once per change, "reset" after low to ready, "stale" for unknown', () => {
  const d = driver();
  const step = (now, mood) => d.step({ now, seen: true, reduced: false, mood });
  assert.deepEqual(intents(step(NOW, 'unknown'), 'isane').slice(1, 2), ['mood:stale']);
  assert.deepEqual(intents(step(NOW + S, 'low'), 'emane'), ['mood:low']);
  assert.deepEqual(intents(step(NOW + 2 * S, 'low')), []);
  assert.deepEqual(intents(step(NOW + 3 * S, 'ready')), ['mood:reset', 'mood:reset']);
  assert.deepEqual(intents(step(NOW + 4 * S, 'ready')), []);
  assert.deepEqual(intents(step(NOW + 5 * S, 'normal')), ['mood:normal', 'mood:normal']);
  assert.deepEqual(intents(step(NOW + 6 * S, 'critical')), ['mood:critical', 'mood:critical']);
  assert.deepEqual(intents(step(NOW + 7 * S, 'normal')), ['mood:reset', 'mood:reset']);
});

test('reduced motion stops everything but the motion intent; visibility is sent on change', () => {
  const d = driver();
  const first = d.step({ now: NOW, seen: true, reduced: true, mood: 'ready' });
  assert.deepEqual(first, [{ cmd: 'cats_intent', args: { cat: 'isane', intent: 'motion:still' } }]);
  assert.deepEqual(d.step({ now: NOW + S, seen: true, reduced: true, mood: 'low' }), []);
  const live = d.step({ now: NOW + 2 * S, seen: true, reduced: false, mood: 'low' });
  assert.deepEqual(live.slice(0, 2), [{ cmd: 'cats_intent', args: { cat: 'isane', intent: 'motion:live' } },
    { cmd: 'cats_visible', args: { visible: true } }]);
  assert.deepEqual(d.step({ now: NOW + 3 * S, seen: false, reduced: false, mood: 'low' }),
    [{ cmd: 'cats_visible', args: { visible: false } }]);
});

test('one greeting per 4 hours on the same day, only when someone is there', () => {
  const cases = [[null, NOW, true], [NOW - HOUR, NOW, false], [NOW - 4 * HOUR - 1, NOW, true],
    [Date.UTC(2026, 0, 14, 23, 0), Date.UTC(2026, 0, 15, 0, 30), true]];
  for (const [at, now, want] of cases) assert.equal(greetingDue(at, now), want, `${at} -> ${now}`);
  const d = driver();
  const greets = (now, seen = true) => intents(d.step({ now, seen, reduced: false, mood: 'ready' }), 'emane')
    .filter((i) => i === 'greet').length;
  assert.equal(greets(NOW), 0, 'not before idle time is known');
  d.idleAnswer(3, NOW);
  assert.equal(greets(NOW + 10), 1);
  assert.equal(d.greetAt, NOW + 10);
  greets(NOW + S, false);
  assert.equal(greets(NOW + HOUR), 0, 'opened again within 4 hours');
  const away = driver();
  away.idleAnswer(120, NOW);
  assert.equal(intents(away.step({ now: NOW, seen: true, reduced: false, mood: 'ready' }), 'emane').includes('greet'), false);
  const strip = driver({ greets: false });
  strip.idleAnswer(0, NOW);
  assert.equal(intents(strip.step({ now: NOW, seen: true, reduced: false, mood: 'ready' })).includes('greet'), false);
});

test('idle time is asked at most every 2 s, and only 1 s before a threshold when far from it', () => {
  const d = driver();
  assert.ok(d.shouldAskIdle(NOW));
  d.asked(NOW);
  assert.ok(!d.shouldAskIdle(NOW + 1999));
  d.idleAnswer(10, NOW + 100);
  assert.ok(!d.shouldAskIdle(NOW + 100 + 48 * S), 'waits until 1 s before 60 s');
  assert.ok(d.shouldAskIdle(NOW + 100 + 49 * S));
  assert.equal(Math.round(d.idleSeconds(NOW + 100 + 49 * S)), 59, 'the idle time grows with the clock');
  d.asked(NOW + 50 * S);
  d.idleAnswer(58.5, NOW + 50 * S);
  assert.ok(!d.shouldAskIdle(NOW + 51 * S) && d.shouldAskIdle(NOW + 52 * S), 'near a threshold: every 2 s');
  d.asked(NOW + 52 * S);
  d.idleAnswer(0.5, NOW + 52 * S);
  d.input(NOW + 53 * S);
  assert.ok(!d.shouldAskIdle(NOW + 53 * S), 'under 2 s counted: input changes nothing');
  d.idleAnswer(30, NOW + 60 * S);
  d.input(NOW + 61 * S);
  assert.ok(d.shouldAskIdle(NOW + 61 * S), 'input after 2 s idle asks again at the next step');
});

test('away bouts: idle 90 s sends the second bird to sleep, not yet the first', () => {
  const d = driver();
  const step = (now) => d.step({ now, seen: true, reduced: false, mood: 'ready' });
  const first = step(NOW);
  assert.deepEqual(intents(first, 'isane').at(-1), 'sit-idle');
  d.idleAnswer(90, NOW + S);
  const out = step(NOW + S);
  assert.deepEqual(intents(out, 'emane'), ['sleep']);
  assert.deepEqual(intents(out, 'isane'), []);
  d.idleAnswer(120, NOW + 2 * S);
  assert.deepEqual(intents(step(NOW + 2 * S), 'isane'), ['sleep']);
  // Away bouts alternate: awake after 2 to 4 minutes of seen time asleep.
  let woke = null;
  for (let t = NOW + 3 * S; t < NOW + 6 * MIN; t += S) {
    d.idleAnswer(200, t);
    if (intents(step(t), 'emane').includes('wake')) { woke = t; break; }
  }
  assert.ok(woke && woke - NOW >= 2 * MIN && woke - NOW <= 4 * MIN + 5 * S, String(woke && woke - NOW));
  // Back at the computer: both awake, the nap plan held back by 15 minutes.
  d.idleAnswer(0, woke + S);
  step(woke + S);
  assert.deepEqual(d.slots.map((s) => s.asleep), [false, false]);
  assert.ok(d.slots.every((s) => s.next >= d.seenMs + 14 * MIN));
});

test('naps on seen time: the first bird after 10 to 15 minutes, blocked by a low mood, never both at once', () => {
  const d = driver({ rand: seeded(4) });
  let slept = null;
  for (let t = NOW; t < NOW + 20 * MIN; t += S) {
    if (intents(d.step({ now: t, seen: true, reduced: false, mood: 'ready' }), 'isane').includes('sleep')) { slept = t; break; }
  }
  assert.ok(slept - NOW >= 10 * MIN && slept - NOW <= 15 * MIN, String(slept - NOW));
  assert.equal(d.slots[1].asleep, false);
  // Hidden time does not count.
  const hidden = driver({ rand: seeded(4) });
  hidden.step({ now: NOW, seen: true, reduced: false, mood: 'ready' });
  hidden.step({ now: NOW + S, seen: false, reduced: false, mood: 'ready' });
  hidden.step({ now: NOW + HOUR, seen: true, reduced: false, mood: 'ready' });
  assert.ok(hidden.seenMs < 5 * S);
  // A critical mood wakes a napping bird and blocks naps for 15 minutes.
  const out = d.step({ now: slept + S, seen: true, reduced: false, mood: 'critical' });
  assert.ok(intents(out, 'isane').includes('wake'));
  for (let t = slept + 2 * S; t < slept + 14 * MIN; t += S) {
    assert.ok(!intents(d.step({ now: t, seen: true, reduced: false, mood: 'critical' })).includes('sleep'));
  }
  // A click that woke the bird: no nap for 3 minutes.
  const c = driver();
  c.seenMs = 20 * MIN;
  c.lastStep = NOW;
  c.clicked('isane', true, NOW);
  assert.ok(!intents(c.step({ now: NOW + S, seen: true, reduced: false, mood: 'ready' }), 'isane').includes('sleep'));
  assert.ok(c.slots[0].next >= c.seenMs + 59 * S, 'the refused nap waits another 60 s');
});

test('sidesteps toward a recent pointer, else to the partner; edge and its third-decimal changes', () => {
  const d = driver({ rand: seeded(2) });
  const all = [];
  for (let t = NOW; t < NOW + 5 * MIN; t += S) {
    if (t === NOW + 100 * S) d.pointerAt(t, 0.8123);
    all.push(...intents(d.step({ now: t, seen: true, reduced: false, mood: 'ready' })).filter((i) => i.startsWith('step:')));
  }
  assert.ok(all.length >= 1, 'at least one sidestep in 5 minutes');
  for (const i of all) assert.match(i, /^step:(partner|toward:\d\.\d{3})$/);
  const p = driver({ rand: seeded(2) });
  p.seenMs = p.nextStep;
  p.lastStep = NOW;
  p.pointerAt(NOW, 0.8123);
  const out = p.step({ now: NOW + S, seen: true, reduced: false, mood: 'ready' });
  assert.deepEqual(out.filter((c) => c.args?.intent?.startsWith('step:')).map((c) => c.args),
    [{ cat: 'emane', intent: 'step:toward:0.812' }]);

  const edge = edgeOf({ left: 0, top: 10, width: 380, height: 214 }, 0.55, 0.41121);
  assert.deepEqual(edge, { left: 0, top: 10 + 0.55 * 214, width: 380, scale: (0.41121 * 214) / 380 });
  assert.ok(edgeChanged(null, edge));
  assert.ok(!edgeChanged(edge, { ...edge, top: edge.top + 0.0004 }));
  assert.ok(edgeChanged(edge, { ...edge, scale: edge.scale + 0.002 }));
});

test('the driver memory is stored while seen and on hiding, and restored only when every field is valid', () => {
  const d = driver({ memory: null });
  const stored = [];
  for (let i = 0; i <= 40; i++) {
    for (const c of d.step({ now: NOW + i * S, seen: true, reduced: false, mood: 'ready' })) if (c.store) stored.push(c);
  }
  assert.equal(stored.length, 1, 'once per 30 s of seen time');
  const hidden = d.step({ now: NOW + 41 * S, seen: false, reduced: false, mood: 'ready' }).filter((c) => c.store);
  assert.deepEqual(hidden.map((c) => c.store), ['world.native.director']);
  const text = hidden[0].value;
  assert.deepEqual(JSON.parse(text), d.memory());
  assert.equal(d.memory().seenMs, 40 * S);

  // A restored driver carries on with the same clock and plans.
  const back = driver({ rand: seeded(5), memory: text });
  assert.deepEqual(back.memory(), d.memory());
  assert.deepEqual(restoreNativeMemory(text), JSON.parse(text));

  const breaks = [
    (m) => { m.seenMs = -1; }, (m) => { m.seenMs = '40000'; }, (m) => { delete m.blockedUntil; },
    (m) => { m.nextStep = null; }, (m) => { m.slots.pop(); }, (m) => { m.slots[1].napUntil = 'x'; },
    (m) => { m.slots[0] = null; }, (m) => { m.slots[0].wokenUntil = Infinity; }, (m) => { m.slots = {}; },
  ];
  const fresh = driver({ memory: '' }).memory();
  for (const change of breaks) {
    const m = JSON.parse(text);
    change(m);
    assert.equal(restoreNativeMemory(JSON.stringify(m)), null, String(change));
    assert.deepEqual(driver({ memory: JSON.stringify(m) }).memory(), fresh, String(change));
  }
  for (const bad of ['', '{', 'null', '[]', '"x"']) assert.equal(restoreNativeMemory(bad), null, bad);
  // Without a memory option (the strip), nothing is stored.
  const strip = driver();
  assert.deepEqual(strip.step({ now: NOW, seen: false, reduced: false, mood: 'ready' }).filter((c) => c.store), []);
});
