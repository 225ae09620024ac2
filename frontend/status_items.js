// What the status item and the strip show: one item per group with up to two
// gauges, chosen from `bar` and `stripBar`, worded as one sentence across items.

import { byLength, groupLeft, liveCells, visibleGroups } from './gauges.js';
import { counts, pace, timeMark } from './pace.js';
import { duration, kindLong, resetText } from './format.js';
import { usesUsed } from './alerts.js';
import { PRODUCT } from './i18n.js';

const LETTERS = { w: 'W', d: 'D', mo: 'M' };
const DAY = 86400e3;

export function groupPace(g, now) {
  const live = liveCells(g);
  return live.length ? Math.max(...live.map((c) => pace(c, now))) : null;
}

function tooltip(g, ctx) {
  const { t } = ctx;
  const name = [g.tool, g.name].filter(Boolean).join(' · ');
  const cells = g.cells.map((c) => (c.pending ? kindLong(t, c.kind) + ': ' + t('renewedWaiting')
    : t('tipCell', { kind: kindLong(t, c.kind), left: c.left, used: 100 - c.left })));
  let head = '';
  if (g.old) head = t('ago', { age: duration(t, (g.age ?? 0) * 1000) }) + ' — ';
  return head + t('tipHead', { name, cells: cells.join(t('tipJoin')) });
}

export function itemOf(g, ctx) {
  const { t, settings, now, locale } = ctx;
  const used = usesUsed(settings, g.toolKey);
  const shown = (left) => (used ? 100 - left : left);
  const live = liveCells(g);
  const base = { used, name: g.short, left: groupLeft(g), key: g.toolKey };
  if (!live.length) {
    return { title: g.short + ' …', tip: g.short + ' — ' + t('renewedWaiting'), grey: !!g.old, gauges: [], ...base };
  }
  const sorted = [...live].sort(byLength);
  if (g.old && g.signedOut) {
    return { title: g.short + ' ' + t('signInShort'),
      tip: g.short + ' — ' + t('agoSignedOut', { age: duration(t, (g.age ?? 0) * 1000) }), grey: true,
      gauges: [{ letter: LETTERS[sorted[0].kind] ?? 'S', level: 0, text: t('signInShort') }], ...base };
  }
  const gauges = sorted.slice(0, 2).map((c) => {
    const gauge = { letter: LETTERS[c.kind] ?? 'S', level: c.left, pace: pace(c, now), text: shown(c.left) + '%' };
    const mark = timeMark(c, now);
    if (mark != null) gauge.mark = mark;
    if (counts(c, now) && (c.resetsAt - now < DAY || settings.stripWeekReset !== false)) {
      gauge.reset = resetText(t, c.resetsAt, now, settings.resetAs, locale);
    }
    return gauge;
  });
  return { title: g.short + ' ' + shown(base.left) + '%', level: base.left, pace: groupPace(g, now),
    tip: tooltip(g, ctx), grey: !!g.old, gauges, ...base };
}

const placeholder = () => ({ title: '–', tip: PRODUCT, gauges: [] });

export function trayGroups(groups, settings) {
  const bar = Array.isArray(settings.bar) ? settings.bar : [];
  const ticked = bar.map((id) => groups.find((g) => g.id === id)).filter(Boolean);
  if (ticked.length) return ticked;
  const visible = visibleGroups(groups, settings);
  if (!visible.length) return [];
  return [visible.reduce((least, g) => (groupLeft(g) < groupLeft(least) ? g : least))];
}

export function stripGroups(groups, settings, screenWidth) {
  const chosen = Array.isArray(settings.stripBar)
    ? settings.stripBar.map((id) => groups.find((g) => g.id === id)).filter(Boolean)
    : visibleGroups(groups, settings);
  const order = Array.isArray(settings.stripOrder) ? settings.stripOrder : [];
  const rank = (g) => { const i = order.indexOf(g.id); return i < 0 ? order.length : i; };
  const place = new Map(groups.map((g, i) => [g.id, i]));
  const sorted = [...chosen].sort((a, b) => rank(a) - rank(b) || place.get(a.id) - place.get(b.id));
  return settings.stripVertical || screenWidth >= 1240 ? sorted : sorted.slice(0, 4);
}

// The wording step: either every item names its own mode, or the list reads as one
// sentence with a lead on the first item and a tail on the last.
export function word(items, t) {
  if (!items.some((i) => i.level != null)) return items;
  const modes = new Set(items.map((i) => i.used));
  if (modes.size > 1) {
    for (const i of items) {
      const pct = (i.used ? 100 - i.left : i.left);
      const text = i.used ? t('usedPct', { pct }) : t('leftPct', { pct });
      i.title = i.name + ' ' + text;
      if (i.grey && i.title.endsWith(t('signInShort'))) continue;
      for (const g of i.gauges) g.text = i.used ? t('usedPct', { pct: 100 - g.level }) : t('leftPct', { pct: g.level });
    }
    return items;
  }
  const used = items[0].used;
  const lead = t(used ? 'barLeadUsed' : 'barLead');
  if (lead) items[0].lead = lead;
  const tail = t(used ? 'barTailUsed' : 'barTail');
  const last = items[items.length - 1];
  last.title += ' ' + tail;
  last.tail = tail;
  return items;
}

// Both lists for the native side.
export function statusLists(groups, settings, ctx, startOf = () => null) {
  const tray = trayGroups(groups, settings).map((g) => itemOf(g, ctx));
  const trayItems = tray.length ? word(tray, ctx.t) : [placeholder()];
  const strip = stripGroups(groups, settings, ctx.screenWidth ?? 0)
    .map((g) => ({ ...itemOf(g, ctx), id: g.id, start: startOf(g) }));
  const stripItems = strip.length ? word(strip, ctx.t) : structuredClone(trayItems);
  return { trayItems, stripItems };
}

// New groups the strip has not seen: added to `stripKnown` (and to `stripBar` when it
// exists). Returns whether the settings changed.
export function learnStripGroups(settings, groups, payload) {
  if (!payload || payload.demo || !groups.length) return false;
  let changed = false;
  if (!Array.isArray(settings.stripKnown)) {
    settings.stripKnown = groups.filter((g) => g.toolKey !== 'm').map((g) => g.id);
    changed = true;
  }
  for (const g of groups) {
    if (settings.stripKnown.includes(g.id)) continue;
    settings.stripKnown.push(g.id);
    if (Array.isArray(settings.stripBar)) settings.stripBar.push(g.id);
    changed = true;
  }
  return changed;
}

