// Clock texts in the zone the ctest entry sets in TZ; the Berlin entry runs on the
// day the clocks go forward.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clockOrDay, resetText } from '../../frontend/format.js';
import { t, HOUR } from './support.js';

const NOW = Date.UTC(2026, 2, 29, 0, 30); // 01:30 in Berlin, half an hour before the change
const WANT = {
  UTC: { in3h: '03:30', in19h: '19:30', in21h: '29. März 21:30' },
  'Europe/Berlin': { in3h: '05:30', in19h: '21:30', in21h: '29. März 23:30' },
};

test('reset clocks in local time, with the day beyond 20 hours; time left ignores the zone', (t_) => {
  const zone = process.env.TZ;
  if (!WANT[zone]) { t_.skip(`no cases for TZ=${zone}`); return; }
  const want = WANT[zone];
  assert.equal(clockOrDay(NOW + 3 * HOUR, NOW, 'de'), want.in3h);
  assert.equal(clockOrDay(NOW + 19 * HOUR, NOW, 'de'), want.in19h);
  assert.equal(clockOrDay(NOW + 21 * HOUR, NOW, 'de'), want.in21h);
  assert.equal(resetText(t, NOW + 3 * HOUR, NOW, 'left', 'de'), '3h 0m');
  assert.equal(resetText(t, NOW + 3 * HOUR, NOW, 'clock', 'de'), want.in3h);
});
