// Markup of the auto-start, account and phone blocks of the settings view and of
// the consent view. Controls carry data-act or data-change; main.js acts.
import { esc } from './text.js';
import { p, chip, toggle, block } from './settings_views.js';
import { clockTime } from './format.js';
import { qrSvg } from './qr.js';
import { pairingLink, pairingStage, pairingFailureKey } from './phone.js';
import { readAutoStart, startsPerDay, targetName, reasonText, accountNumber, readInterval } from './autostart.js';

const dayMonth = (ms, locale) => new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' })
  .format(new Date(ms));
const sameDay = (a, b) => new Date(a).toDateString() === new Date(b).toDateString();

// ---- Auto-Starter ----

function offered(state, target) {
  const offers = state?.offers ?? {};
  const [base, account] = target.split('@');
  if (account) return offers.accounts?.[account] === true;
  if (base.startsWith('antigravity')) return offers.antigravity === true;
  return offers[base] === true;
}

// Targets in their listed order: Claude Code, its accounts, Codex, its accounts, then Antigravity.
export function listedTargets(auto, state) {
  const accountIds = Object.keys(state?.offers?.accounts ?? {});
  const accountsOf = (tool, prefix) => [...new Set([...accountIds.filter((id) => id.startsWith(prefix)).map((id) => `${tool}@${id}`),
    ...auto.targets.filter((t) => t.startsWith(tool + '@'))])];
  return ['claudeCode', ...accountsOf('claudeCode', 'claude'), 'codex', ...accountsOf('codex', 'codex'),
    'antigravityGemini', 'antigravityClaude'].filter((t) => offered(state, t) || auto.targets.includes(t));
}

export const nothingOffered = (state) => !['claudeCode', 'codex', 'antigravityGemini'].some((t) => offered(state, t)) &&
  !Object.values(state?.offers?.accounts ?? {}).includes(true);

// Targets a first switch-on picks: the offered Claude Code and Codex, else the offered Antigravity ones.
export function firstTargets(state) {
  const main = ['claudeCode', 'codex'].filter((t) => offered(state, t));
  return main.length ? main : ['antigravityGemini', 'antigravityClaude'].filter((t) => offered(state, t));
}

function lastStart(ctx, last, nameOf) {
  const { t } = ctx;
  if (!last || !Array.isArray(last.results) || !last.results.length) return '';
  const time = dayMonth(last.at, ctx.locale);
  const named = last.results.map((r) => ({ ...r, name: nameOf(r.target) }));
  const failed = named.filter((r) => r.outcome !== 'ok');
  let out;
  if (!failed.length) {
    const reasons = named.map((r) => [r.name, reasonText(t, r, r.name)]).filter(([, why]) => why).map(([n, why]) => `${n}: ${why}`);
    out = t('asLastOk', { time, targets: named.map((r) => r.name).join(' + ') }) + (reasons.length ? ` (${reasons.join('; ')})` : '');
    return p(out);
  }
  const reason = reasonText(t, failed[0], failed[0].name);
  const ok = named.filter((r) => r.outcome === 'ok');
  out = ok.length ? t('asPartial', { okModels: ok.map((r) => r.name).join(', '), failedModels: failed.map((r) => r.name).join(', '), reason })
    : t('asFailed', { models: failed.map((r) => r.name).join(', '), reason });
  if (last.retry) out += ' ' + t('asRetry', { minutes: 30, times: 3 });
  else if (typeof ctx.autoState?.next === 'number') out += ' ' + t('asGiveUp', { time: clockTime(ctx.autoState.next, ctx.locale) });
  return p(out, 'warn');
}

export function autostartBlock(ctx) {
  const { t } = ctx;
  const auto = readAutoStart(ctx.settings.autoStart);
  const state = ctx.autoState;
  const nameOf = (target) => targetName(target, (id) => ctx.accountLabelOf?.(id) ?? id);
  const none = nothingOffered(state);
  let body = p(t('asTitle')) + toggle(t('asEnable'), 'as-on', auto.on, {}, !auto.on && none);
  if (!auto.on) return block('autostart', t('sbAutoStart'), body + (none ? p(t('asToolsHint')) : ''));
  body += `<label class="field">${esc(t('asTime'))} <input type="text" data-change="as-time" value="${esc(auto.time)}" ` +
    'inputmode="numeric" size="5"></label>' + p(t('asTimeDesc'));
  for (const target of listedTargets(auto, state)) {
    body += toggle(nameOf(target), 'as-target', auto.targets.includes(target), { target },
      !offered(state, target) && !auto.targets.includes(target));
  }
  if (auto.targets.some((x) => x.startsWith('claudeCode'))) body += p(t('asClaudeCodeDesc'));
  if (auto.targets.some((x) => x.startsWith('codex'))) body += p(t('asCodexDesc'));
  if (auto.targets.some((x) => x.startsWith('antigravity'))) {
    const autoMode = auto.agyMode === 'auto' && auto.agyConsent;
    body += '<div class="chips">' + chip(t('asAgyRemind'), 'as-agy-remind', {}, !autoMode) +
      chip(t('asAgyAuto'), 'as-agy-auto', {}, autoMode) + '</div>';
    if (autoMode) body += p(t('asAgyDesc'));
    else if (ctx.agyConsentOpen) {
      body += `<div class="consent"><p><b>${esc(t('asConsentTitle'))}</b></p>${p(t('asAgyDesc'))}${p(t('asAgyTerms'))}` +
        `<div class="chips">${chip(t('asConsentAccept'), 'as-consent')}${chip(t('asConsentTerms'), 'link', { what: 'antigravity-terms' })}</div></div>`;
    } else body += p(t('asRemindNote'));
  }
  if (!offered(state, 'antigravityGemini') && !auto.targets.some((x) => x.startsWith('antigravity'))) body += p(t('asAgyMissing'));
  body += toggle(t('asRepeat'), 'as-repeat', auto.repeat);
  if (auto.repeat) {
    const typed = ctx.intervalTyped ?? auto.interval;
    body += `<label class="field">${esc(t('asInterval'))} <input type="text" data-change="as-interval" value="${esc(typed)}" size="5"></label>`;
    if (readInterval(typed) === null) body += p(t('asInvalid', { interval: auto.interval }), 'warn');
    body += p(t('asRecommended', { interval: '5:01' })) + p(t('asRepeatDesc', { time: auto.time, interval: auto.interval })) +
      p(t('asPerDay', { count: startsPerDay(state, auto.interval) }));
  }
  if (state && typeof state.next === 'number') {
    const now = typeof state.now === 'number' ? state.now : ctx.now;
    const time = clockTime(Math.max(state.next, now), ctx.locale);
    body += p(t('asNext', { when: t(sameDay(state.next, now) ? 'asToday' : 'asTomorrow', { time }) }));
  }
  body += lastStart(ctx, state?.last, nameOf);
  return block('autostart', t('sbAutoStart'), body);
}

// ---- Accounts ----

export function accountsBlock(ctx) {
  const { t, settings } = ctx;
  const st = ctx.accountsState;
  if (!st || typeof st !== 'object') return '';
  const list = Array.isArray(st.list) ? st.list : [];
  const tools = [['claude', 'Claude Code'], ['codex', settings.codexName === 'codex' ? 'Codex' : 'ChatGPT']];
  const shown = tools.filter(([tool]) => st.installed?.[tool] === true || list.some((a) => a.tool === tool));
  if (!shown.length) return '';
  const off = Array.isArray(settings.acctOff) ? settings.acctOff : [];
  let body = p(t('acctHelp'));
  for (const [tool, name] of shown) {
    body += `<h3>${esc(name)}</h3>`;
    const further = list.filter((a) => a.tool === tool);
    if (!off.includes(tool)) body += accountRow(ctx, { id: tool, tool, email: st.defaults?.[tool] ?? null, number: 1, main: true }, name);
    for (const a of further) body += accountRow(ctx, { ...a, number: accountNumber(a.id) }, name);
    const max = Number.isInteger(st.max) ? st.max : 8;
    body += !off.includes(tool) && further.length >= max ? p(t('acctMax', { n: max }))
      : `<div class="chips">${chip(t('acctAdd'), 'acct-add', { tool })}</div>`;
    if (ctx.acctMessages?.[tool]) body += p(t(ctx.acctMessages[tool], { name }), 'message');
  }
  return block('accounts', t('acctTitle'), body);
}

function accountRow(ctx, a, toolName) {
  const { t, settings } = ctx;
  const status = a.main ? ctx.defaultSignIn?.[a.tool] ?? 'waiting'
    : a.signedIn === false ? 'out' : a.signedIn === true || a.email ? 'in' : 'waiting';
  const statusKey = { in: 'acctSignedIn', out: 'acctSignedOut', waiting: 'acctWaiting' }[status];
  const key = a.main ? a.tool : a.id;
  const nick = settings.accountNicks?.[key] ?? '';
  const asking = ctx.acctAsk === key;
  const details = [a.email, a.plan].filter(Boolean).join(' · ');
  let out = `<div class="acct-row" data-account="${esc(key)}"><p><b>${esc(t('acctNumber', { n: a.number }))}</b> — ${esc(t(statusKey))}</p>` +
    (details ? p(details) : '') +
    `<input type="text" maxlength="40" data-change="acct-nick" data-account="${esc(key)}" placeholder="${esc(t('acctNick'))}" value="${esc(nick)}">` +
    '<div class="chips">' + (status === 'out' || (!a.main && status === 'waiting') ? chip(t('acctSignIn'), 'acct-login', { account: key, tool: a.tool }) : '') +
    chip(t('acctRemove'), 'acct-remove-ask', { account: key }) + '</div>';
  if (asking) {
    out += p(t(a.main ? 'acctRemoveDefaultAsk' : 'acctRemoveAsk', { name: toolName })) + '<div class="chips">' +
      chip(t('acctRemoveYes'), 'acct-remove', { account: key, tool: a.tool, main: a.main ? '1' : '' }) + chip(t('acctKeep'), 'acct-keep') + '</div>';
  }
  if (ctx.acctMessages?.[key]) out += p(t(ctx.acctMessages[key], { name: toolName }), 'message');
  return out + '</div>';
}

// ---- Phone ----

function pairingPanel(ctx, pairing) {
  const { t } = ctx;
  const stage = pairingStage(pairing);
  if (stage === 'starting') return p(t('phMaking')) + `<div class="chips">${chip(t('phCancel'), 'ph-cancel')}</div>`;
  if (stage === 'waiting') {
    const code = String(pairing.code ?? '');
    const qr = qrSvg(pairingLink(code), { points: 152, id: 'qr-pair', label: t('phQrLabel') }) ?? p(t('qrTooLong'), 'warn');
    const until = typeof pairing.expiresAt === 'number' ? p(t('phValid', { clock: clockTime(pairing.expiresAt, ctx.locale) })) : '';
    return `<ol class="steps"><li>${esc(t('phStep1'))}</li><li>${esc(t('phStep2'))}</li></ol><figure class="qr" data-qr="qr-pair">${qr}</figure>` +
      `<p class="pair-code" aria-label="${esc(t('phCodeLabel'))}">${esc(code)}</p>${until}${p(t('phWaiting'))}` +
      `<div class="chips">${chip(t('phCancel'), 'ph-cancel')}</div>`;
  }
  if (stage === 'confirm') {
    const words = Array.isArray(pairing.words) ? pairing.words.map(String).join(' · ') : '';
    return p(t('phCompare')) + `<p class="pair-words">${esc(words)}</p><div class="chips">` +
      chip(t('phMatch'), 'ph-confirm', { matches: '1' }) + chip(t('phNoMatch'), 'ph-confirm', { matches: '' }) + '</div>';
  }
  return p(t(pairingFailureKey(pairing.error)), 'warn') + '<div class="chips">' + chip(t('phAgain'), 'ph-pair') +
    chip(t('phClose'), 'ph-cancel') + '</div>';
}

export function phoneBlock(ctx) {
  const { t } = ctx;
  const st = ctx.phoneState;
  let body = p(t('phHelp'));
  if (st && typeof st === 'object') {
    if (st.available !== true) body += p(t('phNotAvailable'));
    else {
      if (st.removedByPhone) body += p(t('phRemovedByPhone'), 'warn');
      const phones = Array.isArray(st.phones) ? st.phones : [];
      for (const ph of phones) body += phoneRow(ctx, ph);
      if (pairingStage(st.pairing)) body += `<div class="pairing">${pairingPanel(ctx, st.pairing)}</div>`;
      else if (Number.isInteger(st.max) && phones.length >= st.max) body += p(t('phMax', { n: st.max }));
      else body += `<div class="chips">${chip(t(phones.length ? 'phPairAnother' : 'phPair'), 'ph-pair')}</div>`;
      if (ctx.phoneMessage) body += p(t(ctx.phoneMessage), 'message');
    }
  }
  body += p(t('phWhatSent'));
  return block('phone', t('phTitle'), body);
}

function phoneRow(ctx, ph) {
  const { t } = ctx;
  const date = typeof ph.pairedAt === 'number'
    ? new Intl.DateTimeFormat(ctx.locale, { day: 'numeric', month: 'short', year: 'numeric' }).format(new Date(ph.pairedAt)) : '';
  let status;
  if (ph.problem === 'keys') status = t('phKeysGone');
  else if (ph.problem && typeof ph.nextTry === 'number') status = t('phRetry', { clock: clockTime(ph.nextTry, ctx.locale) });
  else if (typeof ph.lastSent === 'number') {
    const time = sameDay(ph.lastSent, ctx.now) ? clockTime(ph.lastSent, ctx.locale) : dayMonth(ph.lastSent, ctx.locale);
    status = t('phLastSent', { time });
  } else status = t('phNotYet');
  const id = String(ph.id ?? '');
  let out = `<div class="phone-row" data-phone="${esc(id)}"><p><b>${esc(t('phDevice', { device: ph.device ?? '' }))}</b></p>` +
    p(t('phPaired', { date })) + p(status) + `<div class="chips">${chip(t('phRemove'), 'ph-remove-ask', { phone: id })}</div>`;
  if (ctx.phoneAsk === id) {
    out += p(t('phRemoveAsk')) + '<div class="chips">' + chip(t('phRemoveYes'), 'ph-remove', { phone: id }) + chip(t('phCancel'), 'ph-keep') + '</div>';
  }
  return out + '</div>';
}

// ---- Consent view ----

export function consentItems(ctx) {
  const { t } = ctx;
  return [`<h1>${esc(t('startNowConsent'))}</h1>`, p(t('asAgyDesc')), p(t('asAgyTerms')),
    `<div class="chips">${chip(t('asConsentAccept'), 'consent-accept')}${chip(t('asConsentTerms'), 'link', { what: 'antigravity-terms' })}</div>`];
}

// ---- Start buttons ----

const START_ICONS = { busy: '⋯', ok: '✓', fail: '!', out: '!' };

// A group's start button with its short status; '' when the target is not offered.
export function startButtonMarkup(t, target, word, message, name) {
  if (!target || word === 'no') return '';
  const out = word === 'signedOut';
  const label = message?.full || t(out ? 'startNowOutFull' : 'startNow', { name });
  const status = message ? `<span class="start-status" data-status="${esc(target)}" title="${esc(message.full)}">${esc(message.short)}</span>` : '';
  return `<span class="start-wrap"><button class="start${message ? ' ' + message.kind : ''}" data-act="start-now" data-target="${esc(target)}" ` +
    `title="${esc(label)}" aria-label="${esc(label)}"${message?.kind === 'busy' ? ' disabled' : ''}>${START_ICONS[message?.kind] ?? '▶'}</button>${status}</span>`;
}

// The short word waits hidden at the start of the reason line; it shows there when
// the status beside the button does not fit its box.
export function reasonLineMarkup(target, message) {
  return message?.reason ? `<p class="start-why" data-why="${esc(target)}"><span class="why-short">${esc(message.short)}: </span>` +
    `${esc(message.reason)}</p>` : '';
}
