// Low-limit alerts and the Claude signed-out alert. The memory lives for the page
// load; alerts are returned as {title, body} for the caller to send.

import { liveCells } from './gauges.js';
import { kindLong } from './format.js';
import { includesAnyCase } from './text.js';

export function alertMarks(settings) {
  const list = Array.isArray(settings.alerts) ? settings.alerts : [];
  return list.filter((v) => typeof v === 'number').map((v) => 100 - v).sort((a, b) => a - b);
}

export const usesUsed = (settings, key) => Array.isArray(settings.used) && settings.used.includes(key);

// memory: Map of cell id -> {prev, told: Set of marks, dipped}.
export function checkAlerts(memory, groups, settings, t) {
  const marks = alertMarks(settings);
  const out = [];
  for (const g of groups) {
    const used = usesUsed(settings, g.toolKey);
    for (const c of liveCells(g)) {
      const seen = memory.get(c.id) ?? { prev: null, told: new Set(), dipped: false };
      for (const m of [...seen.told]) if (c.left > m + 5) seen.told.delete(m);
      if (seen.prev != null) {
        const label = [g.name, kindLong(t, c.kind)].filter(Boolean).join(', ');
        const title = t('lowTitle', { tool: g.tool, label });
        const crossed = marks.find((m) => seen.prev > m && c.left <= m && !seen.told.has(m));
        if (crossed !== undefined) {
          out.push({ title, body: used ? t('lowBodyUsed', { pct: 100 - c.left }) : t('lowBody', { pct: c.left }) });
          for (const m of marks) if (m >= crossed) seen.told.add(m);
        } else if (c.left === 100 && seen.prev < 100 && seen.dipped) {
          out.push({ title, body: used ? t('fullBodyUsed') : t('fullBody') });
          seen.dipped = false;
        }
      }
      if (c.left <= 90) seen.dipped = true;
      seen.prev = c.left;
      memory.set(c.id, seen);
    }
  }
  return out;
}

// The signed-out alert: {alert, changed}; `settings.claudeOutTold` is updated in place.
export function checkSignedOut(settings, payload, groups, claudeShown, t) {
  if (!claudeShown || !payload || payload.claude == null) return { alert: null, changed: false };
  const main = groups.find((g) => g.id === 'c:main');
  const error = payload.claudeError;
  const out = main ? main.signedOut : includesAnyCase(error, 'not signed in');
  if (out && !settings.claudeOutTold) {
    settings.claudeOutTold = true;
    const wanted = alertMarks(settings).length > 0 || settings.resetRemind !== false;
    return { alert: wanted ? { title: t('claudeOutTitle'), body: t('claudeOutBody') } : null, changed: true };
  }
  if (!out && settings.claudeOutTold && !error) {
    delete settings.claudeOutTold;
    return { alert: null, changed: true };
  }
  return { alert: null, changed: false };
}
