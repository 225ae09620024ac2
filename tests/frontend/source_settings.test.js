// Source views, status texts, welcome words, the GitHub flow reading, key messages,
// switching and the ntfy channel names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { t, settingsWith, payload } from './support.js';
import { sourceById } from '../../frontend/sources.js';
import { sourceView, statusText, splitSources, welcomeWord, mainViewShows, readFlow, readGithub, keySaveFailure,
  readKeyState, switchSource } from '../../frontend/source_settings.js';
import { SOURCES } from '../../frontend/sources.js';
import { newTopic, cleanTopic, pairingLink, pairingStage, pollsPhone } from '../../frontend/phone.js';

const entry = (id, over = {}) => ({ id, name: sourceById(id).name, state: 'not_detected', visibility: 'auto', detected: false,
  reading: null, error: null, ...over });

test('source views from the payload, the detection answer and the older fields', () => {
  const s = settingsWith();
  const cases = [
    ['no payload', 'c', null, null, false, { state: 'checking', detected: false, hasReading: false }],
    ['unknown state reads error', 'kiro', payload({ providers: [entry('kiro', { state: 'weird' })] }), null, false,
      { state: 'error', detected: true, hasReading: false }],
    ['detection upgrades a quiet entry', 'openrouter', payload({ providers: [entry('openrouter')] }),
      [{ id: 'openrouter', state: 'detected_not_configured', detected: false }], false,
      { state: 'detected_not_configured', detected: true, hasReading: false }],
    ['detection says not found', 'kimi', payload({ providers: [entry('kimi', { state: 'detected_not_configured' })] }),
      [{ id: 'kimi', state: 'not_detected', detected: false }], false, { state: 'not_detected', detected: false }],
    ['a reading wins over detection', 'deepseek', payload({ providers: [entry('deepseek', { state: 'ok', reading: {} })] }),
      [{ id: 'deepseek', state: 'not_detected' }], false, { state: 'ok', detected: true, hasReading: true }],
    ['older field with data', 'x', payload({ codex: { primary: {} } }), null, false, { state: 'ok', detected: true, hasReading: true }],
    ['older field error text', 'a', payload({ antigravityError: 'Antigravity is not running' }), null, false,
      { state: 'not_running', detected: true }],
    ['stored Manus key without reading', 'm', payload(), null, true, { state: 'detected_not_configured', detected: true }],
    ['nothing at all', 'g', payload(), null, false, { state: 'not_detected', detected: false }],
  ];
  for (const [name, id, p, detection, keySet, want] of cases) {
    const view = sourceView(sourceById(id), p, detection, s, keySet);
    for (const [k, v] of Object.entries(want)) assert.equal(view[k], v, `${name}: ${k}`);
  }
});

test('status texts by state, key and visibility', () => {
  const src = (id) => sourceById(id);
  const v = (state, over = {}) => ({ state, visibility: 'auto', detected: true, hasReading: false, error: null, ...over });
  const cases = [
    ['openrouter', v('detected_not_configured'), true, 'Found, waiting for the first reading'],
    ['openrouter', v('detected_not_configured'), false, 'Found, needs your key'],
    ['x', v('detected_not_configured'), false, 'Found, waiting for the first reading'],
    ['c', v('ok', { hasReading: true }), false, 'Working'],
    ['c', v('ok', { visibility: 'hide' }), false, 'Off, not read'],
    ['copilot', v('managed_by_org'), false, 'No personal Copilot usage'],
    ['kiro', v('managed_by_org'), false, 'Managed by your organization'],
    ['a', v('not_running'), false, 'Not open right now'],
    ['g', v('not_detected'), false, 'Not found'],
  ];
  for (const [id, view, keySet, text] of cases) assert.equal(statusText(t, src(id), view, keySet), text, `${id} ${view.state}`);
});

test('a hidden source that was never detected is listed as found, others under more', () => {
  const s = settingsWith({ providers: { kiro: 'hide' } });
  const views = Object.fromEntries(SOURCES.map((src) => [src.id, sourceView(src, payload({ claude: { fiveHour: {} } }), null, s)]));
  const { found, more } = splitSources(views);
  assert.deepEqual(found.map((x) => x.id), ['c', 'kiro']);
  assert.ok(more.some((x) => x.id === 'g'));
  assert.equal(mainViewShows(views.kiro), false);
  assert.equal(mainViewShows(views.c), true);
  assert.equal(mainViewShows({ ...views.g, visibility: 'show' }), true);
});

test('welcome words and their set-up chips', () => {
  const v = (state, visibility = 'auto') => ({ state, visibility });
  const cases = [
    ['m', v('not_detected'), false, 'key', true], ['m', v('detected_not_configured'), true, 'found', false],
    ['m', v('auth_needed'), true, 'key', true], ['c', v('auth_needed'), false, 'signedOut', true],
    ['a', v('not_running'), false, 'closed', true], ['g', v('not_detected'), false, 'missing', true],
    ['x', v('ok'), false, 'ready', false], ['x', v('checking'), false, 'checking', false],
    ['c', v('ok', 'hide'), false, 'off', true], ['c', v('format_changed'), false, 'error', true],
  ];
  for (const [id, view, keySet, word, setUp] of cases) {
    assert.deepEqual(welcomeWord(sourceById(id), view, keySet), { word, setUp }, `${id} ${view.state}`);
  }
});

test('device flows are read safely', () => {
  const cases = [
    [{ state: 'waiting', userCode: 'ABCD-1234' }, { state: 'waiting', userCode: 'ABCD-1234', why: '' }],
    [{ state: 'waiting' }, { state: 'idle', userCode: null, why: '' }],
    [{ state: 'waiting', userCode: '<img src=x onerror=alert(1)>' }, { state: 'idle', userCode: null, why: '' }],
    [{ state: 'waiting', userCode: 'abc-1234' }, { state: 'idle', userCode: null, why: '' }],
    [{ state: 'waiting', userCode: 'ABC' }, { state: 'idle', userCode: null, why: '' }],
    [{ state: 'waiting', userCode: 'A'.repeat(17) }, { state: 'idle', userCode: null, why: '' }],
    [{ state: 'exploded' }, { state: 'idle', userCode: null, why: '' }],
    [{ state: 'failed', why: 'x'.repeat(500) }, { state: 'failed', userCode: null, why: 'x'.repeat(200) }],
    [null, { state: 'idle', userCode: null, why: '' }],
  ];
  for (const [flow, want] of cases) assert.deepEqual(readFlow(flow), want, JSON.stringify(flow).slice(0, 60));
  assert.deepEqual(readGithub({ available: 'yes', signedIn: true }),
    { available: false, signedIn: true, flow: { state: 'idle', userCode: null, why: '' } });
});

test('key save failures by error text, and key states', () => {
  const cases = [
    ['openai', 'not an admin key', 'srcAdminNotAdmin'], ['anthropic', 'key not accepted', 'srcAdminRejected'],
    ['openrouter', 'key not accepted', 'srcKeyRejected'], ['m', 'not accepted', 'manusKeyRejected'],
    ['m', 'key looks wrong', 'manusKeyWrong'], ['kimi', 'looks wrong', 'srcKeyWrong'],
  ];
  for (const [id, error, key] of cases) assert.equal(keySaveFailure(sourceById(id), error)[0], key, `${id} ${error}`);
  assert.deepEqual(keySaveFailure(sourceById('kimi'), 'timed out'), ['readFailed', { why: 'timed out' }]);
  assert.match(t('srcAdminNotAdmin'), /did not send it anywhere/);
  assert.deepEqual(readKeyState({ set: true, masked: 'sk-…abcd' }), { set: true, masked: 'sk-…abcd' });
  for (const bad of [null, 'yes', { set: 'true' }, { masked: 'x' }]) assert.deepEqual(readKeyState(bad), { set: false, masked: '' });
});

test('switching grok off hides it in both places; others only in providers', () => {
  const s = settingsWith({ providers: { claude: 'show' } });
  assert.equal(switchSource(s, sourceById('g'), false), 'hide');
  assert.deepEqual(s.providers, { claude: 'show', grok: 'hide' });
  assert.equal(s.grok, false);
  switchSource(s, sourceById('kiro'), true);
  assert.equal(s.providers.kiro, 'auto');
  assert.equal(s.grok, false);
});

test('ntfy channel names: random creation and cleaning of typed names', () => {
  const bytes = [0, 1, 0xab, 0xff, 16, 32, 64, 128, 200, 9];
  assert.equal(newTopic((b) => { b.set(bytes); return b; }), 'limits-0001abff10204080c809');
  assert.match(newTopic(), /^limits-[0-9a-f]{20}$/);
  assert.notEqual(newTopic(), newTopic());
  const cases = [
    ['  HTTPS://NTFY.SH/my topic!  ', 'mytopic'], ['http://ntfy.sh/a_b-c', 'a_b-c'], ['https://example.com/x', 'httpsexamplecomx'],
    ['über-ÿ', 'ber-'], ['plain', 'plain'],
  ];
  for (const [typed, stored] of cases) assert.equal(cleanTopic(typed), stored, typed);
});

test('pairing: the address fragment, stages and when the state is polled', () => {
  assert.match(pairingLink('AB12-CD34 EF'), /#BV1:AB12CD34EF$/);
  assert.equal(pairingStage({ stage: 'waiting' }), 'waiting');
  assert.equal(pairingStage({ stage: 'relay' }), 'failed');
  assert.equal(pairingStage(null), null);
  assert.equal(pollsPhone({ pairing: { stage: 'waiting' } }, 'settings'), true);
  assert.equal(pollsPhone({ pairing: { stage: 'waiting' } }, 'main'), false);
  assert.equal(pollsPhone({ pairing: null }, 'settings'), false);
});
