// Reset reminders: tell the user when a 5-hour window has reset, at most once per
// 4 hours per cell, remembering what was told in `resetSeen` for 7 days.

const HOUR = 3600e3;

// upcoming: Map of cell id -> reset time expected. Returns {due: [labels], changed};
// `settings.resetSeen` is updated in place.
export function checkReminders(upcoming, settings, groups, now) {
  if (!settings.resetSeen || typeof settings.resetSeen !== 'object' || Array.isArray(settings.resetSeen)) {
    settings.resetSeen = {};
  }
  const seen = settings.resetSeen;
  const due = [];
  let changed = false;
  const remind = (id, label, time) => {
    if (typeof seen[id] === 'number' && time - seen[id] < 4 * HOUR) return;
    seen[id] = time;
    changed = true;
    due.push(label);
  };
  for (const g of groups) {
    const label = [g.tool, g.name].filter(Boolean).join(' · ');
    for (const c of g.cells) {
      if (c.kind !== '5h') continue;
      const expected = upcoming.get(c.id);
      if (expected !== undefined && expected <= now) {
        upcoming.delete(c.id);
        remind(c.id, label, expected);
      }
      const reset = c.resetsAt ?? c.passed ?? null;
      if (reset == null) continue;
      if (reset > now) {
        if (c.left < 100) upcoming.set(c.id, reset);
        else upcoming.delete(c.id);
      } else if (now - reset <= HOUR && c.left < 100) {
        remind(c.id, label, reset);
      }
    }
  }
  for (const [id, time] of Object.entries(seen)) {
    if (typeof time !== 'number' || now - time > 7 * 24 * HOUR) {
      delete seen[id];
      changed = true;
    }
  }
  return { due, changed };
}
