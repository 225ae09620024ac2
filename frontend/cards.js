// Which cards the main view shows and in which order: one per tool or source, the
// account cards after their tool, missing-tool cards for tools used before.

import { SOURCES, OTHER_SOURCES, isHidden, providerCard, userVisibility } from './sources.js';
import { includesAnyCase } from './text.js';
import { furtherAccounts } from './accounts.js';
import { countText, isCurrency, moneyText } from './format.js';

// The settings' main-view rule for a source.
export function sourceOn(settings, payload, id) {
  const card = providerCard(payload, id);
  if (!card) return true;
  const visibility = userVisibility(settings, id) ?? card.visibility;
  if (visibility === 'hide') return false;
  if (['not_detected', 'detected_not_configured', 'managed_by_org'].includes(card.state)) {
    return visibility === 'show' || card.reading != null;
  }
  return true;
}

const MISSING = { a: { key: 'panelAgMissing' }, x: { key: 'panelCxMissing' }, c: { key: 'panelClMissing' },
  g: { key: 'panelGkMissing' } };

function usedBefore(ctx, key) {
  const { settings, points, payload } = ctx;
  const name = SOURCES.find((s) => s.id === key).name;
  if (userVisibility(settings, name) === 'show' || providerCard(payload, key)?.visibility === 'show') return true;
  const mentions = (id) => typeof id === 'string' && id.startsWith(key + ':');
  const lists = [settings.bar, settings.stripBar].filter(Array.isArray);
  if (lists.some((l) => l.some(mentions))) return true;
  if (Array.isArray(settings.cardOrder) && settings.cardOrder.includes(key)) return true;
  return points.some((p) => mentions(p.id));
}

// ctx: {payload, settings, groups, points}. Cards: {key, source, missing, account}.
export function chooseCards(ctx) {
  const { payload, settings, groups } = ctx;
  const groupsOf = (key) => groups.filter((g) => g.toolKey === key && !g.acct);
  const on = (key) => sourceOn(settings, payload, key);
  const off = (tool) => Array.isArray(settings.acctOff) && settings.acctOff.includes(tool);
  const notInstalled = (key) => includesAnyCase(payload[SOURCES.find((s) => s.id === key).name + 'Error'],
    'not installed');
  const has = (key) => groupsOf(key).length > 0;
  const reading = (name) => payload[name] != null;
  const shown = {
    m: on('m') && (reading('manus') || !!payload.manusError),
    a: on('a') && (has('a') || !reading('antigravity')) && !(!has('a') && notInstalled('a')),
    x: !off('codex') && on('x') && (has('x') || !reading('codex')) && !(!has('x') && notInstalled('x')),
    c: !off('claude') && on('c') && !(!has('c') && notInstalled('c')),
    g: on('g') && !isHidden(settings, 'grok') && (reading('grok') || (!!payload.grokError && !notInstalled('g'))),
  };
  const out = [];
  const add = (key) => {
    if (shown[key]) out.push({ key, source: key });
    else if (MISSING[key] && !payload.demo && !has(key) && providerCard(payload, key)?.state === 'not_detected' &&
      usedBefore(ctx, key)) out.push({ key, source: key, missing: MISSING[key].key });
  };
  const accounts = (tool, prefix) => {
    for (const a of furtherAccounts(payload, tool)) out.push({ key: prefix + '@' + a.id, source: prefix, account: a });
  };
  add('m');
  add('a');
  add('x');
  if (shown.x) accounts('codex', 'x');
  add('c');
  if (on('c')) accounts('claude', 'c');
  add('g');
  for (const s of OTHER_SOURCES) if (on(s.id) && !isHidden(settings, s.name)) out.push({ key: s.id, source: s.id });
  return out;
}

// Keys found in `cardOrder` first, in that order; the others after, in their order.
export function orderCards(cards, cardOrder) {
  const order = Array.isArray(cardOrder) ? cardOrder : [];
  const rank = (c) => { const i = order.indexOf(c.key); return i < 0 ? order.length : i; };
  return cards.map((c, i) => [c, i]).sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1]).map(([c]) => c);
}

// The order saved after a move: the shown keys first, then the stored ones not shown.
export function savedOrder(shownKeys, stored) {
  const rest = (Array.isArray(stored) ? stored : []).filter((k) => !shownKeys.includes(k));
  return [...shownKeys, ...rest];
}

const USED = { ai_credits: { key: 'srcCpAiCredits' }, premium_requests: { key: 'srcCpPremium' },
  credits: { key: 'srcExtraCredits' } };

// The text lines of a source's reading: balances, spend and used amounts.
export function readingLines(t, reading, locale) {
  if (!reading || typeof reading !== 'object') return [];
  const list = (v) => (Array.isArray(v) ? v : []);
  const hasWindows = list(reading.windows).length > 0;
  const out = [];
  for (const b of list(reading.balances)) {
    if (!b || typeof b.amount !== 'number' || typeof b.id !== 'string') continue;
    if (b.unit === 'credits') {
      const n = countText(b.amount, locale);
      if (b.id.endsWith(':bonus')) out.push(t('srcBonusLeft', { n }));
      else if (b.id.endsWith(':topup')) out.push(t('srcTopUpLeft', { n }));
      else out.push(t('srcCreditsLeft', { n }));
    } else if (b.unit === 'money' && isCurrency(b.currency)) {
      const amount = moneyText(b.amount, b.currency, locale);
      out.push(b.id.endsWith(':key-left') ? t('srcKeyLeft', { amount }) : t('srcBalance', { amount }));
    }
  }
  for (const s of list(reading.spend)) {
    if (!s || typeof s.amount !== 'number' || !isCurrency(s.currency)) continue;
    const amount = moneyText(s.amount, s.currency, locale);
    if (s.period === 'mo') out.push(t('srcSpendMonth', { amount }));
    else if (!hasWindows) out.push(t('srcUsedAll', { amount }));
  }
  for (const u of list(reading.used)) {
    if (u && typeof u.amount === 'number' && USED[u.unit]) out.push(t(USED[u.unit].key, { n: countText(u.amount, locale) }));
  }
  return out;
}

// Manus credits left: the total less the refresh credits when those fit in it.
export function manusCredits(raw) {
  if (!raw || typeof raw.total_credits !== 'number') return null;
  const r = raw.refresh_credits;
  return typeof r === 'number' && r <= raw.total_credits ? raw.total_credits - r : raw.total_credits;
}
