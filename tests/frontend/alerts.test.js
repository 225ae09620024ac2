import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkAlerts, checkSignedOut } from '../../frontend/alerts.js';
import { checkReminders } from '../../frontend/reminders.js';
import { t, NOW, HOUR, DAY, cell, group, settingsWith, payload } from './support.js';

// Feeds a cell's left values one payload at a time; returns the bodies sent per step.
function run(lefts, settings = settingsWith()) {
  const memory = new Map();
  return lefts.map((left) => checkAlerts(memory, [group({ cells: [cell({ left })] })], settings, t).map((a) => a.body));
}

test('low-limit alerts: crossings, re-arming and the return to full', () => {
  const cases = [
    ['first reading never alerts', [3], [[]]],
    ['20 straight to 3 alerts once, 4 stays quiet', [20, 3, 4], [[], ['3% left.'], []]],
    ['the 5 mark re-arms only above 10', [20, 3, 9, 4, 11, 4], [[], ['3% left.'], [], [], [], ['4% left.']]],
    ['20 to 8 tells the 10 mark, then 4 the 5 mark', [20, 8, 4], [[], ['8% left.'], ['4% left.']]],
    ['80 back to 100 is full again', [80, 100], [[], ['100% left again.']]],
    ['95 to 100 without a dip is quiet', [95, 100], [[], []]],
    ['full again only once per dip', [80, 100, 100, 95, 100], [[], ['100% left again.'], [], [], []]],
  ];
  for (const [what, lefts, want] of cases) assert.deepEqual(run(lefts), want, what);
  assert.deepEqual(run([20, 3], settingsWith({ used: ['c'] })), [[], ['97% used.']]);
  assert.deepEqual(run([30, 20], settingsWith({ alerts: [75] })), [[], ['20% left.']]);
  const [alert] = checkAlerts(new Map([['c:w', { prev: 50, told: new Set(), dipped: true }]]),
    [group({ name: 'Opus', cells: [cell({ id: 'c:w', kind: 'w', left: 4 })] })], settingsWith(), t);
  assert.deepEqual(alert, { title: 'Claude Code: Opus, Weekly limit', body: '4% left.' });
});

test('signed-out alert is told once, and cleared once Claude is back without error', () => {
  const out = payload({ claude: {}, claudeError: 'claude: not signed in' });
  const groups = [group({ signedOut: true })];
  const s = settingsWith();
  assert.equal(checkSignedOut(s, out, groups, true, t).alert.title, 'Claude Code is signed out');
  assert.deepEqual(checkSignedOut(s, out, groups, true, t), { alert: null, changed: false });
  assert.deepEqual(checkSignedOut(s, payload({ claude: {} }), [group()], true, t), { alert: null, changed: true });
  assert.equal(s.claudeOutTold, undefined);
  const quiet = settingsWith({ alerts: [], resetRemind: false });
  assert.deepEqual(checkSignedOut(quiet, out, groups, true, t), { alert: null, changed: true });
  assert.deepEqual(checkSignedOut(settingsWith(), out, groups, false, t), { alert: null, changed: false });
});

test('reset reminders: the 4-hour guard, passed resets within an hour, and the 7-day purge', () => {
  const at = (h) => Date.UTC(2026, 0, 15, h);
  const s = settingsWith();
  const upcoming = new Map();
  const five = (resetsAt, left = 40) => [group({ cells: [cell({ resetsAt, left })] })];
  // A reset ahead is remembered, then reminded once its time has come.
  assert.deepEqual(checkReminders(upcoming, s, five(at(10)), at(9)).due, []);
  assert.deepEqual(checkReminders(upcoming, s, five(at(10)), at(10) + 1000).due, ['Claude Code']);
  assert.equal(s.resetSeen['c:5h'], at(10));
  // 13:00 is within 4 hours of 10:00; 14:00 is not.
  checkReminders(upcoming, s, five(at(13)), at(12));
  assert.deepEqual(checkReminders(upcoming, s, five(at(13)), at(13) + 1000).due, []);
  checkReminders(upcoming, s, five(at(14)), at(13) + 2000);
  assert.deepEqual(checkReminders(upcoming, s, five(at(14)), at(14) + 1000).due, ['Claude Code']);
  // A pending cell whose reset passed under an hour ago reminds; over an hour, not.
  const pending = (passed) => [group({ cells: [cell({ id: 'x:codex:300', resetsAt: null, pending: true, passed })] })];
  assert.deepEqual(checkReminders(new Map(), s, pending(at(20) - HOUR + 1), at(20)).due, ['Claude Code']);
  assert.deepEqual(checkReminders(new Map(), settingsWith(), pending(at(20) - HOUR - 1), at(20)).due, []);
  // A full cell forgets its upcoming reset; old and odd entries are purged.
  const u = new Map([['c:5h', at(10)]]);
  checkReminders(u, s, five(at(11), 100), at(9));
  assert.equal(u.has('c:5h'), false);
  const purge = settingsWith({ resetSeen: { old: NOW - 8 * DAY, odd: 'x', fresh: NOW - DAY } });
  assert.deepEqual(checkReminders(new Map(), purge, [], NOW), { due: [], changed: true });
  assert.deepEqual(Object.keys(purge.resetSeen), ['fresh']);
});
