// The floating meter's logic: reading the items the native side passes on, the
// ring pictures, item markup, the head line, the fitting steps, the room the screen
// leaves, reordering by pointer and the resize request. No DOM here.
import { esc } from './text.js';
import { paceColour } from './pace.js';

const str = (v) => (typeof v === 'string' ? v : null);
const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// Items in the written form: every member present, absent ones as null; a missing
// member reads the same as null.
export function readItems(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((i) => i && typeof i === 'object' && typeof i.title === 'string').map((i) => ({
    title: i.title, level: num(i.level), pace: num(i.pace), tip: str(i.tip), lead: str(i.lead), used: i.used === true,
    grey: i.grey === true, name: str(i.name), tail: str(i.tail), id: str(i.id), start: readStart(i.start),
    gauges: (Array.isArray(i.gauges) ? i.gauges : []).filter((g) => g && typeof g.letter === 'string' && num(g.level) !== null)
      .map((g) => ({ letter: g.letter, level: g.level, pace: num(g.pace), mark: num(g.mark), text: str(g.text), reset: str(g.reset) })),
  }));
}

// The start button's state as the panel sends it: a target and, while a message is
// shown, its kind ("busy", "ok", "fail", "out") and label.
function readStart(start) {
  if (!start || typeof start !== 'object' || typeof start.target !== 'string') return null;
  const kind = ['busy', 'ok', 'fail', 'out'].includes(start.kind) ? start.kind : null;
  return { target: start.target, kind, label: str(start.label) ?? '', why: start.why === true };
}

const GREY = 'rgb(150,150,160)';
const R = 8.6;

function arc(percent) {
  const p = Math.max(0, Math.min(100, percent));
  if (p >= 100) return `M11 ${11 - R}a${R} ${R} 0 1 1 0 ${2 * R}a${R} ${R} 0 1 1 0 ${-2 * R}`;
  const a = (p / 100) * 2 * Math.PI;
  const x = 11 + R * Math.sin(a);
  const y = 11 - R * Math.cos(a);
  return `M11 ${11 - R}A${R} ${R} 0 ${p > 50 ? 1 : 0} 1 ${x.toFixed(3)} ${y.toFixed(3)}`;
}

export function ringColour(gauge, item) {
  if (item.grey || gauge.level === null || gauge.level === undefined) return GREY;
  return paceColour(gauge.pace ?? 1 - (2 * gauge.level) / 100);
}

// One ring: 22 × 22 points, the disc, the track, the value arc, the time mark and the letter.
export function ringSvg(gauge, item) {
  const colour = ringColour(gauge, item);
  const shown = item.used ? 100 - gauge.level : gauge.level;
  const hot = !item.grey && (gauge.pace ?? -Infinity) >= 0.5;
  const track = hot ? `stroke="${colour}" stroke-opacity=".6"` : 'stroke="rgb(96,96,108)" stroke-opacity=".62"';
  let mark = '';
  if (gauge.mark !== null && gauge.mark !== undefined) {
    const a = (gauge.mark / 100) * 2 * Math.PI;
    const at = (r) => `${(11 + r * Math.sin(a)).toFixed(3)} ${(11 - r * Math.cos(a)).toFixed(3)}`;
    const line = `M${at(R - 2)}L${at(R + 1.4)}`;
    mark = `<path d="${line}" stroke="rgb(26,26,32)" stroke-width="2.6"/><path d="${line}" stroke="#fff" stroke-width="1.3"/>`;
  }
  return `<svg class="ring" width="22" height="22" viewBox="0 0 22 22" aria-hidden="true">` +
    `<circle cx="11" cy="11" r="${(R - 1.4 - 0.3).toFixed(1)}" fill="rgb(26,26,32)" fill-opacity=".92"/>` +
    `<circle cx="11" cy="11" r="${R}" fill="none" stroke-width="2.8" ${track}/>` +
    (shown > 0 ? `<path d="${arc(shown)}" fill="none" stroke="${colour}" stroke-width="2.8"/>` : '') + mark +
    `<text x="11" y="11" fill="#fff" font-size="9" font-weight="800" text-anchor="middle" dominant-baseline="central">${esc(gauge.letter)}</text></svg>`;
}

// The head line and the items as drawn: the first lead, or when stacked the last
// item's tail as "Left:" (taken off that item), or an empty line when stacked.
export function headLine(items, stacked) {
  const lead = items[0]?.lead;
  if (lead) return { head: lead, items };
  if (!stacked) return { head: null, items };
  const last = items[items.length - 1];
  if (last?.tail) {
    const head = last.tail.charAt(0).toLocaleUpperCase() + last.tail.slice(1) + ':';
    return { head, items: [...items.slice(0, -1), { ...last, tail: null }] };
  }
  return { head: '', items };
}

const FAR = ['W', 'M'];

function startButton(start, t) {
  if (!start) return '<span class="start-space"></span>';
  const icon = { busy: '⋯', ok: '✓', fail: '!', out: '!' }[start.kind] ?? '▶';
  const label = start.label + (start.kind === 'fail' || start.kind === 'out' ? '\n' + t('startNowShow') : '');
  return `<button class="start" data-start="${esc(start.target)}"${start.why ? ' data-why="1"' : ''}` +
    `${start.kind === 'busy' ? ' disabled' : ''} title="${esc(label)}" aria-label="${esc(label)}">${icon}</button>`;
}

// One item's markup; opts: {noStart, noFar, noReset}.
export function itemMarkup(item, t, opts = {}) {
  const tip = esc(item.tip ?? item.title);
  const id = item.id ? ` data-id="${esc(item.id)}"` : '';
  if (item.name && item.gauges.length) {
    const gauges = item.gauges.map((g) => {
      const far = FAR.includes(g.letter);
      const reset = g.reset && !opts.noReset && !(far && opts.noFar)
        ? `<span class="reset${far ? ' far' : ''}">${esc(g.reset)}</span>` : '';
      return `<span class="gauge" data-drag-region>${ringSvg(g, item)}<span class="pct">${esc(g.text ?? '')}</span>${reset}</span>`;
    }).join('');
    const tail = item.tail ? `<span class="tail" data-drag-region>${esc(item.tail)}</span>` : '';
    return `<div class="item" title="${tip}"${id} data-drag-region><span class="name">${esc(item.name)}</span>` +
      `${opts.noStart ? '' : startButton(item.start, t)}<span class="gauges" data-drag-region>${gauges}</span>${tail}</div>`;
  }
  const rings = item.gauges.map((g) => ringSvg(g, item)).join('');
  return `<div class="item plain" title="${tip}"${id} data-drag-region>${rings}<span class="title">${esc(item.title)}</span></div>`;
}

// The row's fitting steps, tried in turn until the meter fits; then stacked.
export const FIT_STEPS = [
  { tight: false }, { tight: true }, { tight: true, noStart: true }, { tight: true, noStart: true, noFar: true },
  { tight: true, noStart: true, noReset: true },
];

// The width the meter may take: the screen's available width, or less when the
// native side told a smaller room for that same screen width, minus 24.
export function roomFor(availWidth, told) {
  const room = told && told.screen === availWidth && typeof told.width === 'number' ? Math.min(availWidth, told.width) : availWidth;
  return room - 24;
}

// The place a dragged item moves to: before the first other item whose middle lies
// beyond the pointer, or the end. mids: the other items' middles in order.
export function dropIndex(mids, pointer) {
  const i = mids.findIndex((m) => m > pointer);
  return i < 0 ? mids.length : i;
}

export const movedEnough = (from, to) => Math.hypot(to.x - from.x, to.y - from.y) >= 4;

// The arguments of strip_resize and strip_world after a fit. last: {total, stacked,
// sceneHeight} of the previous fit or null.
export function resizeRequest({ meterWidth, scrollWidth, meterHeight, stacked, sceneHeight, roomMode }, last) {
  const height = Math.ceil(meterHeight) + 2;
  const host = stacked ? Math.max(36, height) : 36;
  const total = host + sceneHeight;
  const changed = last && (last.stacked !== stacked || last.sceneHeight !== sceneHeight);
  return {
    resize: { width: Math.ceil(Math.max(meterWidth, scrollWidth)) + 2, height: stacked || sceneHeight > 0 ? total : null,
      shift: changed ? last.total - total : null },
    world: { height: roomMode ? 0 : sceneHeight },
    memory: { total, stacked, sceneHeight },
  };
}

// The least percent left among the rings of items that are not grey.
export function leastLeft(items) {
  const levels = items.filter((i) => !i.grey).flatMap((i) => i.gauges.map((g) => g.level));
  return levels.length ? Math.min(...levels) : null;
}
