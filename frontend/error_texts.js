// Error texts of the native readers turned into user texts by key phrases: the
// first match wins, phrases match in any case.

import { sourceById, sourceLabel } from './sources.js';

const has = (text, phrase) => text.toLowerCase().includes(phrase);

const GENERAL = [
  { test: (e) => has(e, 'not running'), key: 'notRunning' },
  { test: (e) => has(e, 'not installed'), key: 'notInstalled' },
  { test: (e) => has(e, 'not signed in'), key: 'claudeSignIn' },
  { test: (e) => has(e, 'no limits'), key: 'noClaudeLimits' },
  { test: (e) => e.toLowerCase().startsWith('unreadable answer ('), key: 'claudeNoAnswer' },
  { test: (e) => has(e, 'manus key not accepted'), key: 'manusKeyRejected' },
  { test: (e) => ['authentication required', 'not logged in', 'login required', 'log in required'].some((p) => has(e, p)),
    key: 'codexSignIn' },
];

const GROK = [
  { test: (e) => has(e, 'not signed in'), key: 'grokSignIn' },
  { test: (e) => has(e, 'format changed'), key: 'grokFormatChanged' },
  { test: (e) => has(e, 'not installed'), key: 'grokNotInstalled' },
];

// Each rule gives the user text, or null when it does not apply.
const SOURCE = [
  (t, e) => { const m = /needs scope ([a-z:_]+)/i.exec(e); return m ? t('srcGhScope', { cmd: 'gh auth refresh -s ' + m[1] }) : null; },
  (t, e) => (has(e, 'gh is not logged in') ? t('srcGhLogin') : null),
  (t, e) => (has(e, 'app sign-in expired') ? t('srcGhAppAgain') : null),
  (t, e) => (e.toLowerCase().startsWith('kiro: not logged in') ? t('srcKrLogin') : null),
  (t, e, id, refused) => {
    if (!has(e, 'key not accepted')) return null;
    const source = sourceById(id);
    return refused ? t(refused) : t('srcKeyRejected', { name: source ? sourceLabel(t, source) : id });
  },
  (t, e) => (has(e, 'unexpected answer') || has(e, 'format changed') ? t('srcFormat') : null),
];

const FIRST = ['m', 'a', 'x', 'c'];

// `refusedKey`: a source's own refused-key text key, when it has one.
export function errorText(t, sourceId, error, refusedKey) {
  if (typeof error !== 'string' || error === '') return '…';
  const hit = (list) => list.find((rule) => rule.test(error));
  if (sourceId === 'g') {
    const g = hit(GROK);
    if (g) return t(g.key);
  } else if (!FIRST.includes(sourceId)) {
    for (const rule of SOURCE) {
      const text = rule(t, error, sourceId, refusedKey);
      if (text != null) return text;
    }
  }
  const general = hit(GENERAL);
  return general ? t(general.key) : t('readFailed', { why: error });
}
