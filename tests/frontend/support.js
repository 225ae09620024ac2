// Shared bits of the page-logic tests: the English translator, settings with their
// defaults, and small payload builders with times relative to a fixed now.
import en from '../../frontend/locales/en.js';
import { translator } from '../../frontend/i18n.js';
import { defaults } from '../../frontend/settings.js';

export const t = translator(en, en);
export const NOW = Date.UTC(2026, 0, 15, 10, 30);
export const MIN = 60e3;
export const HOUR = 3600e3;
export const DAY = 86400e3;

export const settingsWith = (over = {}) => ({ ...defaults(), ...over });

// A payload with only the members a case sets.
export function payload(over = {}) {
  return { at: NOW, antigravity: null, antigravityError: null, antigravityAge: null, codex: null, codexError: null,
    codexAge: null, claude: null, claudeError: null, manus: null, manusError: null, grok: null, grokError: null,
    demo: false, providers: [], ...over };
}

export const claudeReading = (fiveUsed, weekUsed, fiveReset = NOW + 2 * HOUR, extra = {}) => ({
  ageSeconds: 20,
  fiveHour: { used_percentage: fiveUsed, resets_at: fiveReset / 1000 },
  sevenDay: { used_percentage: weekUsed, resets_at: (NOW + 3 * DAY) / 1000 },
  ...extra,
});

export function cell(over = {}) {
  return { id: 'c:5h', kind: '5h', left: 50, resetsAt: NOW + HOUR, pending: false, ...over };
}

export function group(over = {}) {
  return { id: 'c:main', tool: 'Claude Code', toolKey: 'c', name: '', short: 'Claude Code', cells: [cell()], warn: [],
    wake: null, acct: null, age: 0, old: false, signedOut: false, ...over };
}
