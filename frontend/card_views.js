// Markup of the main view's cards: heading with plan and left/used switch, the
// gauge groups, and each source's own notes, error texts and set-up chips.

import { esc, includesAnyCase } from './text.js';
import { duration, countText, kindLong } from './format.js';
import { errorText } from './error_texts.js';
import { readingLines, manusCredits } from './cards.js';
import { groupMarkup } from './gauge_views.js';
import { providerCard, sourceById, sourceLabel } from './sources.js';
import { usesUsed } from './alerts.js';
import { accountLabel } from './accounts.js';

const p = (text, cls = 'note') => `<p class="${cls}">${esc(text)}</p>`;
const chip = (label, act, extra = '') => `<button class="chip" data-act="${act}"${extra}>${esc(label)}</button>`;

function setUpChip(ctx, source) {
  return chip(ctx.t('srcSetUp'), 'set-up', ` data-source="${esc(source)}"`);
}

function setUpRow(ctx, source) {
  const state = providerCard(ctx.payload, source)?.state;
  return ['auth_needed', 'not_running', 'not_detected'].includes(state) ? `<div class="chips">${setUpChip(ctx, source)}</div>` : '';
}

const age = (ctx, seconds) => duration(ctx.t, (seconds ?? 0) * 1000);

function signInBlock(ctx) {
  const { t } = ctx;
  const opened = ctx.claudeLoginOpened ? p(t('claudeSignInOpened')) : '';
  return p(t('claudeAppNote')) + `<div class="chips">${chip(t('claudeSignInBtn'), 'claude-login')}</div>${opened}`;
}

function switchMarkup(ctx, key) {
  const { t } = ctx;
  const used = usesUsed(ctx.settings, key);
  return `<span class="mode" role="group" aria-label="${esc(t('modeAria'))}">` +
    `<button data-act="mode" data-tool="${esc(key)}" data-used="0" class="${used ? '' : 'on'}">${esc(t('modeLeft'))}</button>` +
    `<button data-act="mode" data-tool="${esc(key)}" data-used="1" class="${used ? 'on' : ''}">${esc(t('modeUsed'))}</button></span>`;
}

function heading(ctx, card, title, plan, groups) {
  const { t } = ctx;
  const planText = plan ? `<span class="plan">${esc(t('plan', { plan }))}</span>` : '';
  const modes = groups.length ? switchMarkup(ctx, card.source) : '';
  const main = groups.find((g) => !g.name && g.wake);
  const start = main && ctx.startButton ? ctx.startButton(main) : '';
  return `<div class="card-head" data-card-head tabindex="0" title="${esc(t('cardMoveHint', { keys: 'Alt+↑ Alt+↓' }))}">` +
    `<h2>${esc(title)}</h2>${start}${planText}${modes}</div>`;
}

const groupsMarkup = (ctx, groups) => groups.map((g) => groupMarkup(g, ctx)).join('');

const BODIES = {
  m(ctx, groups) {
    const { payload, t, locale } = ctx;
    let out = groupsMarkup(ctx, groups);
    const n = manusCredits(payload.manus);
    if (n != null) out += p(t('manusCredits', { n: countText(n, locale) }));
    if (payload.manusError) out += p(errorText(t, 'm', payload.manusError), 'error');
    if (!groups.length) out += `<div class="chips">${setUpChip(ctx, 'm')}</div>`;
    return out;
  },
  a(ctx, groups) {
    const { payload, t } = ctx;
    if (groups.length) {
      return groupsMarkup(ctx, groups) +
        (payload.antigravityAge != null ? p(t('agClosed', { age: age(ctx, payload.antigravityAge) })) : '');
    }
    let out = p(errorText(t, 'a', payload.antigravityError), 'error');
    const state = providerCard(payload, 'a')?.state;
    if (state === 'not_running') {
      out += `<div class="chips">${chip(t('srcAgOpen'), 'open-app', ' data-source="antigravity"')}${setUpChip(ctx, 'a')}</div>`;
    } else out += setUpRow(ctx, 'a');
    return out;
  },
  x(ctx, groups, card) {
    const { payload, t } = ctx;
    let out;
    if (groups.length) {
      out = groupsMarkup(ctx, groups);
      if ((payload.codexAge ?? 0) >= 600) out += p(t('cxStale', { tool: card.title, age: age(ctx, payload.codexAge) }));
    } else out = p(errorText(t, 'x', payload.codexError), 'error') + setUpRow(ctx, 'x');
    const n = payload.codex?.rateLimitResetCredits?.availableCount;
    if (typeof n === 'number' && n > 0) out += p(t('resets', { n }));
    return out;
  },
  c(ctx, groups) {
    const { payload, t } = ctx;
    const error = payload.claudeError;
    if (groups.length) {
      let out = groupsMarkup(ctx, groups);
      const ageS = payload.claude?.ageSeconds ?? 0;
      if (includesAnyCase(error, 'not signed in')) out += p(t('agoSignedOut', { age: age(ctx, ageS) })) + signInBlock(ctx);
      else if (ageS > 1800) out += p(t('ago', { age: age(ctx, ageS) }));
      return out;
    }
    const out = p(errorText(t, 'c', error), 'error');
    if (includesAnyCase(error, 'not signed in')) return out + signInBlock(ctx) + `<div class="chips">${setUpChip(ctx, 'c')}</div>`;
    return out + setUpRow(ctx, 'c');
  },
  g(ctx, groups) {
    const { payload, t, now, locale } = ctx;
    const raw = payload.grok;
    if (groups.length) return groupsMarkup(ctx, groups);
    if (raw == null) return p(errorText(t, 'g', payload.grokError), 'error') + setUpRow(ctx, 'g');
    const free = String(raw.tier ?? '').toLowerCase() === 'free';
    let out = p(t(free ? 'grokFreeNoPct' : 'grokNoPct'));
    const end = typeof raw.periodEnd === 'number' ? raw.periodEnd * 1000 : null;
    if (end != null) {
      const kind = { weekly: 'w', monthly: 'mo', daily: 'd' }[raw.period] ?? 'w';
      out += p(end > now ? kindLong(t, kind) + ': ' + t('resetsIn', { time: duration(t, end - now),
        clock: new Intl.DateTimeFormat(locale, { month: 'short', day: 'numeric' }).format(new Date(end)) })
        : t('renewedWaiting'));
    }
    if ((raw.ageSeconds ?? 0) > 1800) {
      out += p(t('ago', { age: age(ctx, raw.ageSeconds) }));
      if (payload.grokError) out += p(errorText(t, 'g', payload.grokError), 'error');
    }
    return out;
  },
};

function sourceBody(ctx, groups, card) {
  const { payload, t, locale } = ctx;
  const entry = providerCard(payload, card.source);
  const source = sourceById(card.source);
  const reading = entry?.reading ?? null;
  let out = groupsMarkup(ctx, groups);
  out += readingLines(t, reading, locale).map((line) => p(line, 'line')).join('');
  if (reading) {
    if ((reading.detail ?? []).includes('credits_depleted')) out += p(t('srcEmpty'));
    const empty = !(reading.windows ?? []).length && !readingLines(t, reading, locale).length;
    if (empty) out += p(t('srcNoNumbers'));
    if ((entry.ageS ?? 0) > 1800) out += p(t('ago', { age: age(ctx, entry.ageS) }));
  }
  if (entry?.state === 'managed_by_org') out += p(t('srcOrgNote'));
  else if (entry?.error) {
    out += p(errorText(t, card.source, entry.error), 'error');
    if (includesAnyCase(entry.error, 'app sign-in expired')) {
      out += `<div class="chips">${chip(t('srcGhAppAgainBtn'), 'set-up', ` data-source="${esc(card.source)}"`)}</div>`;
    }
  } else if (!reading) {
    const waiting = ['not_detected', 'detected_not_configured'].includes(entry?.state);
    out += p(waiting ? (source.action === 'key' ? t('srcNeedsKey') : t('srcWaiting')) : t('checking'));
  }
  return out + setUpRow(ctx, card.source);
}

function plan(ctx, card) {
  const { payload } = ctx;
  if (card.source === 'x') return ctx.hasCodexAccounts ? null : payload.codex?.rateLimits?.planType ?? providerCard(payload, 'x')?.reading?.plan;
  if (card.source === 'g') return payload.grok?.tier ?? null;
  if (card.source === 'c') return providerCard(payload, 'c')?.reading?.plan ?? null;
  return providerCard(payload, card.source)?.reading?.plan ?? null;
}

function accountBody(ctx, groups, card) {
  const { t, settings } = ctx;
  const a = card.account;
  const label = accountLabel(t, settings, a.id, a.email, a.number);
  let out = `<p class="acct" title="${esc([a.email, a.plan].filter(Boolean).join(' · '))}">${esc(label)}${
    a.plan ? ' · ' + esc(a.plan) : ''}</p>`;
  if (groups.length) return out + groupsMarkup(ctx, groups);
  if (a.data != null) out += p(t('ago', { age: age(ctx, a.ageS) }));
  else out += a.error ? p(errorText(t, card.source, a.error), 'error') : p(t('acctWaiting'));
  return out;
}

export function cardTitle(ctx, card) {
  const source = sourceById(card.source);
  if (card.source === 'x') return ctx.settings.codexName === 'codex' ? 'Codex' : 'ChatGPT';
  return sourceLabel(ctx.t, source);
}

export function cardMarkup(ctx, card) {
  const title = cardTitle(ctx, card);
  const own = { ...card, title };
  const groups = ctx.visible.filter((g) => g.toolKey === card.source && (card.account ? g.acct === card.account.id : !g.acct));
  let body;
  if (card.missing) body = p(ctx.t(card.missing)) + `<div class="chips">${setUpChip(ctx, card.source)}</div>`;
  else if (card.account) body = accountBody(ctx, groups, own);
  else body = (BODIES[card.source] ?? sourceBody)(ctx, groups, own);
  const planText = card.missing || card.account ? null : plan(ctx, card);
  return `<section class="card" data-key="${esc(card.key)}">${heading(ctx, own, title, planText, groups)}${body}</section>`;
}

