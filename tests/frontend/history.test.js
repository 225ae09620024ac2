import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadHistory, dropAfter, payloadPoints, sparkline, chart, historyText } from '../../frontend/history.js';
import { forecast, groupForecast, useNow } from '../../frontend/forecast.js';
import { NOW, MIN, HOUR, DAY, cell, group, payload } from './support.js';

const line = (at, id = 'c:5h', left = 50) => JSON.stringify({ at, id, left });

test('loading keeps 90 days and 5 minutes ahead, drops lines that are no points, rewrites when shorter', () => {
  const text = [line(NOW - 91 * DAY), line(NOW - 89 * DAY), 'not json', '{"at":1}', line(NOW + 4 * MIN),
    line(NOW + 6 * MIN), ''].join('\n');
  const { points, rewrite, text: kept } = loadHistory(text, NOW);
  assert.deepEqual(points.map((p) => p.at), [NOW - 89 * DAY, NOW + 4 * MIN]);
  assert.equal(rewrite, true);
  assert.equal(kept, line(NOW - 89 * DAY) + '\n' + line(NOW + 4 * MIN) + '\n');
  assert.equal(loadHistory(kept, NOW).rewrite, false);
  assert.equal(loadHistory(kept.slice(0, -1), NOW).rewrite, false, 'a missing last line feed is no reason');
  assert.deepEqual(loadHistory('', NOW), { points: [], rewrite: false, text: '' });
  assert.equal(historyText([]), '');
});

test('a clock set back drops the later points; new points come from live cells of fresh groups', () => {
  const points = [{ at: NOW, id: 'a', left: 1 }, { at: NOW + 5 * MIN, id: 'a', left: 1 }, { at: NOW + 6 * MIN, id: 'a', left: 1 }];
  assert.deepEqual(dropAfter(points, NOW).points.map((p) => p.at), [NOW, NOW + 5 * MIN]);
  assert.equal(dropAfter(points.slice(0, 2), NOW).dropped, false);
  const groups = [group({ cells: [cell(), cell({ id: 'c:w', pending: true })] }), group({ id: 'x', old: true })];
  assert.deepEqual(payloadPoints(groups, NOW), [{ at: NOW, id: 'c:5h', left: 50 }]);
});

test('sparklines need 3 points over 15 minutes; charts 2 points in the range', () => {
  const pts = (mins) => mins.map((m, i) => ({ at: NOW - m * MIN, id: 'c:5h', left: 100 - i * 10 }));
  const left = (v) => v;
  assert.equal(sparkline(pts([20, 10]), 'c:5h', NOW - DAY, NOW, left), null);
  assert.equal(sparkline(pts([14, 7, 0]), 'c:5h', NOW - DAY, NOW, left), null);
  assert.equal(sparkline(pts([20, 10, 0]), 'c:5h', NOW - DAY, NOW, left), '0,2 50,4.4 100,6.8');
  assert.equal(chart(pts([60]), 'c:5h', 7, NOW, left), null);
  assert.equal(chart([{ at: NOW - 7 * DAY, id: 'c:5h', left: 100 }, { at: NOW, id: 'c:5h', left: 0 }], 'c:5h', 7, NOW,
    (v) => 100 - v), '0,92 300,8');
});

test('forecasts: rate over recent points since the last rise', () => {
  const series = (lefts, stepMins, id = 'c:5h') => lefts.map((left, i) => ({ at: NOW - (lefts.length - 1 - i) * stepMins * MIN, id, left }));
  const c = cell({ left: 40, resetsAt: NOW + 3 * HOUR });
  const runOut = forecast(c, series([50, 45, 40], 10), NOW);
  assert.equal(Math.round((runOut.runsOut - NOW) / MIN), 80);
  const cases = [
    ['two points', series([50, 40], 10), null],
    ['under 10 minutes', series([50, 45, 40], 4), null],
    ['flat lasts', series([40, 40, 40], 10), { lasts: true }],
    ['runs out after the reset', series([42, 41, 40], 10), { lasts: true }],
    ['older than 45 minutes are left out', series([90, 70, 50, 45, 40], 30), null],
    ['a rise starts over', series([60, 55, 50, 90, 85], 5), null],
  ];
  for (const [what, pts, want] of cases) assert.deepEqual(forecast(c, pts, NOW), want, what);
  assert.equal(forecast(cell({ left: 0 }), series([10, 5, 0], 10), NOW), null);
  const weekly = cell({ id: 'c:w', kind: 'w', left: 40, resetsAt: NOW + 3 * DAY });
  assert.ok(forecast(weekly, series([70, 55, 40], 6 * 60, 'c:w'), NOW).runsOut, 'weekly cells look back a day');
  const g = group({ cells: [c, cell({ id: 'c:w', left: 40, resetsAt: NOW + 3 * HOUR })] });
  const both = [...series([50, 45, 40], 10), ...series([40, 40, 40], 10, 'c:w')];
  assert.ok(groupForecast(g, both, NOW).runsOut);
  assert.equal(groupForecast(g, series([40, 40, 40], 10), NOW), null, 'one cell not judged: no line');
  assert.deepEqual(groupForecast(g, [...series([40, 40, 40], 10), ...series([40, 40, 40], 10, 'c:w')], NOW), { lasts: true });
  assert.equal(groupForecast({ ...g, old: true }, both, NOW), null);
});

test('use-now names the tool with the most left among at least two, skipping stale ones', () => {
  const g = (toolKey, tool, left, over = {}) => group({ id: toolKey + ':' + left, toolKey, tool, cells: [cell({ left })], ...over });
  const cases = [
    ['one tool only', [g('c', 'Claude Code', 40)], {}, null],
    ['most left wins', [g('c', 'Claude Code', 40), g('x', 'ChatGPT', 70)], {}, { tool: 'ChatGPT', pct: 70 }],
    ['a tie keeps the first', [g('c', 'Claude Code', 70), g('x', 'ChatGPT', 70)], {}, { tool: 'Claude Code', pct: 70 }],
    ['stale codex is left out', [g('c', 'Claude Code', 40), g('x', 'ChatGPT', 70), g('g', 'Grok', 10)], { codexAge: 600 },
      { tool: 'Claude Code', pct: 40 }],
    ['main groups beat named ones', [g('c', 'Claude Code', 40), g('c', 'Claude Code', 90, { name: 'Opus' }), g('g', 'Grok', 50)],
      {}, { tool: 'Grok', pct: 50 }],
    ['other sources do not count', [g('c', 'Claude Code', 40), g('kiro', 'Kiro', 90)], {}, null],
  ];
  for (const [what, groups, over, want] of cases) assert.deepEqual(useNow(groups, payload(over)), want, what);
});
