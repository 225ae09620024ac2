// Schedule fields, starts per day, reason texts, start-now message expiry, nicknames
// and the settings cleaned after an account is removed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { t, settingsWith } from './support.js';
import { readTime, readInterval, readAutoStart, startsPerDay, targetName, reasonText, startMessage, pruneMessages, targetWord,
  cutNick, setNick, forgetAccount, accountNumber } from '../../frontend/autostart.js';

test('times and intervals: validation and normal forms', () => {
  const times = [['7:05', '07:05'], ['23:59', '23:59'], ['00:00', '00:00'], ['24:00', null], ['12:60', null], ['7:5', null], ['', null]];
  for (const [text, want] of times) assert.equal(readTime(text), want, `time ${text}`);
  const intervals = [['5:1', null], ['0:59', null], ['24:00', '24:00'], ['24:01', null], ['1:00', '1:00'], ['05:01', '5:01'],
    ['5:60', null], [' 6:30 ', '6:30'], ['abc', null]];
  for (const [text, want] of intervals) assert.equal(readInterval(text), want, `interval ${text}`);
  assert.deepEqual(readAutoStart({ on: 1, time: '25:00', interval: '0:30', targets: ['codex', 'x', 'claudeCode', 'codex@codex-3',
    'codex@codex-3'], agyMode: 'sometimes' }), { on: false, time: '07:00', repeat: false, interval: '5:01',
    targets: ['claudeCode', 'codex', 'codex@codex-3'], agyMode: 'remind', agyConsent: false });
});

test('starts per day from the state, else from the interval', () => {
  assert.equal(startsPerDay({}, '5:01'), 4);
  assert.equal(startsPerDay({ perDay: 3 }, '5:01'), 3);
  assert.equal(startsPerDay(null, '24:00'), 1);
  assert.equal(startsPerDay(null, '1:00'), 24);
  assert.equal(startsPerDay({ perDay: 0 }, '7:00'), 3);
});

test('reason texts by outcome and reason', () => {
  const cases = [
    [{ outcome: 'ok' }, null],
    [{ outcome: 'ok', reason: 'modelUnsupported', model: 'haiku' }, 'sent with haiku, because the default model is not available with this account'],
    [{ outcome: 'fail', reason: 'modelUnsupported' }, 'the default model is not available with this account'],
    [{ outcome: 'fail', reason: 'signedOut' }, 'Codex is not signed in'],
    [{ outcome: 'fail', reason: 'limit' }, 'the usage limit has been reached'],
    [{ outcome: 'fail', reason: 'network' }, 'could not connect to the service'],
    [{ outcome: 'timeout' }, 'no answer within 2 minutes'],
    [{ outcome: 'exit', code: 2 }, 'Codex exited with code 2'],
    [{ outcome: 'exit' }, 'Codex exited with code -1'],
    [{ outcome: 'noStart' }, 'Codex could not be started on this computer'],
    [{ outcome: 'notReady' }, 'Codex is not ready on this computer (not installed, not signed in, or no 5-hour window)'],
  ];
  for (const [result, text] of cases) assert.equal(reasonText(t, result, 'Codex'), text, JSON.stringify(result));
  assert.equal(targetName('codex@codex-3', () => 'work'), 'Codex · work');
  assert.equal(targetName('antigravityGemini'), 'Antigravity: Gemini');
});

test('start-now messages expire after 30 s or 5 minutes and yield to a new word', () => {
  const now = 1e6;
  const messages = new Map([['codex', startMessage('ok', now)], ['claudeCode', startMessage('fail', now)],
    ['antigravityGemini', startMessage('busy', now)]]);
  const words = { codex: 'ready', claudeCode: 'ready', antigravityGemini: 'ready' };
  pruneMessages(messages, now + 29e3, words);
  assert.deepEqual([...messages.keys()], ['codex', 'claudeCode', 'antigravityGemini']);
  pruneMessages(messages, now + 30e3, words);
  assert.deepEqual([...messages.keys()], ['claudeCode', 'antigravityGemini'], 'ok gone after 30 s; busy stays');
  pruneMessages(messages, now + 300e3, words);
  assert.deepEqual([...messages.keys()], ['antigravityGemini']);
  const out = new Map([['codex', startMessage('out', now)], ['claudeCode', startMessage('fail', now)]]);
  pruneMessages(out, now, { codex: 'signedOut', claudeCode: 'signedOut' });
  assert.deepEqual([...out.keys()], ['codex'], 'only "out" survives a sign-out');
  const changed = new Map([['codex', startMessage('fail', now)]]);
  pruneMessages(changed, now, { codex: 'busy' }, { codex: 'ready' });
  assert.equal(changed.size, 0);
  assert.equal(targetWord({ antigravity: 'ready' }, 'antigravityClaude'), 'ready');
  assert.equal(targetWord({ accounts: { 'codex-3': 'signedOut' } }, 'codex@codex-3'), 'signedOut');
  assert.equal(targetWord({}, 'codex'), 'no');
});

test('nicknames are trimmed and cut to 40; removing an account cleans every list', () => {
  const s = settingsWith({ accountNicks: { 'codex-3': 'old' } });
  setNick(s, 'claude-2', '  ' + 'n'.repeat(50) + '  ');
  assert.equal(s.accountNicks['claude-2'], 'n'.repeat(40));
  setNick(s, 'claude-2', '   ');
  assert.equal('claude-2' in s.accountNicks, false);
  assert.equal(cutNick('ab'), 'ab');

  const id = 'codex-3';
  Object.assign(s, { hidden: ['x:codex@codex-3', 'c:main'], bar: ['x:codex@codex-3', 'x:codex@codex-2', 'c:main'],
    stripBar: ['x:codex@codex-3'], stripOrder: ['x:codex@codex-3', 'c:main'], stripKnown: ['x:codex@codex-3'],
    cardOrder: ['c', 'x@codex-3'], autoStart: { on: true, targets: ['codex', 'codex@codex-3'] } });
  forgetAccount(s, id);
  assert.deepEqual([s.hidden, s.bar, s.stripBar, s.stripOrder, s.stripKnown, s.cardOrder, s.autoStart.targets],
    [['c:main'], ['x:codex@codex-2', 'c:main'], [], ['c:main'], [], ['c'], ['codex']]);
  assert.equal('codex-3' in s.accountNicks, false);
  assert.equal(s.autoStart.on, true);
  assert.deepEqual([accountNumber('codex-3'), accountNumber('claude'), accountNumber('claude-12')], [3, 2, 12]);
});

test('auto-start targets listed in order, the first choice, and the phone failures by error', async () => {
  const { listedTargets, firstTargets, nothingOffered, phoneBlock } = await import('../../frontend/screens.js');
  const state = { offers: { claudeCode: true, codex: false, antigravity: true, accounts: { 'claude-2': true, 'codex-3': false } } };
  const auto = readAutoStart({ targets: ['codex@codex-4', 'codex'] });
  assert.deepEqual(listedTargets(auto, state), ['claudeCode', 'claudeCode@claude-2', 'codex', 'codex@codex-4',
    'antigravityGemini', 'antigravityClaude']);
  assert.deepEqual(firstTargets(state), ['claudeCode']);
  assert.deepEqual(firstTargets({ offers: { antigravity: true } }), ['antigravityGemini', 'antigravityClaude']);
  assert.equal(nothingOffered({ offers: {} }), true);
  assert.equal(nothingOffered({ offers: { accounts: { 'codex-2': true } } }), false);
  const failed = (error) => phoneBlock({ t, locale: 'en-US', now: 0, phoneState: { available: true, max: 1, phones: [],
    pairing: { stage: 'relay', error } } });
  assert.match(failed('expired'), /The code has expired/);
  assert.match(failed('bad_reply'), /could not be verified/);
  assert.match(failed('relay'), /Could not reach the connection service/);
  assert.match(phoneBlock({ t, phoneState: { available: false } }), /not available yet/);
});
