// Run-out forecasts from the recent history of a cell, and the use-now line that
// names the tool with the most left.

import { groupLeft } from './gauges.js';

const MIN = 60e3;

// {runsOut: ms} | {lasts: true} | null (not enough to judge).
export function forecast(cell, points, now) {
  if (cell.resetsAt == null || !(cell.left > 0)) return null;
  const from = now - (cell.kind === 'w' ? 24 * 60 : 45) * MIN;
  let list = points.filter((p) => p.id === cell.id && p.at >= from && p.at <= now).sort((a, b) => a.at - b.at);
  for (let i = list.length - 1; i > 0; i--) {
    if (list[i].left > list[i - 1].left) { list = list.slice(i); break; }
  }
  if (list.length < 3) return null;
  const span = list[list.length - 1].at - list[0].at;
  if (span < 10 * MIN) return null;
  const rate = (list[0].left - list[list.length - 1].left) / span;
  if (rate <= 0) return { lasts: true };
  const out = now + cell.left / rate;
  return out < cell.resetsAt ? { runsOut: out } : { lasts: true };
}

// The group's line: {runsOut: earliest ms}, {lasts: true} when every cell was judged
// and all last, or null.
export function groupForecast(group, points, now) {
  if (group.old) return null;
  const judged = group.cells.filter((c) => !c.pending && c.resetsAt != null && c.left > 0)
    .map((c) => forecast(c, points, now));
  const times = judged.filter((f) => f && f.runsOut != null).map((f) => f.runsOut);
  if (times.length) return { runsOut: Math.min(...times) };
  if (judged.length && judged.every((f) => f && f.lasts)) return { lasts: true };
  return null;
}

const USE_NOW_TOOLS = ['a', 'x', 'c', 'g'];

// {tool, pct} of the tool with the most left, when at least two tools are valued.
export function useNow(groups, payload) {
  const tools = new Map();
  for (const g of groups) {
    if (g.old || !USE_NOW_TOOLS.includes(g.toolKey)) continue;
    if (g.toolKey === 'a' && payload.antigravityAge != null) continue;
    if (g.toolKey === 'x' && !g.acct && (payload.codexAge ?? 0) >= 600) continue;
    if (g.toolKey === 'x' && g.acct && (g.age ?? 0) >= 600) continue;
    const key = g.toolKey + '@' + (g.acct ?? '');
    if (!tools.has(key)) tools.set(key, []);
    tools.get(key).push(g);
  }
  const valued = [];
  for (const list of tools.values()) {
    const main = list.filter((g) => !g.name);
    const pool = main.length ? main : list;
    valued.push({ tool: pool[0].tool, pct: Math.max(...pool.map(groupLeft)) });
  }
  if (valued.length < 2) return null;
  return valued.reduce((best, v) => (v.pct > best.pct ? v : best));
}
