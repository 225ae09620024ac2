import { test } from 'node:test';
import assert from 'node:assert/strict';
import { statusLists, itemOf, learnStripGroups, stripGroups } from '../../frontend/status_items.js';
import { t, NOW, HOUR, DAY, cell, group, settingsWith } from './support.js';

const ctx = (settings = settingsWith(), over = {}) => ({ t, settings, now: NOW, locale: 'en', screenWidth: 1000, ...over });
const claude = group({ cells: [cell({ id: 'c:w', kind: 'w', left: 39, resetsAt: NOW + 3 * DAY }),
  cell({ left: 63, resetsAt: NOW + 2 * HOUR })] });
const grok = group({ id: 'g:main', tool: 'Grok', toolKey: 'g', short: 'Grok',
  cells: [cell({ id: 'g:w', kind: 'w', left: 65, resetsAt: NOW + 4 * DAY })] });

test('tray list: ticked groups in bar order, else the least left; the sentence wording', () => {
  const { trayItems } = statusLists([claude, grok], settingsWith({ bar: ['g:main', 'gone', 'c:main'] }), ctx());
  assert.deepEqual(trayItems.map((i) => i.title), ['Grok 65%', 'Claude Code 39% left']);
  assert.equal(trayItems[1].tail, 'left');
  assert.equal('lead' in trayItems[0], false, 'the English lead is empty');
  assert.deepEqual(trayItems[1].gauges.map((g) => [g.letter, g.level, g.text, g.mark]), [['S', 63, '63%', 40], ['W', 39, '39%', 43]]);
  for (const item of trayItems) {
    assert.ok(Number.isInteger(item.level));
    for (const g of item.gauges) assert.ok(Number.isInteger(g.level) && (g.mark === undefined || Number.isInteger(g.mark)));
  }
  const least = statusLists([grok, claude], settingsWith(), ctx()).trayItems;
  assert.deepEqual(least.map((i) => i.title), ['Claude Code 39% left']);
  assert.deepEqual(statusLists([], settingsWith(), ctx()).trayItems, [{ title: '–', tip: 'Brimvane Zorovoz', gauges: [] }]);
});

test('mixed used and left modes name each item its own mode', () => {
  const s = settingsWith({ bar: ['c:main', 'g:main'], used: ['g'] });
  const { trayItems } = statusLists([claude, grok], s, ctx(s));
  assert.deepEqual(trayItems.map((i) => [i.title, i.used, i.gauges.map((g) => g.text), i.tail]),
    [['Claude Code 39% left', false, ['63% left', '39% left'], undefined], ['Grok 35% used', true, ['35% used'], undefined]]);
});

test('items: pending groups, old signed-out groups, tooltips and reset texts', () => {
  const pending = itemOf(group({ cells: [cell({ resetsAt: null, pending: true, passed: NOW - 1 })] }), ctx());
  assert.deepEqual([pending.title, pending.level, pending.tip], ['Claude Code …', undefined,
    'Claude Code — Has reset, waiting for a new reading']);
  const out = itemOf(group({ old: true, signedOut: true, age: 3 * 3600 }), ctx());
  assert.deepEqual([out.title, out.grey, out.tip, out.gauges], ['Claude Code Sign in', true,
    'Claude Code — Signed out, last updated 3h 0m ago', [{ letter: 'S', level: 0, text: 'Sign in' }]]);
  const old = itemOf({ ...claude, name: 'Opus', old: true, age: 3000 }, ctx());
  assert.equal(old.tip, 'Last updated 50m ago — Claude Code · Opus — Weekly limit: 39% left, 61% used · 5-hour limit: 63% left, 37% used');
  const left = itemOf(claude, ctx(settingsWith({ resetAs: 'left', stripWeekReset: false })));
  assert.deepEqual(left.gauges.map((g) => g.reset), ['2h 0m', undefined]);
  assert.deepEqual(itemOf(claude, ctx(settingsWith({ resetAs: 'left' }))).gauges.map((g) => g.reset), ['2h 0m', '3d 0h']);
});

test('strip groups: stripBar or visible, stripOrder then group order, four at most unless room', () => {
  const g = (id) => group({ id, short: id });
  const groups = ['a', 'b', 'c', 'd', 'e'].map(g);
  const ids = (s, width = 1000) => stripGroups(groups, settingsWith(s), width).map((x) => x.id);
  assert.deepEqual(ids({ stripOrder: ['d', 'b'] }), ['d', 'b', 'a', 'c']);
  assert.deepEqual(ids({ stripOrder: ['d', 'b'] }, 1240), ['d', 'b', 'a', 'c', 'e']);
  assert.deepEqual(ids({ stripVertical: true, hidden: ['a'] }), ['b', 'c', 'd', 'e']);
  assert.deepEqual(ids({ stripBar: ['e', 'x', 'a'] }), ['a', 'e']);
  const s = settingsWith({ stripBar: [] });
  const { stripItems, trayItems } = statusLists(groups, s, ctx(s));
  assert.deepEqual(stripItems, trayItems, 'an empty strip list falls back to the tray list');
  const strip = statusLists(groups, settingsWith(), ctx()).stripItems;
  assert.deepEqual(strip.map((i) => [i.id, i.start]), [['a', null], ['b', null], ['c', null], ['d', null]]);
});

test('strip learns new groups: known starts without Manus, new ones join stripBar', () => {
  const groups = [group({ id: 'm:main', toolKey: 'm' }), group({ id: 'c:main' })];
  const s = settingsWith({ stripBar: ['c:main'] });
  assert.equal(learnStripGroups(s, groups, { demo: false }), true);
  assert.deepEqual([s.stripKnown, s.stripBar], [['c:main', 'm:main'], ['c:main', 'm:main']]);
  assert.equal(learnStripGroups(s, groups, { demo: false }), false);
  assert.equal(learnStripGroups(settingsWith(), groups, { demo: true }), false);
});
