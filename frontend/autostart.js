// Auto-start, start-now and account choices of the panel: schedule fields, the
// reason texts of start results, start-now messages and their expiry, nicknames,
// and what removing an account takes out of the settings. No DOM here.

export const FIXED_TARGETS = ['claudeCode', 'codex', 'antigravityGemini', 'antigravityClaude'];
const NAMES = { claudeCode: 'Claude Code', codex: 'Codex', antigravityGemini: 'Antigravity: Gemini',
  antigravityClaude: 'Antigravity: Claude' };

// "HH:MM" from 00:00 to 23:59, normalised with two-digit hours; null when invalid.
export function readTime(text) {
  const m = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(String(text ?? ''));
  if (!m || Number(m[1]) > 23 || Number(m[2]) > 59) return null;
  return m[1].padStart(2, '0') + ':' + m[2];
}

// "H:MM" from 1:00 to 24:00, normalised as hours, colon, two-digit minutes; null when invalid.
export function readInterval(text) {
  const m = /^\s*(\d{1,2}):(\d{2})\s*$/.exec(String(text ?? ''));
  if (!m) return null;
  const minutes = Number(m[1]) * 60 + Number(m[2]);
  if (Number(m[2]) > 59 || minutes < 60 || minutes > 1440) return null;
  return Number(m[1]) + ':' + m[2];
}

const intervalMinutes = (interval) => { const [h, m] = interval.split(':').map(Number); return h * 60 + m; };

const isAccountTarget = (t) => typeof t === 'string' && /^(claudeCode|codex)@[\w.-]+$/.test(t);

// The stored object with invalid members read as their defaults.
export function readAutoStart(raw) {
  const a = raw && typeof raw === 'object' ? raw : {};
  const targets = Array.isArray(a.targets) ? a.targets : [];
  const fixed = FIXED_TARGETS.filter((t) => targets.includes(t));
  const accounts = [...new Set(targets.filter(isAccountTarget))];
  return {
    on: a.on === true, time: readTime(a.time) ?? '07:00', repeat: a.repeat === true, interval: readInterval(a.interval) ?? '5:01',
    targets: [...fixed, ...accounts], agyMode: a.agyMode === 'auto' ? 'auto' : 'remind', agyConsent: a.agyConsent === true,
  };
}

// Starts per day: the state's count, else max(1, ⌊1440 / minutes⌋).
export function startsPerDay(state, interval) {
  if (state && Number.isInteger(state.perDay) && state.perDay > 0) return state.perDay;
  return Math.max(1, Math.floor(1440 / intervalMinutes(interval)));
}

// The display name of a start target; label(accountId) gives an account's label.
export function targetName(target, label = (id) => id) {
  const [base, account] = String(target).split('@');
  const name = NAMES[base] ?? base;
  return account ? `${name} · ${label(account)}` : name;
}

// The reason text of a start result, or null.
export function reasonText(t, result, name) {
  const { outcome, reason, model, code } = result ?? {};
  if (outcome === 'ok') return reason === 'modelUnsupported' && model ? t('startWhyRetried', { model }) : null;
  if (reason === 'modelUnsupported') return t('startWhyModel');
  if (reason === 'signedOut') return t('startWhySignedOut', { name });
  if (reason === 'limit') return t('startWhyLimit');
  if (reason === 'network') return t('startWhyNetwork');
  if (outcome === 'timeout') return t('asTimeout');
  if (outcome === 'exit') return t('asToolExit', { name, code: Number.isInteger(code) ? code : -1 });
  if (outcome === 'noStart') return t('startWhyNoStart', { name });
  return t('asNotReady', { name });
}

// ---- Start-now messages ----

const LIFE = { busy: 30e3, ok: 30e3, fail: 300e3, out: 300e3 };

export function startMessage(kind, now, texts = {}) {
  return { kind, short: texts.short ?? '', full: texts.full ?? '', reason: texts.reason ?? null, expires: now + LIFE[kind] };
}

// Drops expired messages (not busy ones), messages other than "out" of targets now
// signed out, and messages of targets whose word changed (again not busy ones).
export function pruneMessages(messages, now, words, before = words) {
  for (const [target, m] of messages) {
    const word = words[target];
    if (m.kind !== 'busy' && m.expires <= now) messages.delete(target);
    else if (word === 'signedOut' && m.kind !== 'out') messages.delete(target);
    else if (m.kind !== 'busy' && word !== before[target]) messages.delete(target);
  }
  return messages;
}

// The word of a target in a start-now state: "no", "signedOut" or another word.
export function targetWord(state, target) {
  if (!state || typeof state !== 'object') return 'no';
  const [base, account] = String(target).split('@');
  if (account) return typeof state.accounts?.[account] === 'string' ? state.accounts[account] : 'no';
  const key = base.startsWith('antigravity') ? 'antigravity' : base;
  return typeof state[key] === 'string' ? state[key] : 'no';
}

// ---- Accounts ----

export const cutNick = (text) => String(text ?? '').trim().slice(0, 40);

export function setNick(settings, key, text) {
  const nicks = settings.accountNicks && typeof settings.accountNicks === 'object' ? { ...settings.accountNicks } : {};
  const nick = cutNick(text);
  if (nick) nicks[key] = nick; else delete nicks[key];
  settings.accountNicks = nicks;
}

// Takes a removed further account out of every list that names it.
export function forgetAccount(settings, id) {
  const suffix = '@' + id;
  const keep = (list) => (Array.isArray(list) ? list.filter((x) => !(typeof x === 'string' && x.endsWith(suffix))) : list);
  for (const key of ['hidden', 'bar', 'stripBar', 'stripOrder', 'stripKnown', 'cardOrder']) {
    if (Array.isArray(settings[key])) settings[key] = keep(settings[key]);
  }
  if (settings.autoStart && typeof settings.autoStart === 'object') {
    settings.autoStart = { ...settings.autoStart, targets: keep(settings.autoStart.targets) };
  }
  if (settings.accountNicks && typeof settings.accountNicks === 'object') {
    const nicks = { ...settings.accountNicks };
    delete nicks[id];
    settings.accountNicks = nicks;
  }
}

// The number of an account id ("tool-N"; 2 when missing).
export function accountNumber(id) {
  const m = /-(\d+)$/.exec(String(id));
  return m ? Number(m[1]) : 2;
}
