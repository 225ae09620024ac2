// Formatting shared by the panel's views, the status items and the strip: kind
// labels, durations, reset texts, clock times and amounts. Clocks come in as `now`.

const HOUR = 3600e3;

const SHORT = { '5h': () => '5h', w: (t) => t('weekShort'), d: (t) => t('dayShort'), mo: (t) => t('monthShort') };
const LONG = { '5h': (t) => t('fiveHour'), w: (t) => t('week'), d: (t) => t('day'), mo: (t) => t('month') };

export function kindShort(t, kind) {
  return SHORT[kind] ? SHORT[kind](t) : t('windowShort', { mins: kind });
}

export function kindLong(t, kind) {
  return LONG[kind] ? LONG[kind](t) : t('window', { mins: kind });
}

// Time left as "2d 3h", "3h 5m" or "7m"; minutes rounded, never negative.
export function duration(t, ms) {
  const mins = Math.max(0, Math.round(ms / 60e3));
  const d = Math.floor(mins / 1440);
  const h = Math.floor((mins % 1440) / 60);
  const m = mins % 60;
  if (d > 0) return t('durDays', { d, h });
  if (h > 0) return t('durHours', { h, m });
  return t('durMins', { m });
}

// Building an Intl formatter costs far more than using one, and a render formats
// dozens of times: keep one per kind and locale. A formatter fixes the time zone it
// was made in, so the cache is dropped every minute to follow a change of zone.
const formatters = new Map();
let madeAt = 0;

function formatter(Kind, locale, options) {
  const now = Date.now();
  if (now - madeAt > 60e3 || now < madeAt) {
    formatters.clear();
    madeAt = now;
  }
  const key = Kind.name + '|' + (locale ?? '') + '|' + JSON.stringify(options);
  let f = formatters.get(key);
  if (!f) {
    f = new Kind(locale, options);
    formatters.set(key, f);
  }
  return f;
}

export function clockTime(ms, locale) {
  return formatter(Intl.DateTimeFormat, locale, { hour: '2-digit', minute: '2-digit' }).format(new Date(ms));
}

// The clock, preceded by the short month and day when it is more than 20 hours away.
export function clockOrDay(ms, now, locale) {
  const clock = clockTime(ms, locale);
  if (ms - now <= 20 * HOUR) return clock;
  const day = formatter(Intl.DateTimeFormat, locale, { month: 'short', day: 'numeric' }).format(new Date(ms));
  return day + ' ' + clock;
}

export function resetText(t, resetsAt, now, resetAs, locale) {
  return resetAs === 'left' ? duration(t, resetsAt - now) : clockOrDay(resetsAt, now, locale);
}

export function countText(n, locale) {
  return formatter(Intl.NumberFormat, locale, { maximumFractionDigits: 2 }).format(n);
}

export const isCurrency = (code) => typeof code === 'string' && /^[A-Z]{3}$/.test(code);

export function moneyText(amount, currency, locale) {
  return formatter(Intl.NumberFormat, locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 }).format(amount) +
    ' ' + currency;
}

export function joinList(names, locale) {
  return formatter(Intl.ListFormat, locale, { style: 'long', type: 'conjunction' }).format(names);
}
