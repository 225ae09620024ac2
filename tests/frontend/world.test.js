// The scene's pure modules: manifest rules, sounds.json cleaning, mood bands and
// readings, reset detection, and the sway and gust curves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkManifest, cleanSounds, overlapOf, stageOf, clipOf, fileOk } from '../../frontend/world_pack.js';
import { bandOf, nextBand, readingsOf, worldMoods, followed, birdMood, detectResets, readMoodMemory }
  from '../../frontend/moods.js';
import { swayEpisode, swayAngle, swayEnd, gustEpisode, gustAngle, gustEnd, quietAfter, seeded }
  from '../../frontend/scenery.js';
import { manifest } from './world_fixture.js';
import { NOW, MIN, HOUR } from './support.js';

test('a sound manifest is accepted, with its overlap, stages and stage clips', () => {
  const r = checkManifest(manifest());
  assert.deepEqual(r.ok ? [] : r.faults, []);
  assert.equal(overlapOf(r.pack), 0);
  assert.equal(overlapOf(manifest({ stage: { width: 380, height: 214, overlap: 20 } })), 20);
  assert.equal(stageOf(r.pack, 'talveaed').id, 'talveaed');
  assert.equal(stageOf(r.pack, 'gone').id, 'loodus');
  assert.equal(clipOf(r.pack, stageOf(r.pack, 'talveaed'), 'pair-haigutus').sheet.file, 'talveaed/pair-haigutus.webp');
  assert.equal(clipOf(r.pack, stageOf(r.pack, 'loodus'), 'pair-haigutus').sheet.file, 'clips/pair-haigutus.webp');
  assert.equal(clipOf(r.pack, stageOf(r.pack, 'loodus'), 'nope'), null);
});

const layer = (change) => (m) => { Object.assign(m.stages[1].layers[0], change); };
const behaviour = (change) => (m) => { Object.assign(m.behaviours[0], change); };
const clip = (change) => (m) => { Object.assign(m.behaviours[0].clip, change); };

test('faulty manifests are refused with every fault listed', () => {
  const cases = [
    [(m) => { m.schemaVersion = 1; }, ['schemaVersion']],
    [(m) => { m.id = 'Brimvane World'; }, ['id:']],
    [(m) => { delete m.version; delete m.displayName; }, ['version:', 'displayName:']],
    [(m) => { m.rendering = 'video'; }, ['rendering:']],
    [(m) => { m.stage = { width: 0, height: 214, shelfRow: 300 }; }, ['stage.width', 'stage.shelfRow']],
    [(m) => { m.stage = { width: 380, height: 214 }; }, ['needs shelfRow or overlap']],
    [(m) => { m.stage = { width: 380, height: 214, overlap: 214 }; }, ['stage.overlap']],
    [(m) => { m.stage = { width: 380, height: 214, shelfRow: 200, overlap: 10 }; }, ['disagree']],
    [(m) => { m.stage = { width: 380, height: 214, shelfRow: 200, overlap: 14.4 }; }, []],
    [(m) => { m.actors = []; }, ['actors: not one or two']],
    [(m) => { m.actors = [{ id: 'a', name: 'X' }, { id: 'a', name: 'Y' }]; }, ['actors[1].id: repeated']],
    [(m) => { m.actors = [{ id: 'c' }]; }, ['actors[0].id', 'actors[0].name']],
    [(m) => { m.still = 'still.mov'; }, ['still:']],
    [(m) => { m.backdrop = 'other.webp'; }, ['differs from the first stage']],
    [behaviour({ id: 'P_Elab' }), ['behaviours[0].id']],
    [(m) => { m.behaviours[1].id = 'p-elab-a'; }, ['behaviours[1].id: repeated']],
    [clip({ ms: 0 }), ['clip.ms']],
    [(m) => { m.behaviours[0].clip = { ms: 300 }; }, ['names no hevc, vp9 or sheet']],
    [clip({ hevc: '../secret.mov' }), ['clip.hevc']],
    [clip({ vp9: 'a/b/c.webm' }), ['clip.vp9']],
    [clip({ hevc: 'clips/p-elab-a.mov', vp9: 'clips/p-elab-a.webm' }), []],
    [clip({ sheet: { file: 'clips/x.mov', frames: 0, columns: 2.5, fps: 0 } }),
      ['sheet.file', 'sheet.frames', 'sheet.columns', 'sheet.fps']],
    [behaviour({ contact: [{ ms: 9999, x: 0.5, y: 0.5 }] }), ['contact[0]']],
    [(m) => { m.stages = []; }, ['stages: none']],
    [(m) => { m.stages[1].id = 'loodus'; }, ['stages[1].id: repeated']],
    [(m) => { m.stages[1].backdrop = '/etc/passwd.png'; }, ['stages[1].backdrop']],
    [layer({ file: undefined }), ['layers[0].file']],
    [layer({ lit: 'lit.svg' }), ['layers[0].lit']],
    [layer({ box: [0, 0, 0, 1] }), ['layers[0].box']],
    [layer({ box: [-0.6, 0, 1, 1] }), ['layers[0].box']],
    [layer({ motion: 'spin' }), ['layers[0].motion']],
    [layer({ pivot: undefined }), ['layers[0].pivot']],
    [layer({ glow: [0.5, 0.5, 0] }), ['layers[0].glow']],
    [(m) => { m.stages[1].layers[2].motion = 'sway'; m.stages[1].layers[2].pivot = [0, 0]; }, ['front layer may not move']],
    [(m) => { m.stages[1].clips = { 'p-unknown': { ms: 1, vp9: 'x.webm' } }; }, ['clips.p-unknown: no such behaviour']],
  ];
  for (const [change, want] of cases) {
    const m = manifest();
    change(m);
    const r = checkManifest(m);
    const faults = r.ok ? [] : r.faults;
    assert.equal(faults.length, want.length, `${change}: ${faults.join('; ')}`);
    want.forEach((w, i) => assert.ok(faults[i].includes(w), `${change}: ${faults[i]} lacks ${w}`));
  }
  assert.deepEqual(checkManifest(null), { ok: false, faults: ['manifest: not an object'] });
});

test('pack file names stay inside the pack', () => {
  const cases = [['still.png', true], ['talveaed/a.webp', true], ['a/b/c.png', false], ['../x.png', false],
    ['/x.png', false], ['x..png', false], ['x.gif', false], ['a\\b.png', false], ['', false], [7, false]];
  for (const [name, ok] of cases) assert.equal(fileOk(name, true), ok, String(name));
});

test('sounds.json keeps only valid ids and cues', () => {
  const raw = {
    version: 1,
    'p-elab-a': [{ file: 'sounds/p-elab-a.m4a', atMs: 0, gain: 0.6 }],
    'p-tants-b': [
      { file: 'sounds/tants.m4a', atMs: 100, gain: 1, loop: true, untilMs: 900 },
      { file: 'sounds/../x.m4a', atMs: 0, gain: 0.5 },
      { file: 'sounds/Loud.m4a', atMs: 0, gain: 0.5 },
      { file: 'sounds/x.flac', atMs: 0, gain: 0.5 },
      { file: 'sounds/x.wav', atMs: -1, gain: 0.5 },
      { file: 'sounds/x.wav', atMs: 0, gain: 1.5 },
      { file: 'sounds/x.wav', atMs: 500, gain: 0.5, untilMs: 500 },
      { file: 'sounds/x.wav', atMs: 0, gain: 0.5, loop: 'yes' },
    ],
    'Bad Id': [{ file: 'sounds/x.wav', atMs: 0, gain: 0.5 }],
    'p-empty': [{ file: 7 }],
    'p-notalist': { file: 'sounds/x.wav' },
  };
  assert.deepEqual(cleanSounds(raw), {
    'p-elab-a': [{ file: 'sounds/p-elab-a.m4a', atMs: 0, gain: 0.6 }],
    'p-tants-b': [{ file: 'sounds/tants.m4a', atMs: 100, gain: 1, loop: true, untilMs: 900 }],
  });
  assert.deepEqual(cleanSounds({ version: 2, 'p-elab-a': raw['p-elab-a'] }), {});
  assert.deepEqual(cleanSounds('nope'), {});
});

test('mood bands, and a band improving only by a margin of 3', () => {
  assert.deepEqual([-1, 0, 1, 5, 6, 20, 21, 50, 51, 100].map(bandOf),
    ['empty', 'empty', 'critical', 'critical', 'low', 'low', 'normal', 'normal', 'ready', 'ready']);
  const cases = [
    ['critical', 22, 'low'], ['low', 21, 'low'], ['low', 24, 'normal'], ['empty', 2, 'critical'],
    ['empty', 4, 'critical'], ['empty', 9, 'low'], ['normal', 52, 'normal'], ['normal', 54, 'ready'],
    ['ready', 10, 'low'], ['low', 0, 'empty'], [null, 60, 'ready'],
  ];
  for (const [before, pct, want] of cases) assert.equal(nextBand(before, pct), want, `${before} at ${pct}`);
});

const card = (id, windows, over = {}) => ({ id, kind: 'local_cli', state: 'ok', visibility: 'auto',
  reading: windows ? { windows } : null, ageS: 30, error: null, ...over });
const win = (id, leftPct, over = {}) => ({ id, kind: 's', leftPct, resetsAt: NOW + HOUR, group: null, mins: 300, ...over });
const quota = (cards, at = NOW) => ({ at, cards });

test('readings: freshness from state and age, failed cards, vanished windows whose reset passed', () => {
  const seen = new Map();
  const first = readingsOf(quota([
    card('c', [win('c:5h', 40), win('c:w', 70, { group: 'Opus' })]),
    card('x', [win('x:codex:300', 15)], { ageS: 50 * 60 }),
    card('g', [win('g:w', 80)], { state: 'error' }),
    card('m', null, { state: 'auth_needed' }),
  ]), seen, NOW, (id) => ({ c: 'Claude Code', m: 'Manus' }[id] ?? id));
  assert.deepEqual(first.map((r) => [r.key, r.pct, r.freshness, r.label]), [
    ['c|main|c:5h', 40, 'fresh', 'Claude Code'],
    ['c|Opus|c:w', 70, 'fresh', 'Claude Code · Opus'],
    ['x|main|x:codex:300', 15, 'stale', 'x'],
    ['g|main|g:w', 80, 'stale', 'g'],
    ['m|error', null, 'error', 'Manus'],
  ]);
  assert.equal(first[2].observedAt, NOW - 50 * MIN);
  // An hour later the five-hour window is gone: its reset passed, so it reads as reset-passed.
  const later = NOW + 2 * HOUR;
  const second = readingsOf(quota([card('c', [win('c:w', 70, { group: 'Opus', resetsAt: later + HOUR })]),
    card('g', [], { state: 'error' })], later), seen, later);
  assert.deepEqual(second.filter((r) => r.resetPassed).map((r) => r.key), ['c|main|c:5h']);
  assert.ok(!seen.has('g|main|g:w'), 'a failing provider\'s vanished window is forgotten');
});

test('world moods and bird moods: Claude at 4 and Codex at 60; following and the fallbacks', () => {
  const readings = readingsOf(quota([card('c', [win('c:5h', 4)]), card('x', [win('x:1', 60)])]), new Map(), NOW);
  assert.deepEqual(worldMoods(readings), { a: 'critical', b: 'ready', w: 'critical' });
  assert.deepEqual(worldMoods(readings, { a: 'critical', b: 'ready', w: 'critical' }), { a: 'critical', b: 'ready', w: 'critical' });
  const raised = readingsOf(quota([card('c', [win('c:5h', 22)]), card('x', [win('x:1', 60)])]), new Map(), NOW);
  assert.deepEqual(worldMoods(raised, { a: 'critical', b: 'ready', w: 'critical' }), { a: 'low', b: 'ready', w: 'low' });
  assert.deepEqual(worldMoods([]), { a: 'unknown', b: 'unknown', w: 'unknown' });

  const f = followed(readings);
  assert.deepEqual([f.a.length, f.b.length, f.a[0].provider, f.b[0].provider], [1, 1, 'c', 'x']);
  const onlyClaude = followed(readings.slice(0, 1));
  assert.equal(onlyClaude.b[0].provider, 'c', 'without both, each bird follows all readings');
  const base = { key: 'k', provider: 'c', pct: null };
  assert.equal(birdMood([{ ...base, resetPassed: true, freshness: 'fresh' }]).mood, 'waiting');
  assert.equal(birdMood([{ ...base, pct: 30, freshness: 'stale' }]).mood, 'stale');
  assert.equal(birdMood([{ ...base, freshness: 'error' }]).mood, 'error');
  assert.equal(birdMood([]).mood, 'unknown');
  assert.equal(birdMood([{ ...base, pct: 30, freshness: 'fresh' }], 'critical').mood, 'normal');
});

test('a reset greets when it is confirmed within 30 minutes, once per mark', () => {
  const memory = readMoodMemory('not json');
  const r = (pct, resetsAt, over = {}) => ({ key: 'c|main|c:5h', provider: 'c', pct, resetsAt, freshness: 'fresh',
    observedAt: over.observedAt ?? NOW, ...over });
  assert.deepEqual(detectResets(memory, [r(10, NOW + HOUR)], NOW), []);
  // Seen at 10 % until the reset; a new reading at 100 % ten minutes after it.
  const after = NOW + HOUR + 10 * MIN;
  assert.deepEqual(detectResets(memory, [r(100, after + 5 * HOUR, { observedAt: after })], NOW + 10 * MIN), []);
  const mem2 = readMoodMemory(JSON.stringify({ records: { 'c|main|c:5h': { resetsAt: NOW + HOUR, pct: 10,
    observedAt: NOW + HOUR - 5 * MIN, trusted: true } }, celebrated: [] }));
  assert.deepEqual(detectResets(mem2, [r(100, after + 5 * HOUR, { observedAt: after })], after), ['c|main|c:5h']);
  assert.equal(mem2.celebrated.length, 1);
  // The same mark again celebrates nothing.
  mem2.records['c|main|c:5h'] = { resetsAt: NOW + HOUR, pct: 10, observedAt: after, trusted: true };
  assert.deepEqual(detectResets(mem2, [r(100, after + 5 * HOUR)], after), []);
  // Last seen more than 30 minutes before the reset: marked, but no greeting.
  const mem3 = readMoodMemory(JSON.stringify({ records: { k: { resetsAt: NOW, pct: 5, observedAt: NOW - 31 * MIN, trusted: true } },
    celebrated: [] }));
  assert.deepEqual(detectResets(mem3, [r(90, NOW + 5 * HOUR, { key: 'k' })], NOW), []);
  assert.deepEqual(mem3.celebrated, [`k|${NOW}`]);
  // Reset passed first (no percent), then a fresh reading: the greeting comes from the reset-passed record.
  const mem4 = readMoodMemory(JSON.stringify({ records: { k: { resetsAt: NOW + HOUR, pct: 8, observedAt: NOW, trusted: true } },
    celebrated: [] }));
  detectResets(mem4, [{ key: 'k', provider: 'c', pct: null, resetsAt: NOW + HOUR, freshness: 'fresh', resetPassed: true }],
    NOW + HOUR + MIN);
  assert.deepEqual(detectResets(mem4, [r(100, NOW + 6 * HOUR, { key: 'k', observedAt: NOW + HOUR + 2 * MIN })],
    NOW + HOUR + 2 * MIN), ['k']);
});

test('sway and gust curves start and end at rest, stay within their amplitude and end when they say', () => {
  const rand = seeded(7);
  for (let i = 0; i < 50; i++) {
    const s = swayEpisode(rand);
    assert.ok(s.amplitude >= 0.9 && s.amplitude <= 2.4 && s.period >= 2.3 && s.period <= 3.1);
    assert.ok(Math.abs(swayEnd(s) - s.decay * Math.log(s.amplitude / 0.01)) < 1e-9);
    assert.equal(swayAngle(s, 0), 0);
    assert.equal(swayAngle(s, swayEnd(s) + 0.01), 0);
    for (let t = 0; t < swayEnd(s); t += 0.05) assert.ok(Math.abs(swayAngle(s, t)) <= s.amplitude);
    assert.ok(Math.abs(swayAngle(s, swayEnd(s) - 0.001)) < 0.0101);

    const g = gustEpisode(rand);
    assert.ok(g.amplitude >= 1.1 && g.amplitude <= 2.0 && g.hold >= 0.9 && g.hold <= 2.6);
    assert.equal(gustAngle(g, 0), 0);
    assert.ok(Math.abs(gustAngle(g, g.rise) - g.amplitude) < 1e-9, 'full skew at the end of the rise');
    for (let t = g.rise; t < g.rise + g.hold; t += 0.02) {
      assert.ok(Math.abs(gustAngle(g, t) - g.amplitude) <= 0.1 * g.amplitude + 1e-9, 'flutter within 10 %');
    }
    const rebound = gustAngle(g, g.rise + g.hold + g.period / 2);
    assert.ok(Math.abs(rebound + 0.2 * g.amplitude) < 1e-9, 'first rebound is 0.2 of the amplitude');
    assert.ok(Math.abs(gustAngle(g, gustEnd(g) - 0.001)) < 0.0101);
    assert.equal(gustAngle(g, gustEnd(g) + 0.01), 0);
    const qs = quietAfter('sway', rand);
    const qg = quietAfter('gust', rand);
    assert.ok(qs >= 24 && qs <= 80 && qg >= 20 && qg <= 65);
  }
});

test('the strip\'s scene mode', async () => {
  const { sceneMode } = await import('../../frontend/strip_scene.js');
  const base = { lookKnown: true, stripCats: null, packOff: false, stacked: false, roomFailed: false };
  const cases = [[{ lookKnown: false }, null], [{}, 'edge'], [{ stacked: true }, 'room'],
    [{ stacked: true, roomFailed: true }, 'edge'], [{ stripCats: '0', stacked: true }, 'none'], [{ packOff: true }, 'none'],
    [{ stripCats: '1' }, 'edge']];
  for (const [over, want] of cases) assert.equal(sceneMode({ ...base, ...over }), want, JSON.stringify(over));
});
