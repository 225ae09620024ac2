// The lamp's level by local time in the zone the ctest entry sets in TZ; the Berlin
// entry runs on the day the clocks go forward.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lampLevel } from '../../frontend/scenery.js';

const at = (h, m) => new Date(Date.UTC(2026, 2, 29, h, m));
// UTC times on 29 March 2026 and the level wanted in each zone (Berlin is UTC+1 until
// 01:00 UTC, then UTC+2).
const CASES = [
  [at(3, 30), { UTC: 1, 'Europe/Berlin': 1 }],     // 05:30 in Berlin, summer time already
  [at(3, 50), { UTC: 1, 'Europe/Berlin': 0.5 }],   // 05:50 in Berlin: halfway down
  [at(4, 10), { UTC: 1, 'Europe/Berlin': 0 }],     // 06:10 in Berlin
  [at(5, 50), { UTC: 0.5, 'Europe/Berlin': 0 }],
  [at(15, 10), { UTC: 0, 'Europe/Berlin': 0.5 }],  // 17:10 in Berlin: halfway up
  [at(16, 59), { UTC: 0, 'Europe/Berlin': 1 }],
  [at(17, 5), { UTC: 0.15625, 'Europe/Berlin': 1 }],
  [at(17, 20), { UTC: 1, 'Europe/Berlin': 1 }],
  [at(0, 30), { UTC: 1, 'Europe/Berlin': 1 }],
  [at(12, 0), { UTC: 0, 'Europe/Berlin': 0 }],
];

test('lamp level by local time', (t_) => {
  const zone = process.env.TZ;
  if (!CASES[0][1][zone]) { t_.skip(`no cases for TZ=${zone}`); return; }
  for (const [date, want] of CASES) {
    assert.ok(Math.abs(lampLevel(date) - want[zone]) < 1e-9, `${date.toISOString()} in ${zone}: ${lampLevel(date)}`);
  }
});
