// The quota state: a small summary of one payload for the scene (shown cards, the
// window with the least left, whether a sign-in is needed, sample data or not).

import { QUOTA_KINDS, QUOTA_STATES, userVisibility } from './sources.js';
import { includesAnyCase, pctLeft } from './text.js';

const WINDOW_KINDS = ['s', 'd', 'w', 'mo'];
const ORDER = ['manus', 'antigravity', 'codex', 'claude', 'grok'];

const ERROR_STATES = [
  [['not installed'], 'not_detected'],
  [['not running'], 'not_running'],
  [['not signed in', 'authentication required', 'not logged in', 'login required', 'key not accepted', 'needs scope'],
    'auth_needed'],
  [['managed by', 'no personal'], 'managed_by_org'],
  [['format changed', 'unexpected answer', 'no limits'], 'format_changed'],
];

export function stateFromError(text) {
  const hit = ERROR_STATES.find(([phrases]) => phrases.some((p) => includesAnyCase(text, p)));
  return hit ? hit[1] : 'error';
}

// Minutes to the scene's window kinds.
function kindOfMins(mins) {
  if (mins <= 720) return 's';
  if (mins <= 2880) return 'd';
  if (mins <= 14400) return 'w';
  return 'mo';
}

function keptReading(reading, hidden) {
  if (!reading || typeof reading !== 'object') return null;
  const list = (v) => (Array.isArray(v) ? v : []);
  const out = {
    plan: reading.plan ?? null,
    windows: list(reading.windows).filter((w) => w && WINDOW_KINDS.includes(w.kind) && typeof w.leftPct === 'number' &&
      w.leftPct >= 0 && w.leftPct <= 100 && !hidden.includes(w.groupId)),
    balances: list(reading.balances).filter((b) => b && (b.unit === 'credits' || b.unit === 'resets' ||
      (b.unit === 'money' && typeof b.currency === 'string'))),
    spend: list(reading.spend).filter((s) => s && typeof s.currency === 'string')
      .map((s) => ({ ...s, period: WINDOW_KINDS.includes(s.period) ? s.period : null })),
    renewsAt: reading.renewsAt ?? null,
    detail: list(reading.detail),
  };
  const used = list(reading.used).filter((u) => u && ['ai_credits', 'premium_requests', 'credits'].includes(u.unit));
  if (used.length) out.used = used;
  return out;
}

function cardsFromProviders(payload, settings, hidden) {
  const entries = payload.providers.filter((p) => p && typeof p.id === 'string');
  const rank = (p) => { const i = ORDER.indexOf(p.name); return i < 0 ? ORDER.length : i; };
  const sorted = entries.map((p, i) => [p, i]).sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1]).map(([p]) => p);
  return sorted.map((p) => ({
    id: p.id,
    kind: QUOTA_KINDS.includes(p.kind) ? p.kind : null,
    state: QUOTA_STATES.includes(p.state) ? p.state : 'error',
    visibility: userVisibility(settings, p.name ?? p.id) ??
      (['auto', 'show', 'hide'].includes(p.visibility) ? p.visibility : 'auto'),
    reading: keptReading(p.reading, hidden),
    ageS: typeof p.ageS === 'number' ? p.ageS : null,
    error: typeof p.error === 'string' ? p.error : null,
  }));
}

// Older payloads without a provider list: the windows of the group model.
function cardsFromFields(payload, settings, groups, now) {
  const keys = [['manus', 'm', 'user_key'], ['antigravity', 'a', 'local_process'], ['codex', 'x', 'local_cli'],
    ['claude', 'c', 'local_cli'], ['grok', 'g', 'local_cli']];
  return keys.map(([name, key, kind]) => {
    const raw = payload[name];
    const error = payload[name + 'Error'];
    const windows = [];
    for (const g of groups.filter((x) => x.toolKey === key && !x.acct)) {
      for (const c of g.cells) {
        if (c.pending || (c.resetsAt != null && c.resetsAt <= now)) continue;
        const mins = c.kind === '5h' ? 300 : c.kind === 'w' ? 10080 : c.kind === 'd' ? 1440 : c.kind === 'mo' ? 43200 : Number(c.kind);
        if (!Number.isFinite(mins)) continue;
        windows.push({ id: c.id, kind: kindOfMins(mins), leftPct: pctLeft(c.left), resetsAt: c.resetsAt,
          group: g.name || null, mins, groupId: g.id });
      }
    }
    const hasData = raw != null;
    return {
      id: key, kind,
      state: error ? stateFromError(error) : hasData ? 'ok' : 'not_detected',
      visibility: userVisibility(settings, name) ?? 'auto',
      reading: hasData ? { plan: null, windows, balances: [], spend: [], renewsAt: null, detail: [] } : null,
      ageS: typeof payload[name + 'Age'] === 'number' ? payload[name + 'Age'] : null,
      error: typeof error === 'string' ? error : null,
    };
  });
}

const SHOWN_STATES = ['auth_needed', 'not_running', 'format_changed', 'managed_by_org'];

export function cardShown(card) {
  if (card.visibility === 'hide') return false;
  if (card.visibility === 'show') return true;
  if (card.state === 'not_detected' || card.state === 'detected_not_configured') return false;
  return card.reading != null || SHOWN_STATES.includes(card.state);
}

export function quotaState(payload, settings, groups, now) {
  if (!payload) return { at: null, cards: [], leastLeft: null, anyAuthNeeded: false, demo: false };
  const hidden = Array.isArray(settings.hidden) ? settings.hidden : [];
  const all = Array.isArray(payload.providers) && payload.providers.length
    ? cardsFromProviders(payload, settings, hidden) : cardsFromFields(payload, settings, groups, now);
  const cards = all.filter(cardShown);
  let leastLeft = null;
  for (const card of cards) {
    if (!card.reading || (card.ageS != null && card.ageS > 45 * 60)) continue;
    for (const w of card.reading.windows) {
      if (!leastLeft || w.leftPct < leastLeft.pct) leastLeft = { id: w.id, pct: w.leftPct };
    }
  }
  return { at: payload.at ?? null, cards, leastLeft, anyAuthNeeded: cards.some((c) => c.state === 'auth_needed'),
    demo: payload.demo === true };
}
