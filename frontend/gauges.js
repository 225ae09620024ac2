// The panel's gauge groups, built from the raw readings of one state payload:
// one group per limit, each with its window cells, warnings, start target and age.

import { pctLeft, toMs, includesAnyCase } from './text.js';
import { OTHER_SOURCES, isHidden, providerCard, sourceLabel } from './sources.js';
import { accountLabel, cut, furtherAccounts } from './accounts.js';
import { windowLength } from './pace.js';

function cell(id, kind, left, resetMs, now) {
  if (resetMs != null && resetMs <= now) return { id, kind, left, resetsAt: null, pending: true, passed: resetMs };
  return { id, kind, left, resetsAt: resetMs ?? null, pending: false };
}

function group(fields) {
  return { name: '', warn: [], wake: null, acct: null, age: null, ...fields };
}

function antigravityGroups(raw, now) {
  const entries = raw && raw.quotaSummary && Array.isArray(raw.quotaSummary.groups) ? raw.quotaSummary.groups : [];
  const out = [];
  for (const entry of entries) {
    const name = typeof entry.displayName === 'string' && entry.displayName ? entry.displayName : '—';
    const buckets = Array.isArray(entry.buckets) ? entry.buckets : [];
    const five = buckets.find((b) => b && b.window === '5h');
    const week = buckets.find((b) => b && b.window === 'weekly') ?? buckets.find((b) => b && b.window == null);
    const cells = [];
    for (const [bucket, kind, suffix] of [[five, '5h', ':5h'], [week, 'w', ':w']]) {
      if (!bucket) continue;
      const reset = toMs(bucket.resetTime);
      let fraction = typeof bucket.remainingFraction === 'number' && !Number.isNaN(bucket.remainingFraction)
        ? bucket.remainingFraction : null;
      // No fraction next to a reset time means the bucket is used up.
      if (fraction == null && reset != null) fraction = 0;
      const left = fraction == null ? null : pctLeft(fraction * 100);
      if (left == null) continue;
      cells.push(cell('a:' + (bucket.bucketId || name + suffix), kind, left, reset, now));
    }
    const lower = name.toLowerCase();
    const gemini = lower === 'gemini models';
    const claude = lower === 'claude and gpt models';
    const rest = name.replace(/^\s*gemini\s*/i, '').replace(/^\d+(\.\d+)?\s*/, '');
    out.push(group({
      id: 'a:' + name, tool: 'Antigravity', toolKey: 'a',
      name: gemini ? 'Gemini models' : claude ? 'Claude and GPT models' : name,
      short: 'AG ' + (gemini ? 'Gemini' : claude ? 'Claude/GPT' : rest || name),
      cells, wake: gemini ? 'antigravityGemini' : claude ? 'antigravityClaude' : null,
    }));
  }
  return out;
}

const CODEX_WARNINGS = [
  { test: (type) => type === 'rate_limit_reached', key: 'cxReached' },
  { test: (type) => type.endsWith('credits_depleted'), key: 'cxCredits' },
  { test: (type) => type.endsWith('usage_limit_reached'), key: 'cxWorkspace' },
];

function codexGroups(raw, t, toolName, acct, now) {
  if (!raw || typeof raw !== 'object') return [];
  const limits = raw.rateLimitsByLimitId && typeof raw.rateLimitsByLimitId === 'object'
    ? raw.rateLimitsByLimitId : raw.rateLimits ? { codex: raw.rateLimits } : {};
  const at = acct ? '@' + acct : '';
  const out = [];
  for (const [limitId, limit] of Object.entries(limits)) {
    if (!limit || typeof limit !== 'object') continue;
    const cells = [];
    for (const w of [limit.primary, limit.secondary]) {
      if (!w || typeof w.usedPercent !== 'number') continue;
      const mins = w.windowDurationMins;
      const kind = mins === 300 ? '5h' : mins === 10080 ? 'w' : mins == null ? '?' : String(mins);
      const reset = typeof w.resetsAt === 'number' ? w.resetsAt * 1000 : null;
      cells.push(cell('x:' + limitId + ':' + (mins ?? '?') + at, kind, pctLeft(100 - w.usedPercent), reset, now));
    }
    const warn = [];
    const type = typeof limit.rateLimitReachedType === 'string' ? limit.rateLimitReachedType : '';
    const hit = type && CODEX_WARNINGS.find((rule) => rule.test(type));
    if (hit) warn.push(t(hit.key, { tool: toolName }));
    if (limit.spendControlReached === true) warn.push(t('cxSpend', { tool: toolName }));
    const own = limitId !== 'codex';
    out.push(group({
      id: 'x:' + limitId + at, tool: toolName, toolKey: 'x', acct,
      name: typeof limit.limitName === 'string' ? limit.limitName : '',
      short: own ? toolName + ' ' + (limit.limitName || limitId) : toolName,
      cells, warn, wake: !own && cells.some((c) => c.kind === '5h') ? 'codex' + at : null,
    }));
  }
  return out;
}

function claudeGroups(raw, acct, now) {
  if (!raw || typeof raw !== 'object') return [];
  const at = acct ? '@' + acct : '';
  const wake = 'claudeCode' + at;
  const main = [];
  for (const [key, id, kind] of [['fiveHour', 'c:5h', '5h'], ['sevenDay', 'c:w', 'w']]) {
    const w = raw[key];
    if (!w || typeof w.used_percentage !== 'number') continue;
    main.push(cell(id + at, kind, pctLeft(100 - w.used_percentage), toMs(w.resets_at), now));
  }
  const out = [group({ id: 'c:main' + at, tool: 'Claude Code', toolKey: 'c', short: 'Claude Code', cells: main, wake, acct })];
  for (const m of Array.isArray(raw.models) ? raw.models : []) {
    if (!m || typeof m.name !== 'string' || !m.name) continue;
    const id = 'c:m:' + m.name + at;
    const cells = typeof m.used_percentage === 'number'
      ? [cell('c:m:' + m.name + ':w' + at, 'w', pctLeft(100 - m.used_percentage), toMs(m.resets_at), now)] : [];
    out.push(group({ id, tool: 'Claude Code', toolKey: 'c', name: m.name, short: 'Claude ' + m.name, cells, wake, acct }));
  }
  return out;
}

function manusGroups(raw, now) {
  if (!raw || typeof raw !== 'object') return [];
  const cells = [];
  const future = (v) => { const ms = toMs(v); return ms != null && ms > now ? ms : null; };
  if (raw.max_refresh_credits > 0 && typeof raw.refresh_credits === 'number') {
    cells.push(cell('m:refresh', raw.refresh_interval === 'weekly' ? 'w' : 'd',
      pctLeft((raw.refresh_credits / raw.max_refresh_credits) * 100), future(raw.next_refresh_time), now));
  }
  if (raw.pro_monthly_credits > 0 && typeof raw.periodic_credits === 'number') {
    cells.push(cell('m:month', 'mo', pctLeft((raw.periodic_credits / raw.pro_monthly_credits) * 100),
      future(raw.current_period_end), now));
  }
  return [group({ id: 'm:main', tool: 'Manus', toolKey: 'm', short: 'Manus', cells })];
}

const GROK_PERIODS = { weekly: 'w', monthly: 'mo', daily: 'd' };

function grokGroups(raw, now) {
  if (!raw || typeof raw.usedPercent !== 'number') return [];
  let kind = GROK_PERIODS[raw.period];
  if (!kind && typeof raw.periodEnd === 'number' && typeof raw.periodStart === 'number') {
    const mins = Math.round((raw.periodEnd - raw.periodStart) / 60);
    kind = mins === 300 ? '5h' : mins === 10080 ? 'w' : mins > 0 ? String(mins) : null;
  }
  kind = kind || 'w';
  const reset = typeof raw.periodEnd === 'number' ? raw.periodEnd * 1000 : null;
  return [group({ id: 'g:main', tool: 'Grok', toolKey: 'g', short: 'Grok',
    cells: [cell('g:' + kind, kind, pctLeft(100 - raw.usedPercent), reset, now)] })];
}

const SOURCE_KINDS = { d: 'd', w: 'w', mo: 'mo' };

function sourceGroups(payload, source, t, now) {
  const card = providerCard(payload, source.id);
  const windows = card && card.reading && Array.isArray(card.reading.windows) ? card.reading.windows : [];
  const label = sourceLabel(t, source);
  const byId = new Map();
  for (const w of windows) {
    if (!w || typeof w.id !== 'string' || typeof w.leftPct !== 'number' || w.leftPct < 0 || w.leftPct > 100) continue;
    let kind = SOURCE_KINDS[w.kind];
    if (w.kind === 's') kind = typeof w.mins === 'number' && w.mins > 0 && w.mins !== 300 ? String(w.mins) : '5h';
    if (!kind) continue;
    const gid = typeof w.groupId === 'string' && w.groupId ? w.groupId : source.id + ':main';
    if (!byId.has(gid)) {
      const name = typeof w.group === 'string' ? w.group : '';
      byId.set(gid, group({ id: gid, tool: label, toolKey: source.id, name, short: name ? label + ' ' + name : label,
        cells: [] }));
    }
    byId.get(gid).cells.push(cell(w.id, kind, Math.floor(w.leftPct), typeof w.resetsAt === 'number' ? w.resetsAt : null, now));
  }
  return [...byId.values()];
}

const OLD_AFTER = { c: 2700, g: 1800 };

function withAge(groups, age, signedOut) {
  for (const g of groups) {
    g.age = typeof age === 'number' ? age : null;
    g.old = g.age != null && g.age > (OLD_AFTER[g.toolKey] ?? 600);
    g.signedOut = signedOut;
  }
  return groups;
}

// Adds the account's labels when the tool has further accounts.
function labelled(groups, label, short) {
  for (const g of groups) {
    g.tool += ' · ' + label;
    g.short += ' · ' + short;
  }
  return groups;
}

function toolWithAccounts(ctx, tool, build, defaultAge, defaultError) {
  const { payload, settings, t } = ctx;
  const accounts = furtherAccounts(payload, tool);
  const out = [];
  const name = tool === 'claude' ? 'claude' : 'codex';
  if (!(Array.isArray(settings.acctOff) && settings.acctOff.includes(name))) {
    const groups = withAge(build(payload[tool], null), defaultAge, includesAnyCase(defaultError, 'not signed in'));
    if (accounts.length > 0) {
      const email = payload.accountDefault && payload.accountDefault[tool] ? payload.accountDefault[tool].email : null;
      const label = accountLabel(t, settings, tool, email, 1);
      labelled(groups, label, cut(label));
    }
    out.push(...groups);
  }
  for (const a of accounts) {
    const groups = withAge(build(a.data, a.id), tool === 'claude' ? (a.ageS ?? a.data?.ageSeconds ?? 0) : a.ageS,
      includesAnyCase(a.error, 'not signed in'));
    const label = accountLabel(t, settings, a.id, a.email, a.number);
    out.push(...labelled(groups, label, cut(label)));
  }
  return out;
}

// Every group of the payload, in the panel's order; groups without cells are left out.
export function buildGroups(payload, settings, t, now) {
  if (!payload || typeof payload !== 'object') return [];
  const ctx = { payload, settings, t };
  const out = [];
  const shown = (name) => !isHidden(settings, name);
  if (shown('antigravity')) out.push(...withAge(antigravityGroups(payload.antigravity, now), payload.antigravityAge, false));
  if (shown('codex')) {
    const toolName = settings.codexName === 'codex' ? 'Codex' : 'ChatGPT';
    out.push(...toolWithAccounts(ctx, 'codex', (raw, acct) => codexGroups(raw, t, toolName, acct, now),
      payload.codexAge, payload.codexError));
  }
  if (shown('claude')) {
    const error = payload.claudeError || providerCard(payload, 'c')?.error;
    out.push(...toolWithAccounts(ctx, 'claude', (raw, acct) => claudeGroups(raw, acct, now),
      payload.claude?.ageSeconds ?? 0, error));
  }
  if (shown('manus')) out.push(...withAge(manusGroups(payload.manus, now), null, false));
  if (shown('grok')) out.push(...withAge(grokGroups(payload.grok, now), payload.grok?.ageSeconds, false));
  for (const source of OTHER_SOURCES) {
    if (shown(source.name)) out.push(...withAge(sourceGroups(payload, source, t, now), null, false));
  }
  return out.filter((g) => g.cells.length > 0);
}

export function visibleGroups(groups, settings) {
  const hidden = Array.isArray(settings.hidden) ? settings.hidden : [];
  return groups.filter((g) => !hidden.includes(g.id));
}

export const liveCells = (g) => g.cells.filter((c) => !c.pending);

export function groupLeft(g) {
  const live = liveCells(g);
  return live.length ? Math.min(...live.map((c) => c.left)) : 100;
}

export function byLength(a, b) {
  return (windowLength(a.kind) ?? Infinity) - (windowLength(b.kind) ?? Infinity);
}
