// Markup of the panel's views: the drag bar and footers every view has, the main
// view's list (banners, cards, also-line) and the history view with its charts.

import { esc } from './text.js';
import { clockTime, kindLong, joinList } from './format.js';
import { chooseCards, orderCards } from './cards.js';
import { cardMarkup } from './card_views.js';
import { useNow } from './forecast.js';
import { chart } from './history.js';
import { usesUsed } from './alerts.js';
import { SOURCES, providerCard, sourceLabel, isHidden } from './sources.js';

const GRIP = '⠿⠿';

export function dragBar(ctx) {
  const { t, settings, pinned } = ctx;
  const onTop = settings.onTop !== false;
  const button = (act, title, text, cls = '') =>
    `<button class="icon ${cls}" data-act="${act}" title="${esc(title)}" aria-label="${esc(title)}">${text}</button>`;
  return `<div class="bar" data-drag-region><span class="grip" data-drag-region>${GRIP}</span>` +
    `<span class="hint" data-drag-region>${esc(t(pinned ? 'pinnedInfo' : 'dragHere'))}</span>` +
    button('on-top', t(onTop ? 'onTopOn' : 'onTopOff'), '⤒', onTop ? 'on' : '') +
    (settings.strip ? button('layout', t(settings.stripVertical ? 'stripRow' : 'stripVertical'), settings.stripVertical ? '☰' : '⋯') : '') +
    button('theme', t('themeFlip'), '◐') +
    (pinned ? button('unpin', t('backToBar'), '↥') : '') +
    button('close', t('closeWin'), '✕') + '</div>';
}

export function footer(ctx) {
  const { t, view, payload, locale, refreshing } = ctx;
  const btn = (act, key, extra = '') => `<button data-act="${act}"${extra}>${esc(t(key))}</button>`;
  if (view === 'main') {
    const updated = payload ? `<span class="updated">${esc(t('updated', { clock: clockTime(payload.at, locale) }))}</span>` : '<span></span>';
    return `<div class="foot">${updated}<span class="buttons">${btn('history', 'btnHistory')}` +
      btn('refresh', 'btnRefresh', refreshing ? ' disabled aria-busy="true"' : '') + btn('settings', 'btnSettings') + '</span></div>';
  }
  if (view === 'settings') {
    const ask = ctx.quitAsked ? `<p class="quit-ask">${esc(t('quitAsk'))}</p>` : '';
    return `<div class="foot">${ask}<span class="buttons">${btn('back', 'btnBack')}` +
      btn('quit', ctx.quitAsked ? 'quitYes' : 'btnQuit') + '</span></div>';
  }
  if (view === 'welcome') return `<div class="foot"><span></span><span class="buttons">${btn('start', 'btnStart')}</span></div>`;
  return `<div class="foot"><span></span><span class="buttons">${btn('back', 'btnBack')}</span></div>`;
}

export function updateLine(ctx) {
  const { t, update } = ctx;
  if (!update || !update.text) return '';
  const now = update.ready ? `<button data-act="update-now"${update.installing ? ' disabled' : ''}>${esc(t('updateNow'))}</button>` : '';
  return `<div class="update-line"><span>${esc(update.text)}</span>${now}</div>`;
}

// Key sources found on this computer that still wait for a key.
function alsoSources(ctx) {
  return SOURCES.filter((s) => s.action === 'key' && !isHidden(ctx.settings, s.name))
    .filter((s) => { const c = providerCard(ctx.payload, s.id); return c && c.detected && c.state === 'detected_not_configured'; });
}

// The main view's list: one markup per child.
export function mainItems(ctx) {
  const { t, payload, settings } = ctx;
  if (!payload) return [`<p class="note waiting">${esc(t('checking'))}</p>`];
  const items = [];
  if (payload.demo) items.push(`<p class="banner">${esc(t('demoBanner'))}</p>`);
  const best = useNow(ctx.visible, payload);
  if (best) items.push(`<p class="use-now">${esc(t('useNow', best))}</p>`);
  const cards = orderCards(chooseCards({ payload, settings, groups: ctx.groups, points: ctx.points }), settings.cardOrder);
  if (!payload.demo && !cards.length) {
    const someOff = SOURCES.some((s) => isHidden(settings, s.name) && providerCard(payload, s.id)?.detected) ||
      (Array.isArray(settings.acctOff) && settings.acctOff.length > 0);
    items.push(someOff ? `<div class="empty"><p>${esc(t('allSourcesOff'))}</p><button class="chip" data-act="set-up">${
      esc(t('btnSettings'))}</button></div>` : `<p class="empty">${esc(t('noToolsFound'))}</p>`);
  }
  const shown = { ...ctx, hasCodexAccounts: cards.some((c) => c.source === 'x' && c.account) };
  for (const card of cards) items.push(cardMarkup(shown, card));
  const alsoList = alsoSources(ctx);
  const also = alsoList.map((s) => sourceLabel(ctx.t, s));
  if (also.length) {
    items.push(`<p class="also">${esc(t('srcAlso', { names: joinList(also, ctx.locale) }))} <button class="link" ` +
      `data-act="set-up" data-source="${esc(alsoList.map((s) => s.id).join(','))}">${esc(t('srcAlsoSetup'))}</button></p>`);
  }
  return items;
}

export function historyItems(ctx) {
  const { t, groups, now, points, settings } = ctx;
  const chosen = groups.find((g) => g.id === ctx.historyGroup) ?? groups[0];
  const items = [`<h1>${esc(t('historyTitle'))}</h1>`];
  if (!chosen) return [...items, `<p class="note">${esc(t('historyEmpty'))}</p>`];
  items.push('<div class="chips">' + groups.map((g) => `<button class="chip${g === chosen ? ' on' : ''}" ` +
    `data-act="history-group" data-group="${esc(g.id)}">${esc(g.short)}</button>`).join('') + '</div>');
  items.push('<div class="chips">' + [7, 30, 90].map((n) => `<button class="chip${n === ctx.historyDays ? ' on' : ''}" ` +
    `data-act="history-days" data-days="${n}">${esc(t('historyDays', { n }))}</button>`).join('') + '</div>');
  const used = usesUsed(settings, chosen.toolKey);
  const shown = (left) => (used ? 100 - left : left);
  for (const c of chosen.cells) {
    const path = chart(points, c.id, ctx.historyDays, now, shown);
    const body = path == null ? `<p class="note">${esc(t('historyEmpty'))}</p>`
      : '<svg class="chart" viewBox="0 0 300 100">' +
        [[8, 100], [50, 50], [92, 0]].map(([y, label]) => `<line x1="0" x2="300" y1="${y}" y2="${y}"/><text x="2" y="${y - 1}">${label}</text>`).join('') +
        `<polyline points="${path}"/></svg>`;
    items.push(`<section class="chart-block"><h2>${esc(kindLong(t, c.kind))}</h2>${body}</section>`);
  }
  items.push(`<p class="note">${esc(t(used ? 'historyAxisUsed' : 'historyAxisLeft'))}</p>`);
  return items;
}

// The settings, welcome and consent views are filled elsewhere; here their frame.
const TITLES = { settings: { titleKey: 'settingsTitle' }, welcome: { titleKey: 'welcomeTitle' }, consent: { titleKey: 'consentTitle' } };

export function frameItems(ctx) {
  return [`<h1>${esc(ctx.t(TITLES[ctx.view].titleKey))}</h1>`];
}
