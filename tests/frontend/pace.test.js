import { test } from 'node:test';
import assert from 'node:assert/strict';
import { pace, paceRgb, timeMark, counts, markPosition } from '../../frontend/pace.js';
import { cell, NOW, HOUR, DAY } from './support.js';

test('pace: level floor, overspend in parts and the clamp', () => {
  const cases = [
    // [what, cell, pace]
    ['10% left, 4 h to run of 5 h', cell({ left: 10, resetsAt: NOW + 4 * HOUR }), 1],
    ['week 3.5 days in, 60% left', cell({ kind: 'w', left: 60, resetsAt: NOW + 3.5 * DAY }), -1],
    ['nothing left', cell({ left: 0, resetsAt: null }), 1],
    ['no reset, 20% left: floor only', cell({ left: 20, resetsAt: null }), (30 - 20) / 15],
    ['no reset, 80% left', cell({ left: 80, resetsAt: null }), -1],
    ['5 h, first hour, 70% left: overspend 0.5', cell({ left: 70, resetsAt: NOW + 4.5 * HOUR }), 0.5],
    ['15% left hits the floor', cell({ left: 15, resetsAt: NOW + 10 * HOUR, kind: 'd' }), 1],
  ];
  for (const [what, c, want] of cases) assert.ok(Math.abs(pace(c, NOW) - want) < 1e-9, `${what}: ${pace(c, NOW)}`);
});

test('pace colour stops are green, yellow and red, linear and truncated between', () => {
  const cases = [
    [-1, [52, 199, 120]], [-0.25, [52, 199, 120]], [0, [235, 190, 45]], [1, [224, 56, 56]], [1.5, [224, 56, 56]],
    [-0.125, [143, 194, 82]], [0.5, [229, 123, 50]],
  ];
  for (const [p, rgb] of cases) assert.deepEqual(paceRgb(p), rgb, `pace ${p}`);
});

test('time mark is the share still to run, for counting cells only', () => {
  const cases = [
    [cell({ resetsAt: NOW + 4 * HOUR }), 80],
    [cell({ kind: 'w', resetsAt: NOW + 3.5 * DAY }), 50],
    [cell({ kind: '1440', resetsAt: NOW + 6 * HOUR }), 25],
    [cell({ resetsAt: NOW - 1 }), null],
    [cell({ id: 'a:g-5h', left: 100, resetsAt: NOW + HOUR }), null],
    [cell({ id: 'a:g-5h', left: 99, resetsAt: NOW + HOUR }), 20],
  ];
  for (const [c, want] of cases) assert.equal(timeMark(c, NOW), want, JSON.stringify(c));
  assert.equal(counts(cell({ pending: true, resetsAt: null }), NOW), false);
  assert.deepEqual([markPosition(0), markPosition(50), markPosition(100)], [0.7, 50, 98.5]);
});
