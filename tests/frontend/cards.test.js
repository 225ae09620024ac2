import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chooseCards, orderCards, savedOrder, readingLines, manusCredits } from '../../frontend/cards.js';
import { errorText } from '../../frontend/error_texts.js';
import { buildGroups } from '../../frontend/gauges.js';
import { t, NOW, payload, settingsWith, claudeReading } from './support.js';

const provider = (id, name, state = 'ok', over = {}) => ({ id, name, kind: 'local_cli', state, visibility: 'auto',
  detected: state !== 'not_detected', reading: null, ageS: null, error: null, ...over });
// Every source, not found unless a case says otherwise.
const ALL = [['m', 'manus'], ['a', 'antigravity'], ['x', 'codex'], ['c', 'claude'], ['g', 'grok'], ['openrouter'], ['deepseek'],
  ['kimi'], ['minimax'], ['openai'], ['anthropic'], ['copilot'], ['kiro'], ['jetbrains']];
const providers = (...found) => ALL.map(([id, name = id]) => found.find((f) => f.id === id) ?? provider(id, name, 'not_detected'));
const keys = (p, s = settingsWith(), points = []) =>
  chooseCards({ payload: p, settings: s, groups: buildGroups(p, s, t, NOW), points }).map((c) => c.key + (c.missing ? '!' : ''));

test('which cards show, and missing cards for tools used before', () => {
  const notInstalled = payload({ codexError: 'codex: not installed', providers: providers() });
  assert.deepEqual(keys(notInstalled), []);
  assert.deepEqual(keys(notInstalled, settingsWith({ bar: ['x:codex'] })), ['x!']);
  assert.deepEqual(keys(notInstalled, settingsWith(), [{ at: 1, id: 'x:codex:300', left: 5 }]), ['x!']);
  assert.deepEqual(keys({ ...notInstalled, demo: true }, settingsWith({ cardOrder: ['x'] })), []);
  const p = payload({ claude: claudeReading(10, 10), manusError: 'manus: manus key not accepted', grokError: 'grok: not installed',
    accounts: [{ id: 'codex-2', tool: 'codex', data: null, error: 'codex: not logged in' },
      { id: 'claude-2', tool: 'claude', data: claudeReading(5, 5) }],
    providers: providers(provider('a', 'antigravity', 'not_running'), provider('x', 'codex', 'auth_needed'), provider('c', 'claude'),
      provider('m', 'manus', 'auth_needed'), provider('kiro', 'kiro'), provider('openai', 'openai', 'managed_by_org', { visibility: 'show' })) });
  assert.deepEqual(keys(p), ['m', 'a', 'x', 'x@codex-2', 'c', 'c@claude-2', 'openai', 'kiro']);
  assert.deepEqual(keys(p, settingsWith({ acctOff: ['codex'], providers: { kiro: 'hide', antigravity: 'hide' } })),
    ['m', 'c', 'c@claude-2', 'openai']);
  const grok = payload({ grok: { usedPercent: 5 }, providers: providers(provider('g', 'grok')) });
  assert.deepEqual(keys(grok), ['g']);
  assert.deepEqual(keys(grok, settingsWith({ grok: false })), []);
  assert.deepEqual(keys(payload()), ['a', 'x', 'c', 'openrouter', 'deepseek', 'kimi', 'minimax', 'openai', 'anthropic',
    'copilot', 'kiro', 'jetbrains'], 'before any provider list every source may show');
});

test('card order: cardOrder keys first, the rest in natural order; saving keeps unseen keys', () => {
  const cards = ['m', 'a', 'x', 'c', 'g', 'kiro'].map((key) => ({ key }));
  assert.deepEqual(orderCards(cards, ['g', 'c', 'gone']).map((c) => c.key), ['g', 'c', 'm', 'a', 'x', 'kiro']);
  assert.deepEqual(orderCards(cards, 'not a list').map((c) => c.key), ['m', 'a', 'x', 'c', 'g', 'kiro']);
  assert.deepEqual(savedOrder(['c', 'g'], ['g', 'kiro', 'c']), ['c', 'g', 'kiro']);
});

test('reading lines: credits, money with a currency code, spend and used amounts', () => {
  const reading = {
    windows: [],
    balances: [{ id: 'k:bonus', amount: 376.555, unit: 'credits' }, { id: 'k:topup', amount: 4.25, unit: 'credits' },
      { id: 'k:c', amount: 1200, unit: 'credits' }, { id: 'o:key-left', amount: 3, unit: 'money', currency: 'USD' },
      { id: 'o:bal', amount: 12.5, unit: 'money', currency: 'EUR' }, { id: 'o:low', amount: 1, unit: 'money', currency: 'usd' },
      { id: 'o:none', amount: 1, unit: 'money' }],
    spend: [{ id: 's1', amount: 7, currency: 'USD', period: 'mo' }, { id: 's2', amount: 9.999, currency: 'USD', period: null }],
    used: [{ id: 'u1', amount: 12.5, unit: 'ai_credits' }, { id: 'u2', amount: 87, unit: 'premium_requests' },
      { id: 'u3', amount: 2, unit: 'credits' }, { id: 'u4', amount: 2, unit: 'odd' }],
  };
  assert.deepEqual(readingLines(t, reading, 'en'), ['Bonus credits left: 376.56', 'Top-up credits left: 4.25',
    'Credits left: 1,200', 'Left on this key: 3.00 USD', 'Balance: 12.50 EUR', 'This month: 7.00 USD',
    'Used with this key: 10.00 USD', 'AI credits used this month: 12.5', 'Premium requests used this month: 87',
    'Extra credits used this month: 2']);
  assert.deepEqual(readingLines(t, { ...reading, balances: [], used: [], windows: [{}] }, 'de'), ['This month: 7,00 USD']);
  assert.deepEqual([manusCredits({ total_credits: 1000, refresh_credits: 300 }), manusCredits({ total_credits: 100, refresh_credits: 300 }),
    manusCredits({ total_credits: 100 }), manusCredits({})], [700, 100, 100, null]);
});

test('error texts: first match wins, any case, source rules before the general list', () => {
  const cases = [
    ['c', null, '…'],
    ['a', 'antigravity: Not Running', 'Antigravity is not open. Open it to see its limits.'],
    ['x', 'codex: not installed', 'Not found on this computer.'],
    ['c', 'claude: not signed in (not running)', 'Antigravity is not open. Open it to see its limits.'],
    ['c', 'Unreadable answer (exit 1)', 'Claude Code ran, but its output could not be read. Brimvane Zorovoz will try again.'],
    ['c', 'claude: unreadable answer (x)', 'Could not read the limits: claude: unreadable answer (x)'],
    ['x', 'codex: LOG IN REQUIRED', 'Codex is installed but not signed in, so it has no limits to show. Sign in to Codex once and Brimvane Zorovoz can read them.'],
    ['m', 'manus: manus key not accepted', 'Manus did not accept this API key. Check that you copied all of it, or make a new one.'],
    ['g', 'grok: not signed in', 'The Grok CLI is on this computer but not signed in, so it has no usage to show. Run grok login in a terminal once, then open this panel again.'],
    ['g', 'grok: not running', 'Antigravity is not open. Open it to see its limits.'],
    ['copilot', 'copilot: needs scope read:org', 'The GitHub CLI needs one more permission. Run gh auth refresh -s read:org in a terminal, then click Refresh.'],
    ['copilot', 'copilot: gh is not logged in', 'The GitHub CLI is not signed in. Run gh auth login in a terminal, then click Refresh.'],
    ['kiro', 'Kiro: not logged in', 'The Kiro CLI is not signed in. Run kiro-cli login in a terminal, then click Refresh.'],
    ['openrouter', 'openrouter: key not accepted', 'OpenRouter did not accept this key. Check that you copied all of it, or make a new one.'],
    ['deepseek', 'deepseek: unexpected answer', 'Answer changed, an update will fix it'],
    ['c', 'claude: format changed', 'Could not read the limits: claude: format changed'],
    ['jetbrains', 'jetbrains: not installed', 'Not found on this computer.'],
  ];
  for (const [id, error, want] of cases) assert.equal(errorText(t, id, error), want, `${id} ${error}`);
});
