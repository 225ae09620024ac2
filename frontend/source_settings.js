// The settings view's sources: each source's view from the payload and the last
// detection answer, its status and welcome word, the GitHub device-flow reading,
// key-save messages by error text, and switching a source on or off. No DOM here.
import { SOURCES, QUOTA_STATES, providerCard, userVisibility } from './sources.js';
import { stateFromError } from './quota.js';

const LEGACY = { m: ['manus', 'manusError'], a: ['antigravity', 'antigravityError'], x: ['codex', 'codexError'],
  c: ['claude', 'claudeError'], g: ['grok', 'grokError'] };
const QUIET_STATES = ['not_detected', 'detected_not_configured'];

const hasReading = (entry) => entry.reading !== null && entry.reading !== undefined;
const detectionEntry = (detection, source) =>
  (Array.isArray(detection) ? detection : []).find((d) => d && (d.id === source.id || d.name === source.name)) ?? null;

// {state, visibility, detected, hasReading, error} of one source; keySet: a key is stored.
export function sourceView(source, payload, detection, settings, keySet = false) {
  const visibility = userVisibility(settings, source.name) ?? 'auto';
  if (!payload) return { state: 'checking', visibility, detected: false, hasReading: false, error: null };
  const entry = providerCard(payload, source.id);
  if (entry) {
    let state = QUOTA_STATES.includes(entry.state) ? entry.state : 'error';
    const reading = hasReading(entry);
    const found = detectionEntry(detection, source);
    let detected;
    if (!reading && found && QUIET_STATES.includes(state) && QUIET_STATES.includes(found.state)) {
      state = found.state;
      detected = state === 'detected_not_configured' || found.detected === true;
    } else {
      detected = entry.detected === true || reading || state !== 'not_detected';
    }
    return { state, visibility, detected, hasReading: reading, error: entry.error ?? null };
  }
  const [dataKey, errorKey] = LEGACY[source.id] ?? [];
  const data = dataKey ? payload[dataKey] ?? null : null;
  const error = errorKey ? payload[errorKey] ?? null : null;
  let state = error ? stateFromError(error) : data ? 'ok' : 'not_detected';
  if (source.action === 'key' && keySet && !error && state === 'not_detected') state = 'detected_not_configured';
  return { state, visibility, detected: !!data || keySet || state !== 'not_detected', hasReading: !!data, error };
}

// Whether the source's card may show on the main view.
export function mainViewShows(view) {
  if (!view) return true;
  if (view.visibility === 'hide') return false;
  if (['not_detected', 'detected_not_configured', 'managed_by_org'].includes(view.state)) {
    return view.visibility === 'show' || view.hasReading;
  }
  return true;
}

const ORG_STATUS = { copilot: 'srcCpOrgStatus', kiro: 'srcOrg' };

// The text after a row's label.
export function statusText(t, source, view, keySet) {
  if (view.visibility === 'hide') return t('srcOff');
  switch (view.state) {
    case 'checking': return t('checking');
    case 'ok': return t(view.hasReading ? 'srcOk' : 'srcWaiting');
    case 'auth_needed': return t('signInNeeded');
    case 'format_changed': return t('srcFormat');
    case 'not_running': return t('srcNotRunning');
    case 'detected_not_configured': return t(source.action === 'key' && !keySet ? 'srcNeedsKey' : 'srcWaiting');
    case 'managed_by_org': return t(ORG_STATUS[source.id] ?? 'srcOrg');
    case 'error': return t('srcError');
    default: return t('notFound');
  }
}

// The settings' two lists: found (detected or switched off) and the others.
export function splitSources(views) {
  const found = [];
  const more = [];
  for (const source of SOURCES) {
    const view = views[source.id];
    (view.detected || view.visibility === 'hide' ? found : more).push(source);
  }
  return { found, more };
}

export const WELCOME_SOURCES = ['c', 'x', 'a', 'g', 'm'];
const QUIET_WORDS = ['ready', 'found', 'checking'];

// The welcome tool list's word for a source; `setUp` when it adds a set-up chip.
export function welcomeWord(source, view, keySet) {
  const key = source.action === 'key';
  let word;
  if (view.visibility === 'hide') word = 'off';
  else if (view.state === 'checking') word = 'checking';
  else if (view.state === 'ok') word = 'ready';
  else if (view.state === 'auth_needed') word = key ? 'key' : 'signedOut';
  else if (view.state === 'not_running') word = 'closed';
  else if (view.state === 'detected_not_configured') word = key && !keySet ? 'key' : 'found';
  else if (view.state === 'not_detected') word = key ? 'key' : 'missing';
  else word = 'error';
  return { word, setUp: !QUIET_WORDS.includes(word) };
}

export const WELCOME_TEXTS = { ready: 'srcStateReady', found: 'found', checking: 'checking', missing: 'srcStateMissing',
  signedOut: 'srcStateSignedOut', closed: 'srcStateClosed', key: 'srcStateKey', off: 'srcOff' };

// ---- GitHub device sign-in ----

const FLOW_STATES = ['idle', 'starting', 'waiting', 'done', 'denied', 'expired', 'failed'];
const USER_CODE = /^[A-Z0-9-]{4,16}$/;

export const cutWhy = (why) => (typeof why === 'string' ? why.slice(0, 200) : '');

// A flow as the page keeps it, whatever the answer held.
export function readFlow(flow) {
  const raw = flow && typeof flow === 'object' ? flow : {};
  let state = FLOW_STATES.includes(raw.state) ? raw.state : 'idle';
  const userCode = typeof raw.userCode === 'string' && USER_CODE.test(raw.userCode) ? raw.userCode : null;
  if (state === 'waiting' && !userCode) state = 'idle';
  return { state, userCode: state === 'waiting' ? userCode : null, why: cutWhy(raw.why) };
}

export function readGithub(answer) {
  const raw = answer && typeof answer === 'object' ? answer : {};
  return { available: raw.available === true, signedIn: raw.signedIn === true, flow: readFlow(raw.flow) };
}

export const sameGithub = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// ---- Keys ----

const ADMIN_SOURCES = ['openai', 'anthropic'];

export function keyTexts(source) {
  if (source.id === 'm') {
    return { placeholder: 'manusKeyPlaceholder', checking: 'manusChecking', saved: 'manusSaved', removed: 'manusRemoved',
      rejected: 'manusKeyRejected', wrong: 'manusKeyWrong' };
  }
  const admin = ADMIN_SOURCES.includes(source.id);
  return { placeholder: admin ? 'srcAdminPlaceholder' : 'srcKeyPlaceholder', checking: 'srcKeyChecking', saved: 'srcKeySaved',
    removed: 'srcKeyRemoved', rejected: admin ? 'srcAdminRejected' : 'srcKeyRejected', wrong: 'srcKeyWrong' };
}

// The message after a failed save: [key, vars].
export function keySaveFailure(source, error) {
  const text = String(error ?? '');
  const texts = keyTexts(source);
  if (text.includes('not an admin key')) return ['srcAdminNotAdmin', {}];
  if (text.includes('not accepted')) return [texts.rejected, {}];
  if (text.includes('looks wrong')) return [texts.wrong, {}];
  return ['readFailed', { why: text }];
}

export function readKeyState(answer) {
  const ok = answer && typeof answer === 'object' && typeof answer.set === 'boolean';
  return ok && answer.set ? { set: true, masked: typeof answer.masked === 'string' ? answer.masked : '' }
    : { set: false, masked: '' };
}

// ---- Switching ----

// Sets the stored visibility of a source; on = "auto", off = "hide".
export function switchSource(settings, source, on) {
  const visibility = on ? 'auto' : 'hide';
  const providers = settings.providers && typeof settings.providers === 'object' ? settings.providers : {};
  settings.providers = { ...providers, [source.name]: visibility };
  if (source.id === 'g') settings.grok = on;
  return visibility;
}
