import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildGroups, visibleGroups, groupLeft } from '../../frontend/gauges.js';
import { quotaState } from '../../frontend/quota.js';
import { t, NOW, HOUR, DAY, payload, settingsWith, claudeReading } from './support.js';

const groupsOf = (p, s = settingsWith()) => buildGroups(p, s, t, NOW);
const cellsOf = (groups) => groups.flatMap((g) => g.cells.map((c) => [c.id, c.kind, c.left, c.pending]));

test('codex windows: kind by length, id by limit and minutes, warnings and wake', () => {
  const limit = (id, primaryMins, extra = {}) => ({ limitId: id, limitName: id === 'codex' ? null : 'Review',
    primary: { usedPercent: 23, windowDurationMins: primaryMins, resetsAt: (NOW + HOUR) / 1000 },
    secondary: { usedPercent: 41.5, windowDurationMins: 10080, resetsAt: (NOW + DAY) / 1000 }, ...extra });
  const p = payload({ codex: { rateLimitsByLimitId: {
    codex: limit('codex', 300, { rateLimitReachedType: 'rate_limit_reached' }),
    daily: limit('daily', 1440, { rateLimitReachedType: 'workspace_credits_depleted', spendControlReached: true }),
  } } });
  const groups = groupsOf(p);
  assert.deepEqual(cellsOf(groups), [
    ['x:codex:300', '5h', 77, false], ['x:codex:10080', 'w', 58, false],
    ['x:daily:1440', '1440', 77, false], ['x:daily:10080', 'w', 58, false]]);
  assert.deepEqual(groups.map((g) => [g.id, g.tool, g.short, g.wake]),
    [['x:codex', 'ChatGPT', 'ChatGPT', 'codex'], ['x:daily', 'ChatGPT', 'ChatGPT Review', null]]);
  assert.deepEqual(groups[0].warn, ['ChatGPT: a usage limit is used up until it resets.']);
  assert.deepEqual(groups[1].warn, ['ChatGPT: your workspace is out of credits.',
    'ChatGPT: you have reached the spending limit set in your workspace.']);
  assert.equal(groupsOf(p, settingsWith({ codexName: 'codex' }))[0].tool, 'Codex');
  // The quota state keeps the provider list's own kind: a day window is "d" there.
  const q = quotaState(payload({ providers: [{ id: 'x', name: 'codex', kind: 'local_cli', state: 'ok',
    visibility: 'auto', reading: { windows: [{ id: 'x:daily:1440', kind: 'd', leftPct: 77, groupId: 'x:daily' }] } }] }),
  settingsWith(), [], NOW);
  assert.equal(q.cards[0].reading.windows[0].kind, 'd');
});

test('claude: seconds or date resets, a passed reset is pending, models give weekly groups', () => {
  const p = payload({ claude: claudeReading(37, 61, NOW - 1000, {
    models: [{ name: 'Opus', used_percentage: 12, resets_at: new Date(NOW + DAY).toISOString() }] }) });
  const groups = groupsOf(p);
  assert.deepEqual(cellsOf(groups), [['c:5h', '5h', 63, true], ['c:w', 'w', 39, false], ['c:m:Opus:w', 'w', 88, false]]);
  assert.equal(groups[0].cells[0].passed, NOW - 1000);
  assert.deepEqual(groups.map((g) => [g.id, g.short, g.wake]),
    [['c:main', 'Claude Code', 'claudeCode'], ['c:m:Opus', 'Claude Opus', 'claudeCode']]);
  assert.equal(groupLeft(groups[0]), 39, 'pending cells do not count for the group');
});

test('antigravity buckets: fraction, reset without fraction is 0, names and short labels', () => {
  const bucket = (over) => ({ resetTime: new Date(NOW + HOUR).toISOString(), ...over });
  const p = payload({ antigravity: { quotaSummary: { groups: [
    { displayName: 'Gemini Models', buckets: [bucket({ window: '5h', bucketId: 'g5', remainingFraction: 0.724 }),
      bucket({ window: 'weekly', remainingFraction: NaN }) /* NaN is no fraction: used up */] },
    { displayName: 'claude and gpt models', buckets: [bucket({ window: '5h' }), bucket({ remainingFraction: 0.5 })] },
    { displayName: 'Gemini 2.5 Flash', buckets: [bucket({ window: '5h', remainingFraction: 1 })] },
    { buckets: [{ window: '5h' }] },
  ] } } });
  const groups = groupsOf(p);
  assert.deepEqual(groups.map((g) => [g.id, g.name, g.short, g.wake]), [
    ['a:Gemini Models', 'Gemini models', 'AG Gemini', 'antigravityGemini'],
    ['a:claude and gpt models', 'Claude and GPT models', 'AG Claude/GPT', 'antigravityClaude'],
    ['a:Gemini 2.5 Flash', 'Gemini 2.5 Flash', 'AG Flash', null]]);
  assert.deepEqual(cellsOf(groups), [['a:g5', '5h', 72, false], ['a:Gemini Models:w', 'w', 0, false], ['a:claude and gpt models:5h', '5h', 0, false],
    ['a:claude and gpt models:w', 'w', 50, false], ['a:Gemini 2.5 Flash:5h', '5h', 100, false]]);
});

test('manus, grok and key sources', () => {
  const p = payload({
    manus: { max_refresh_credits: 300, refresh_credits: 120, refresh_interval: 'weekly', next_refresh_time: (NOW + DAY) / 1000,
      pro_monthly_credits: 4000, periodic_credits: 3200, current_period_end: (NOW - DAY) / 1000 },
    grok: { usedPercent: 34.6, periodStart: NOW / 1000 - 3600, periodEnd: NOW / 1000 + 4 * 3600 },
    providers: [{ id: 'kiro', name: 'kiro', state: 'ok', reading: { windows: [
      { id: 'k:s', kind: 's', leftPct: 63.7, mins: 60, groupId: 'kiro:fast', group: 'Fast', resetsAt: NOW + HOUR },
      { id: 'k:s5', kind: 's', leftPct: 50, mins: 300, groupId: 'kiro:fast', group: 'Fast' },
      { id: 'k:mo', kind: 'mo', leftPct: 70 },
      { id: 'k:bad', kind: 'y', leftPct: 70 }, { id: 'k:over', kind: 'w', leftPct: 101 }] } }],
  });
  const groups = groupsOf(p);
  assert.deepEqual(cellsOf(groups), [['m:refresh', 'w', 40, false], ['m:month', 'mo', 80, false],
    ['g:5h', '5h', 65, false], ['k:s', '60', 63, false], ['k:s5', '5h', 50, false], ['k:mo', 'mo', 70, false]]);
  assert.equal(groups[0].cells[1].resetsAt, null, 'a manus period end in the past gives no reset');
  assert.deepEqual(groups.slice(1).map((g) => [g.id, g.tool, g.short]),
    [['g:main', 'Grok', 'Grok'], ['kiro:fast', 'Kiro', 'Kiro Fast'], ['kiro:main', 'Kiro', 'Kiro']]);
});

test('hidden sources, switched-off default accounts, further accounts and the hidden list', () => {
  const p = payload({ claude: claudeReading(10, 20), claudeError: null,
    accounts: [{ id: 'claude-2', tool: 'claude', email: 'averyveryverylongname@example.com', data: claudeReading(50, 50), ageS: 3000 },
      { id: 'claude-3', tool: 'claude', data: claudeReading(5, 5), error: 'claude: Not Signed In' }],
    accountDefault: { claude: { email: 'me@example.com' } } });
  const ids = (s) => groupsOf(p, s).map((g) => [g.id, g.tool, g.short, g.old, g.signedOut]);
  assert.deepEqual(ids(settingsWith({ accountNicks: { 'claude-3': 'Work' } })), [
    ['c:main', 'Claude Code · me@…', 'Claude Code · me@…', false, false],
    ['c:main@claude-2', 'Claude Code · averyveryvery…@…', 'Claude Code · averyveryvery…', true, false],
    ['c:main@claude-3', 'Claude Code · Work', 'Claude Code · Work', false, true]]);
  assert.deepEqual(ids(settingsWith({ acctOff: ['claude'] })).map((g) => g[0]), ['c:main@claude-2', 'c:main@claude-3']);
  assert.deepEqual(ids(settingsWith({ providers: { claude: 'hide' } })), []);
  const s = settingsWith({ hidden: ['c:main'] });
  assert.deepEqual(visibleGroups(groupsOf(p, s), s).map((g) => g.id), ['c:main@claude-2', 'c:main@claude-3']);
});
