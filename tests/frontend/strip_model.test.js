// The meter's logic: items in their written form, rings, head line, room, drop
// places and the resize request.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { t } from './support.js';
import { readItems, ringSvg, ringColour, headLine, itemMarkup, roomFor, dropIndex, movedEnough, resizeRequest, leastLeft }
  from '../../frontend/strip_model.js';

const written = (over = {}) => ({ title: 'Claude Code 39%', level: 39, pace: 0.2, tip: 'tip', lead: null, used: false, grey: false,
  gauges: [{ letter: 'S', level: 63, pace: -0.3, mark: 40, text: '63%', reset: '12:30' }, { letter: 'W', level: 39, pace: 0.2,
    mark: null, text: '39%', reset: 'Mon' }], name: 'Claude Code', tail: null, id: 'c:main', start: null, ...over });

test('items read alike whether a member is null or absent; unreadable entries are dropped', () => {
  const full = written();
  const sparse = Object.fromEntries(Object.entries(written()).filter(([, v]) => v !== null));
  sparse.gauges = sparse.gauges.map((g) => Object.fromEntries(Object.entries(g).filter(([, v]) => v !== null)));
  assert.deepEqual(readItems([sparse]), readItems([full]));
  assert.deepEqual(readItems([{ level: 3 }, null, 'x', written({ gauges: [{ level: 5 }, { letter: 'S', level: 'x' }] })])
    .map((i) => i.gauges.length), [0]);
  assert.deepEqual(readItems(null), []);
  assert.deepEqual(readItems([written({ start: { target: 'claudeCode', kind: 'weird' } })])[0].start,
    { target: 'claudeCode', kind: null, label: '', why: false });
});

test('ring colours and the value arc follow the shown percent', () => {
  const [item] = readItems([written()]);
  assert.equal(ringColour({ level: 50, pace: null }, { grey: true }), 'rgb(150,150,160)');
  assert.equal(ringColour({ level: null }, { grey: false }), 'rgb(150,150,160)');
  assert.notEqual(ringColour({ level: 90, pace: null }, item), ringColour({ level: 5, pace: null }, item));
  const svg = ringSvg(item.gauges[0], item);
  assert.match(svg, /width="22" height="22"/);
  assert.match(svg, /r="6.9"/, 'the disc');
  assert.match(svg, /stroke="#fff" stroke-width="1.3"/, 'the time mark');
  assert.match(svg, />S<\/text>/);
  const full = ringSvg({ letter: 'W', level: 100, pace: null, mark: null }, item);
  assert.match(full, /a8.6 8.6 0 1 1/, 'a full ring is two half arcs');
  const used = ringSvg({ letter: 'W', level: 100, pace: null, mark: null }, { ...item, used: true });
  assert.equal((used.match(/<path/g) ?? []).length, 0, 'nothing used draws no value arc');
  assert.match(ringSvg({ letter: 'S', level: 50, pace: 0.7, mark: null }, item), /stroke-opacity=".6"/, 'a hot track');
});

test('head line: the lead, else "Left:" from the tail when stacked, else nothing', () => {
  const items = readItems([written({ id: 'a' }), written({ id: 'b', tail: 'left' })]);
  const stacked = headLine(items, true);
  assert.equal(stacked.head, 'Left:');
  assert.equal(stacked.items[1].tail, null);
  assert.equal(items[1].tail, 'left', 'the items received stay as they were');
  assert.deepEqual(headLine(items, false), { head: null, items });
  assert.equal(headLine(readItems([written({ lead: 'Left:' })]), false).head, 'Left:');
  assert.equal(headLine(readItems([written()]), true).head, '');
});

test('item markup: names are no drag region, far resets go first, escaped texts', () => {
  const [item] = readItems([written({ name: '<b>x</b>', start: { target: 'claudeCode' } })]);
  const html = itemMarkup(item, t);
  assert.match(html, /<span class="name">&lt;b&gt;x&lt;\/b&gt;<\/span>/);
  assert.match(html, /data-start="claudeCode"/);
  assert.match(html, /class="reset far">Mon/);
  assert.doesNotMatch(itemMarkup(item, t, { noFar: true }), /Mon/);
  assert.match(itemMarkup(item, t, { noFar: true }), /12:30/);
  assert.doesNotMatch(itemMarkup(item, t, { noReset: true }), /class="reset/);
  assert.doesNotMatch(itemMarkup(item, t, { noStart: true }), /data-start|start-space/);
  const [failed] = readItems([written({ start: { target: 'codex', kind: 'fail', label: 'Codex: Not started' } })]);
  assert.match(itemMarkup(failed, t), /title="Codex: Not started\nClick to see it in the panel"/);
});

test('room, drop places, the 4-point threshold and the resize request', () => {
  assert.equal(roomFor(1309, null), 1285);
  assert.equal(roomFor(1309, { screen: 1309, width: 900 }), 876);
  assert.equal(roomFor(1309, { screen: 1920, width: 900 }), 1285, 'a room told for another screen width');
  assert.equal(dropIndex([10, 50, 90], 60), 2);
  assert.equal(dropIndex([10, 50, 90], 95), 3);
  assert.equal(dropIndex([10, 50, 90], 0), 0);
  assert.equal(movedEnough({ x: 0, y: 0 }, { x: 2.9, y: 2.7 }), false);
  assert.equal(movedEnough({ x: 0, y: 0 }, { x: 3, y: 3 }), true);

  const row = resizeRequest({ meterWidth: 300.2, scrollWidth: 301.5, meterHeight: 36, stacked: false, sceneHeight: 0 }, null);
  assert.deepEqual(row.resize, { width: 304, height: null, shift: null });
  const stacked = resizeRequest({ meterWidth: 200, scrollWidth: 200, meterHeight: 120.4, stacked: true, sceneHeight: 0 }, row.memory);
  assert.deepEqual(stacked.resize, { width: 202, height: 123, shift: 36 - 123 });
  const again = resizeRequest({ meterWidth: 200, scrollWidth: 200, meterHeight: 120.4, stacked: true, sceneHeight: 0 }, stacked.memory);
  assert.equal(again.resize.shift, null);
  const scene = resizeRequest({ meterWidth: 200, scrollWidth: 0, meterHeight: 36, stacked: false, sceneHeight: 169 }, row.memory);
  assert.deepEqual(scene.resize, { width: 202, height: 205, shift: -169 });
  assert.deepEqual(scene.world, { height: 169 });
  assert.deepEqual(resizeRequest({ meterWidth: 1, scrollWidth: 1, meterHeight: 1, stacked: true, sceneHeight: 90, roomMode: true }, null).world,
    { height: 0 });
  assert.equal(leastLeft(readItems([written(), written({ grey: true, gauges: [{ letter: 'S', level: 1 }] })])), 39);
});
