// Markup of one gauge group: its name row, the cells with their bars, time marks
// and reset texts, warnings, forecast and the opened details with sparklines.

import { esc } from './text.js';
import { counts, markPosition, pace, paceColour, timeMark } from './pace.js';
import { clockOrDay, duration, kindLong, kindShort, resetText } from './format.js';
import { usesUsed } from './alerts.js';
import { groupForecast } from './forecast.js';
import { sparkline } from './history.js';

const DAY = 86400e3;

function cellMarkup(c, g, ctx) {
  const { t, now, settings, locale } = ctx;
  const label = esc(kindShort(t, c.kind));
  if (c.pending) {
    return `<div class="cell pending"><div class="cell-top"><span class="kind">${label}</span></div>` +
      `<div class="track"></div><div class="reset">${esc(t('renewedWaiting'))}</div></div>`;
  }
  const used = usesUsed(settings, g.toolKey);
  const shown = used ? 100 - c.left : c.left;
  const p = pace(c, now);
  const track = p >= 0.5 ? ` style="background:${paceColour(p, 0.3)}"` : '';
  const mark = timeMark(c, now);
  const tick = mark == null ? '' : `<span class="tick" style="left:${markPosition(used ? 100 - mark : mark)}%" title="${
    esc(t(used ? 'timeTickUsed' : 'timeTick'))}"></span>`;
  const reset = counts(c, now) ? `<div class="reset">${esc(resetText(t, c.resetsAt, now, settings.resetAs, locale))}</div>` : '';
  const pct = used ? t('usedPct', { pct: shown }) : t('leftPct', { pct: shown });
  return `<div class="cell" data-cell="${esc(c.id)}"><div class="cell-top"><span class="kind">${label}</span>` +
    `<span class="pct">${esc(pct)}</span></div><div class="track"${track}><span class="fill" style="width:${shown}%;` +
    `background:${paceColour(p)}"></span>${tick}</div>${reset}</div>`;
}

function details(g, ctx) {
  const { t, now, points, settings, locale } = ctx;
  const used = usesUsed(settings, g.toolKey);
  const shown = (left) => (used ? 100 - left : left);
  return g.cells.map((c) => {
    let line = esc(kindLong(t, c.kind));
    if (counts(c, now)) {
      line += ' · ' + esc(t('resetsIn', { time: duration(t, c.resetsAt - now), clock: clockOrDay(c.resetsAt, now, locale) }));
    }
    const sparks = [['history', DAY], ['history7', 7 * DAY]].map(([key, span]) => {
      const path = sparkline(points, c.id, now - span, now, shown);
      return path ? `<figure class="spark"><figcaption>${esc(t(key))}</figcaption><svg viewBox="0 0 100 26" ` +
        `preserveAspectRatio="none"><polyline points="${path}"/></svg></figure>` : '';
    }).join('');
    return `<div class="detail"><div>${line}</div>${sparks}</div>`;
  }).join('');
}

export function groupMarkup(g, ctx) {
  const { t, now, points, locale, opened } = ctx;
  const start = g.name && ctx.startButton ? ctx.startButton(g) : '';
  const head = (g.name ? `<div class="group-head"><b>${esc(g.name)}</b>${start}<button class="icon" data-act="hide-group" ` +
    `data-group="${esc(g.id)}" title="${esc(t('hide'))}">✕</button></div>` : '') + (ctx.reasonLine ? ctx.reasonLine(g) : '');
  const cells = g.cells.map((c) => cellMarkup(c, g, ctx)).join('');
  const warn = g.warn.map((w) => `<p class="warn">${esc(w)}</p>`).join('');
  const f = groupForecast(g, points, now);
  const fore = !f ? '' : f.runsOut != null
    ? `<p class="forecast">${esc(t('runsOut', { clock: clockOrDay(f.runsOut, now, locale) }))}</p>`
    : `<p class="forecast">${esc(t('lastsLine'))}</p>`;
  const open = opened.has(g.id);
  return `<div class="group${g.old ? ' old' : ''}${open ? ' open' : ''}" data-act="toggle-group" data-group="${esc(g.id)}">` +
    `${head}<div class="cells${g.cells.length === 1 ? ' single' : ''}">${cells}</div>${warn}${fore}` +
    `${open ? details(g, ctx) : ''}</div>`;
}
