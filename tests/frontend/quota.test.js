import { test } from 'node:test';
import assert from 'node:assert/strict';
import { quotaState, stateFromError, cardShown } from '../../frontend/quota.js';
import { buildGroups } from '../../frontend/gauges.js';
import { t, NOW, HOUR, payload, settingsWith, claudeReading } from './support.js';

const win = (id, leftPct, kind = 'w', groupId = 'x:main') => ({ id, kind, leftPct, resetsAt: NOW + HOUR, group: null, mins: null, groupId });
const card = (id, name, over = {}) => ({ id, name, kind: 'local_cli', state: 'ok', visibility: 'auto', detected: true,
  reading: { plan: null, windows: [], balances: [], spend: [], renewsAt: null, detail: [] }, ageS: 10, error: null, ...over });

test('leastLeft skips readings older than 45 minutes and hidden groups; cards sorted with tools first', () => {
  const p = payload({ providers: [
    card('kiro', 'kiro', { reading: { windows: [win('k:w', 30, 'w', 'kiro:main')] } }),
    card('c', 'claude', { ageS: 50 * 60, reading: { windows: [win('c:5h', 5, 's', 'c:main')] } }),
    card('x', 'codex', { ageS: null, reading: { windows: [win('x:1', 40), win('x:2', 20, 'y')] } }),
    card('g', 'grok', { reading: { windows: [win('g:w', 1, 'w', 'g:main')] } }),
    { name: 'no id' },
  ] });
  const q = quotaState(p, settingsWith({ hidden: ['g:main'] }), [], NOW);
  assert.deepEqual(q.cards.map((c) => c.id), ['x', 'c', 'g', 'kiro']);
  assert.deepEqual(q.leastLeft, { id: 'k:w', pct: 30 }, 'the 5% window is 50 minutes old, grok is hidden');
  assert.equal(q.at, NOW);
  assert.equal(q.demo, false);
});

test('shown cards by visibility, state and reading; states from error texts', () => {
  const cases = [
    [{ visibility: 'hide', state: 'ok', reading: {} }, false],
    [{ visibility: 'show', state: 'not_detected', reading: null }, true],
    [{ visibility: 'auto', state: 'not_detected', reading: {} }, false],
    [{ visibility: 'auto', state: 'error', reading: null }, false],
    [{ visibility: 'auto', state: 'auth_needed', reading: null }, true],
    [{ visibility: 'auto', state: 'error', reading: {} }, true],
  ];
  for (const [c, want] of cases) assert.equal(cardShown(c), want, JSON.stringify(c));
  const errors = [
    ['codex: Not Installed', 'not_detected'], ['antigravity: not running', 'not_running'],
    ['copilot: needs scope read:org', 'auth_needed'], ['kiro: NOT LOGGED IN', 'auth_needed'],
    ['copilot: managed by your organization', 'managed_by_org'], ['grok: format changed, x', 'format_changed'],
    ['claude: no limits', 'format_changed'], ['timed out', 'error'],
  ];
  for (const [text, state] of errors) assert.equal(stateFromError(text), state, text);
});

test('without a provider list the older fields give the cards, with scene kinds and no passed windows', () => {
  const p = payload({ providers: undefined, claude: claudeReading(40, 60, NOW - 1), grokError: 'grok: not installed',
    codex: { rateLimits: { primary: { usedPercent: 10, windowDurationMins: 1440, resetsAt: (NOW + HOUR) / 1000 } } } });
  const s = settingsWith();
  const q = quotaState(p, s, buildGroups(p, s, t, NOW), NOW);
  assert.deepEqual(q.cards.map((c) => [c.id, c.state, c.reading?.windows.map((w) => [w.id, w.kind])]), [
    ['x', 'ok', [['x:codex:1440', 'd']]], ['c', 'ok', [['c:w', 'w']]]]);
  assert.deepEqual(q.leastLeft, { id: 'c:w', pct: 40 });
});
