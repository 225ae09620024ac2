// The usage history: points {at, id, left} kept one per line in history.jsonl,
// trimmed to 90 days, and the sparkline and chart paths drawn from them.

import { liveCells } from './gauges.js';

const MIN = 60e3;
const DAY = 86400e3;

export const pointLine = (p) => JSON.stringify({ at: p.at, id: p.id, left: p.left });

export function historyText(points) {
  return points.length ? points.map(pointLine).join('\n') + '\n' : '';
}

const isPoint = (p) => p && typeof p === 'object' && typeof p.at === 'number' && typeof p.id === 'string' &&
  typeof p.left === 'number';

// The points worth keeping from the file's text, and whether the file should be
// rewritten (the kept text is more than one character shorter).
export function loadHistory(text, now) {
  const points = [];
  for (const line of String(text ?? '').split('\n')) {
    if (!line.trim()) continue;
    let p;
    try { p = JSON.parse(line); } catch { continue; }
    if (!isPoint(p) || p.at < now - 90 * DAY || p.at > now + 5 * MIN) continue;
    points.push({ at: p.at, id: p.id, left: p.left });
  }
  const kept = historyText(points);
  return { points, rewrite: String(text ?? '').length - kept.length > 1, text: kept };
}

// Points more than 5 minutes after the payload's time (the clock went back).
export function dropAfter(points, at) {
  const kept = points.filter((p) => p.at <= at + 5 * MIN);
  return { points: kept, dropped: kept.length !== points.length };
}

// New points of one payload: every live cell of every group that is not old.
export function payloadPoints(groups, at) {
  const out = [];
  for (const g of groups) {
    if (g.old) continue;
    for (const c of liveCells(g)) out.push({ at, id: c.id, left: c.left });
  }
  return out;
}

const cellPoints = (points, id, from, to) =>
  points.filter((p) => p.id === id && p.at >= from && p.at <= to).sort((a, b) => a.at - b.at);

const num = (v) => Math.round(v * 100) / 100;

// A sparkline in a 100 x 26 box; null with fewer than 3 points or under 15 minutes.
export function sparkline(points, id, from, now, shown) {
  const list = cellPoints(points, id, from, now);
  if (list.length < 3) return null;
  const span = list[list.length - 1].at - list[0].at;
  if (span < 15 * MIN) return null;
  return list.map((p) => `${num(((p.at - list[0].at) / span) * 100)},${num(26 - (shown(p.left) / 100) * 24)}`).join(' ');
}

// The history view's chart in a 300 x 100 box over `days`; null with fewer than 2 points.
export function chart(points, id, days, now, shown) {
  const from = now - days * DAY;
  const list = cellPoints(points, id, from, now);
  if (list.length < 2) return null;
  return list.map((p) => `${num(((p.at - from) / (days * DAY)) * 300)},${num(92 - shown(p.left) * 0.84)}`).join(' ');
}
