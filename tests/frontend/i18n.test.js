import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { autoLanguage, chooseLanguage, translator, placeholders, LANGUAGES } from '../../frontend/i18n.js';
import { TABLES } from '../../frontend/locales/index.js';
import { readSettings, repair, migrateGrok } from '../../frontend/settings.js';
import { buildGroups, visibleGroups } from '../../frontend/gauges.js';
import { dragBar, footer, updateLine, mainItems, historyItems, frameItems } from '../../frontend/views.js';
import { statusLists } from '../../frontend/status_items.js';

const frontend = fileURLToPath(new URL('../../frontend/', import.meta.url));
const en = TABLES.en;

// Keys the scripts look up: t('key'), t(flag ? 'a' : 'b'), and `key: 'name'` in the
// rule tables whose entries carry a text key.
function usedKeys() {
  const keys = new Set();
  const files = [...readdirSync(frontend).filter((f) => f.endsWith('.js'))];
  for (const file of files) {
    const text = readFileSync(frontend + file, 'utf8');
    for (const m of text.matchAll(/\bt\(\s*'(\w+)'/g)) keys.add(m[1]);
    for (const m of text.matchAll(/\bt\(\s*[\w.]+\s*\?\s*'(\w+)'\s*:\s*'(\w+)'/g)) keys.add(m[1]).add(m[2]);
    for (const m of text.matchAll(/\b(?:key|labelKey|titleKey):\s*'(\w+)'/g)) keys.add(m[1]);
  }
  return [...keys];
}

test('every key a script uses has an English text', () => {
  const keys = usedKeys();
  assert.ok(keys.length > 50, `found only ${keys.length} keys`);
  assert.deepEqual(keys.filter((k) => !Object.hasOwn(en, k)), []);
});

test('drawing every view of the golden payload asks only for keys English has', () => {
  const payload = JSON.parse(readFileSync(new URL('../refresh/golden/ui_state.json', import.meta.url), 'utf8'));
  const missing = new Set();
  const strict = translator(en, en);
  const t = (key, vars) => { if (!Object.hasOwn(en, key)) missing.add(key); return strict(key, vars); };
  const settings = readSettings('{"welcomed":true,"strip":true,"used":["x"]}').settings;
  const now = payload.at;
  const groups = buildGroups(payload, settings, t, now);
  const points = groups.flatMap((g) => g.cells.flatMap((c) => [30, 20, 5].map((m) => ({ at: now - m * 60e3, id: c.id, left: 100 - m }))));
  const base = { t, settings, payload, groups, visible: visibleGroups(groups, settings), now, locale: 'en', points,
    opened: new Set(groups.map((g) => g.id)), update: { text: 'x', ready: true }, historyDays: 7, screenWidth: 1280 };
  for (const view of ['main', 'history', 'settings', 'welcome', 'consent']) {
    for (const extra of [{}, { pinned: true, quitAsked: true, refreshing: true, claudeLoginOpened: true }]) {
      const ctx = { ...base, ...extra, view };
      const items = view === 'main' ? mainItems(ctx) : view === 'history' ? historyItems(ctx) : frameItems(ctx);
      assert.ok([dragBar(ctx), footer(ctx), updateLine(ctx), ...items].join('').length > 0);
    }
  }
  statusLists(groups, settings, base);
  assert.deepEqual([...missing], []);
});

test('translations carry exactly the English placeholders, and only known keys', () => {
  for (const [code, table] of Object.entries(TABLES)) {
    for (const [key, text] of Object.entries(table)) {
      assert.ok(Object.hasOwn(en, key), `${code}.${key} is not an English key`);
      assert.deepEqual(placeholders(text), placeholders(en[key]), `${code}.${key}`);
    }
  }
  assert.deepEqual(Object.keys(TABLES).sort(), LANGUAGES.map(([c]) => c).sort());
});

test('automatic language rules and the fallback to English', () => {
  const cases = [
    ['zh-Hant-TW', 'zh-TW'], ['zh-HK', 'zh-TW'], ['zh-mo', 'zh-TW'], ['zh-Hans-CN', 'zh-CN'], ['zh', 'zh-CN'],
    ['pt-PT', 'pt-PT'], ['pt-BR', 'pt-BR'], ['pt', 'pt-BR'], ['nb-NO', 'en'], ['no', 'en'], ['fr-CA', 'fr'],
    ['de-AT', 'de'], ['sv_SE', 'sv'], ['', ''],
  ];
  for (const [tag, want] of cases) assert.equal(autoLanguage(tag), want, tag);
  const chosen = [['auto', 'de-CH', 'de'], ['auto', 'zh-TW', 'en'], ['auto', 'fr-FR', 'en'], ['ja', 'de-DE', 'ja'],
    ['auto', 'zh-CN', 'zh-CN'], ['auto', 'pt-PT', 'en']];
  for (const [setting, tag, want] of chosen) assert.equal(chooseLanguage(setting, tag, TABLES), want, `${setting} ${tag}`);
  const t = translator(TABLES.de, en);
  assert.equal(t('leftPct', { pct: 5 }), '5% übrig');
  assert.equal(t('claudeOutTitle'), 'Claude Code is signed out', 'a missing German key falls back');
  assert.equal(t('srcGhLogin'), 'The GitHub CLI is not signed in. Run gh auth login in a terminal, then click Refresh.');
  assert.equal(t('onTopOff'), 'Andere Fenster können Brimvane Zorovoz verdecken. Klicken, um es oben zu halten.');
});

test('settings: defaults under unreadable text, repairs at start', () => {
  for (const text of ['not json', '[1]', 'null', '']) {
    const { settings, ok } = readSettings(text);
    assert.equal(ok, false, text);
    assert.deepEqual([settings.welcomed, settings.alerts, settings.lang], [false, [90, 95], 'auto']);
  }
  const { settings } = readSettings('{"lang":"fr","bar":"c","alerts":5,"menu":"c","extra":{"kept":1}}');
  assert.equal(repair(settings), true);
  assert.deepEqual([settings.lang, settings.bar, settings.alerts, 'menu' in settings, settings.extra],
    ['auto', ['c:main'], [90, 95], false, { kept: 1 }]);
  const grok = { grok: false, providers: { kiro: 'show' } };
  assert.equal(migrateGrok(grok), true);
  assert.deepEqual(grok.providers, { kiro: 'show', grok: 'hide' });
  assert.equal(migrateGrok(grok), false);
});
