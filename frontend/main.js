// The panel page: start-up, the handling of each state payload, views, rendering
// with child patching, window fitting, and the page's buttons and drags. Logic
// lives in the imported modules; this file wires it to the document and bv.
import { TABLES } from './locales/index.js';
import { chooseLanguage, translator, PRODUCT } from './i18n.js';
import { readSettings, repair, migrateGrok, settingsText } from './settings.js';
import { buildGroups, visibleGroups } from './gauges.js';
import { quotaState } from './quota.js';
import { checkAlerts, checkSignedOut } from './alerts.js';
import { checkReminders } from './reminders.js';
import { loadHistory, dropAfter, payloadPoints, historyText, pointLine } from './history.js';
import { statusLists, learnStripGroups, stripGroups } from './status_items.js';
import { isHidden } from './sources.js';
import { savedOrder } from './cards.js';
import { errorReporter } from './errors.js';
import { patchChildren, forget } from './patch.js';
import { dragBar, footer, updateLine, mainItems, historyItems, frameItems } from './views.js';
import { settingsItems, welcomeItems } from './settings_views.js';
import { SOURCES as ALL_SOURCES, sourceById, sourceLabel } from './sources.js';
import { sourceView, readGithub, sameGithub, readFlow, cutWhy, readKeyState, keyTexts, keySaveFailure, switchSource }
  from './source_settings.js';
import { newTopic, cleanTopic } from './phone.js';

const bv = window.bv;
const doc = document;
const app = doc.getElementById('app');
const world = doc.getElementById('world');
const english = TABLES.en;

const state = {
  settings: readSettings('{}').settings,
  payload: null,
  points: [],
  view: 'main',
  refreshing: false,
  refreshTimer: null,
  pinned: false,
  opened: new Set(),
  version: '',
  reportsAvailable: false,
  lang: 'en',
  locale: undefined,
  t: translator(english, english),
  alertMemory: new Map(),
  upcoming: new Map(),
  trayShown: true,
  quitAsked: false,
  update: null,
  historyGroup: null,
  historyDays: 7,
  settingsFromWelcome: false,
  claudeLoginOpened: false,
  dragPressAt: 0,
  screen: { w: 0, h: 0 },
  quota: null,
  // Settings and sources
  detection: null,
  detectAsked: false,
  keys: {},
  messages: {},
  guides: new Set(),
  revealed: new Set(),
  moreOpen: false,
  github: readGithub(null),
  githubSignedOut: false,
  ntfy: { storeOpen: undefined, topicOpen: false, own: false, message: null },
  notifySent: false,
  loginOn: null,
  langOpen: false,
};

const report = errorReporter((args) => bv.invoke('report_js_error', args), 'main');
window.addEventListener('error', (e) => report(e.error ?? e.message));
window.addEventListener('unhandledrejection', (e) => report(e.reason));

const now = () => Date.now();
const ignore = () => {};

// Commands whose failure the user cannot act on.
function send(cmd, args) {
  return bv.invoke(cmd, args).catch(ignore);
}

function save() {
  send('settings_write', { text: settingsText(state.settings) });
  updateStatusItems();
}

function applyLanguage() {
  const code = chooseLanguage(state.settings.lang, navigator.language, TABLES);
  state.lang = code;
  state.locale = state.settings.lang === 'auto' ? undefined : code;
  state.t = translator(TABLES[code], english);
  doc.documentElement.lang = code;
  bv.emit('lang', state.settings.lang).catch(ignore);
  send('error_report_lang', { lang: code });
}

const darkQuery = window.matchMedia('(prefers-color-scheme: dark)');

function shownTheme() {
  const theme = state.settings.theme;
  if (theme === 'light' || theme === 'dark') return theme;
  return darkQuery.matches ? 'dark' : 'light';
}

function applyTheme() {
  doc.documentElement.dataset.theme = shownTheme();
}

function ctx() {
  const groups = buildGroups(state.payload, state.settings, state.t, now());
  return {
    t: state.t, settings: state.settings, payload: state.payload, groups, visible: visibleGroups(groups, state.settings),
    now: now(), locale: state.locale, view: state.view, pinned: state.pinned, refreshing: state.refreshing,
    opened: state.opened, points: state.points, quitAsked: state.quitAsked, update: state.update,
    historyGroup: state.historyGroup, historyDays: state.historyDays, claudeLoginOpened: state.claudeLoginOpened,
    screenWidth: window.screen.availWidth, version: state.version, reportsAvailable: state.reportsAvailable,
    src: sourcesCtx(), ntfy: state.ntfy, notifySent: state.notifySent, loginOn: state.loginOn, langOpen: state.langOpen,
  };
}

function sourcesCtx() {
  const views = {};
  for (const source of ALL_SOURCES) {
    views[source.id] = sourceView(source, state.payload, state.detection, state.settings, state.keys[source.id]?.set === true);
  }
  return { views, keys: state.keys, messages: state.messages, guides: state.guides, revealed: state.revealed,
    moreOpen: state.moreOpen, github: state.github, githubSignedOut: state.githubSignedOut };
}

// Status item and strip lists, and the status item's visibility.
function updateStatusItems(c = ctx()) {
  if (learnStripGroups(state.settings, c.groups, state.payload)) {
    send('settings_write', { text: settingsText(state.settings) });
  }
  const { trayItems, stripItems } = statusLists(c.groups, state.settings, c);
  send('set_tray_items', { items: trayItems });
  send('set_strip_items', { items: stripItems });
  const wanted = !(state.settings.strip && state.settings.hideTray);
  if (wanted !== state.trayShown) {
    state.trayShown = wanted;
    send('tray_visible', { on: wanted });
  }
}

// ---- Rendering ----

let skeletonView = null;

function skeleton() {
  if (skeletonView === state.view) return;
  skeletonView = state.view;
  app.innerHTML = '<header id="top"></header><div id="list" class="list"></div><div id="upd"></div>' +
    '<footer id="foot"></footer><div class="grip-corner" id="corner"></div>';
  for (const id of ['top', 'list', 'upd', 'foot']) forget(doc.getElementById(id));
  doc.getElementById('corner').title = state.t('resizeCorner');
}

function render() {
  if (cardDrag && now() - state.dragPressAt < 10e3) { setTimeout(render, 200); return; }
  const list = doc.getElementById('list');
  const sameView = skeletonView === state.view;
  const scroll = sameView && list ? list.scrollTop : 0;
  skeleton();
  const c = ctx();
  const items = state.view === 'main' ? mainItems(c) : state.view === 'history' ? historyItems(c)
    : state.view === 'settings' ? settingsItems(c) : state.view === 'welcome' ? welcomeItems(c) : frameItems(c);
  if (state.view === 'main') { state.detectAsked = false; state.revealed.clear(); } else if (state.view === 'settings' || state.view === 'welcome') detect();
  patchChildren(doc.getElementById('top'), [dragBar(c)]);
  patchChildren(doc.getElementById('list'), items);
  patchChildren(doc.getElementById('upd'), state.view === 'main' && state.update ? [updateLine(c)] : []);
  patchChildren(doc.getElementById('foot'), [footer(c)]);
  doc.getElementById('list').scrollTop = scroll;
  state.quota = quotaState(state.payload, state.settings, c.groups, c.now);
  fit();
}

// ---- Fitting the window ----

let fitPending = false;

function chromeHeight() {
  const h = (id) => doc.getElementById(id)?.offsetHeight ?? 0;
  const scene = world && !world.hidden ? world.offsetHeight : 0;
  return h('top') + h('foot') + h('upd') + scene + 2;
}

function fit() {
  const list = doc.getElementById('list');
  if (!list) return;
  list.style.maxHeight = Math.max(0, window.innerHeight - chromeHeight()) + 'px';
  if (fitPending) return;
  fitPending = true;
  requestAnimationFrame(() => {
    fitPending = false;
    const body = doc.getElementById('list');
    const top = doc.getElementById('top');
    const max = Math.max(120, window.screen.availHeight - 12);
    const height = Math.min(max, Math.ceil(body.scrollHeight + chromeHeight()));
    const scroll = body.scrollTop;
    const barTopPt = Math.round(top.getBoundingClientRect().top);
    bv.invoke('resize_popover', { height, barTopPt }).catch(ignore).then(() => {
      const again = doc.getElementById('list');
      if (again) again.scrollTop = scroll;
    });
  });
}

// ---- Payloads ----

function onSnapshot(payload) {
  if (!payload || typeof payload !== 'object') return;
  state.payload = payload;
  state.refreshing = false;
  clearTimeout(state.refreshTimer);
  const at = typeof payload.at === 'number' ? payload.at : now();
  const dropped = dropAfter(state.points, at);
  if (dropped.dropped) {
    state.points = dropped.points;
    send('history_replace', { text: historyText(state.points) });
  }
  const c = ctx();
  if (!payload.demo) {
    for (const alert of checkAlerts(state.alertMemory, c.visible, state.settings, state.t)) notify(alert);
    remind(c.visible);
    const out = checkSignedOut(state.settings, payload, c.groups, !isHidden(state.settings, 'claude'), state.t);
    if (out.alert) notify(out.alert);
    if (out.changed) send('settings_write', { text: settingsText(state.settings) });
    const points = payloadPoints(c.groups, at);
    if (points.length) {
      state.points.push(...points);
      send('history_append', { line: points.map(pointLine).join('\n') });
    }
  }
  updateStatusItems(c);
  send('ack', { at: payload.at });
  if (state.view === 'main' || state.view === 'welcome') render();
}

function notify({ title, body }) {
  send('notify', { title, body });
  const topic = state.settings.ntfyTopic;
  if (typeof topic === 'string' && topic) send('ntfy_send', { topic, title, message: body });
}

function remind(groups) {
  const { due, changed } = checkReminders(state.upcoming, state.settings, groups, now());
  if (state.settings.resetRemind !== false) {
    for (const tool of due) send('notify', { title: PRODUCT, body: state.t('resetBody', { tool }) });
  }
  if (changed) send('settings_write', { text: settingsText(state.settings) });
}

// ---- Actions ----

function setView(view) {
  state.view = view;
  state.quitAsked = false;
  render();
}

function refresh() {
  if (state.refreshing) return;
  state.refreshing = true;
  render();
  send('refresh');
  clearTimeout(state.refreshTimer);
  state.refreshTimer = setTimeout(() => { state.refreshing = false; render(); }, 45e3);
}

function flipTheme() {
  state.settings.theme = shownTheme() === 'dark' ? 'light' : 'dark';
  applyTheme();
  bv.emit('theme', state.settings.theme).catch(ignore);
  save();
  render();
}

function flipOnTop() {
  const on = state.settings.onTop === false;
  state.settings.onTop = on;
  send('set_on_top', { on });
  bv.emit('on-top', on).catch(ignore);
  save();
  render();
}

function flipLayout() {
  state.settings.stripVertical = !state.settings.stripVertical;
  send('strip_layout', { vertical: state.settings.stripVertical });
  save();
  render();
}

const stripGroupsOf = (c) => stripGroups(c.groups, state.settings, c.screenWidth);

// ---- Sources, detection, keys and the GitHub sign-in ----

const typingInField = () => {
  const el = doc.activeElement;
  return !!el && ['INPUT', 'TEXTAREA'].includes(el.tagName) && el.type !== 'checkbox' && el.value !== '';
};

// Asked once per opening of the source list or the welcome tool list.
function detect() {
  if (state.detectAsked) return;
  state.detectAsked = true;
  bv.invoke('providers_detect').then((list) => {
    if (!Array.isArray(list)) return;
    state.detection = list;
    if (!typingInField()) render();
  }, ignore);
}

async function loadKey(source) {
  const cmd = source.id === 'm' ? 'manus_key_state' : 'provider_key_state';
  const answer = await bv.invoke(cmd, { id: source.name }).catch(() => null);
  state.keys[source.id] = readKeyState(answer);
}

function loadKeys() {
  return Promise.all(ALL_SOURCES.filter((s) => s.action === 'key').map(loadKey));
}

let githubPoll = null;

async function loadGithub() {
  const next = readGithub(await bv.invoke('github_device_state').catch(() => null));
  const changed = !sameGithub(next, state.github);
  state.github = next;
  pollGithub();
  return changed;
}

// While a code waits for approval, the state is asked every 2 s.
function pollGithub() {
  if (state.github.flow.state !== 'waiting') { clearInterval(githubPoll); githubPoll = null; return; }
  if (githubPoll) return;
  githubPoll = setInterval(async () => { if (await loadGithub()) render(); }, 2000);
}

function setGithubFlow(flow) {
  state.github = { ...state.github, flow };
  pollGithub();
  render();
}

const message = (source, key, vars = {}) => { state.messages[source.id] = [key, vars]; };

async function saveKey(el) {
  const source = sourceById(el.dataset.source);
  const field = doc.querySelector(`[data-key-field="${CSS.escape(source.id)}"]`);
  const key = field ? field.value.trim() : '';
  if (!key) return;
  field.value = '';
  const texts = keyTexts(source);
  message(source, texts.checking);
  render();
  try {
    await bv.invoke('provider_key_save', { id: source.name, key });
    message(source, texts.saved);
    await loadKey(source);
  } catch (error) {
    const [k, vars] = keySaveFailure(source, error);
    message(source, k, vars);
  }
  render();
}

async function removeKey(el) {
  const source = sourceById(el.dataset.source);
  try {
    await bv.invoke('provider_key_remove', { id: source.name });
    message(source, keyTexts(source).removed);
    await loadKey(source);
  } catch (error) {
    message(source, 'readFailed', { why: String(error) });
  }
  render();
}

async function switchSourceOn(el) {
  const source = sourceById(el.dataset.source);
  const visibility = switchSource(state.settings, source, el.checked);
  render();
  try {
    const map = await bv.invoke('provider_visibility_set', { id: source.name, visibility });
    if (map && typeof map === 'object' && !Array.isArray(map)) state.settings.providers = map;
  } catch { /* the stored choice stays */ }
  save();
  render();
}

async function openSourceApp(el) {
  const source = sourceById(el.dataset.source);
  try { await bv.invoke('provider_open_app', { id: source.name }); } catch {
    message(source, 'srcOpenFailed');
    render();
  }
}

async function githubStart() {
  setGithubFlow({ state: 'starting', userCode: null, why: '' });
  state.githubSignedOut = false;
  try { setGithubFlow(readFlow(await bv.invoke('github_device_start'))); } catch (error) {
    setGithubFlow({ state: 'failed', userCode: null, why: cutWhy(String(error)) });
  }
}

async function githubSignOut() {
  try {
    await bv.invoke('github_sign_out');
    state.githubSignedOut = true;
    await loadGithub();
    render();
  } catch (error) {
    setGithubFlow({ state: 'failed', userCode: null, why: cutWhy(String(error)) });
  }
}

// Opens the settings view with exactly these guides open and their rows revealed.
function openGuides(ids) {
  state.guides = new Set(ids);
  state.revealed = new Set(ids);
  openSettings(state.view === 'welcome');
  requestAnimationFrame(() => requestAnimationFrame(() => {
    const first = ids.map((id) => doc.querySelector(`[data-row="${CSS.escape(id)}"]`)).find(Boolean) ??
      doc.querySelector('[data-block="sources"]');
    first?.scrollIntoView({ block: 'start' });
  }));
}

function openSettings(fromWelcome) {
  state.settingsFromWelcome = fromWelcome;
  state.quitAsked = false;
  state.view = 'settings';
  render();
  bv.invoke('autostart_get').then((on) => { state.loginOn = on === true; render(); }, ignore);
}

async function setLoginItem(el) {
  const on = el.checked;
  try { await bv.invoke('autostart_set', { on }); state.loginOn = on; } catch {
    const now = await bv.invoke('autostart_get').catch(() => !on);
    state.loginOn = now === true;
    // The markup did not change, so the patch would leave the box as clicked.
    el.checked = state.loginOn;
  }
  render();
}

function setStripGroup(el) {
  const c = ctx();
  const shown = stripGroupsOf(c).map((g) => g.id);
  const id = el.dataset.group;
  state.settings.stripBar = el.checked ? [...shown.filter((g) => g !== id), id] : shown.filter((g) => g !== id);
  save();
  render();
}

function setBarGroup(el) {
  const c = ctx();
  const ids = new Set(c.groups.map((g) => g.id));
  const bar = (Array.isArray(state.settings.bar) ? state.settings.bar : []).filter((id) => ids.has(id) && id !== el.dataset.group);
  state.settings.bar = el.checked ? [...bar, el.dataset.group] : bar;
  save();
  render();
}

function sendTestNotify() {
  send('notify', { title: PRODUCT, body: state.t('testBody') });
  state.notifySent = true;
  render();
}

async function testTopic() {
  const topic = state.settings.ntfyTopic;
  if (!topic) return;
  save();
  try {
    await bv.invoke('ntfy_send', { topic, title: PRODUCT, message: state.t('testBody') });
    state.ntfy.message = 'phoneSent';
  } catch { state.ntfy.message = 'phoneFailed'; }
  render();
}

const CHANGES = {
  topic: (el) => {
    state.settings.ntfyTopic = cleanTopic(el.value);
    el.value = state.settings.ntfyTopic;
    save();
    render();
  },
};

doc.addEventListener('change', (e) => {
  const el = e.target instanceof Element ? e.target.closest('[data-change]') : null;
  if (el) CHANGES[el.dataset.change]?.(el);
});

const toggleIn = (list, value) => (list.includes(value) ? list.filter((v) => v !== value) : [...list, value]);

const ACTIONS = {
  history: () => setView('history'),
  refresh,
  settings: () => openSettings(false),
  'set-up': (el) => (el.dataset.source ? openGuides(el.dataset.source.split(',')) : openSettings(state.view === 'welcome')),
  guide: (el) => { const id = el.dataset.source; if (state.guides.has(id)) state.guides.delete(id); else state.guides.add(id); render(); },
  more: (el) => { state.moreOpen = !el.parentElement.open; state.revealed.clear(); },
  'key-save': saveKey,
  'key-remove': removeKey,
  'source-switch': switchSourceOn,
  'source-open-app': openSourceApp,
  'gh-start': githubStart,
  'gh-cancel': () => { send('github_device_cancel'); setGithubFlow({ state: 'idle', userCode: null, why: '' }); },
  'gh-sign-out': githubSignOut,
  link: (el) => send('open_link', { what: el.dataset.what }),
  'setting-flag': (el) => { state.settings[el.dataset.setting] = el.checked; save(); render(); },
  setting: (el) => { state.settings[el.dataset.setting] = el.dataset.value; if (el.dataset.setting === 'theme') { applyTheme(); bv.emit('theme', state.settings.theme).catch(ignore); } save(); render(); },
  'strip-on': (el) => {
    state.settings.strip = el.checked;
    if (!el.checked) state.settings.hideTray = false;
    send('strip_set', { on: el.checked });
    save();
    render();
  },
  'strip-vertical': (el) => { state.settings.stripVertical = el.checked; send('strip_layout', { vertical: el.checked }); save(); render(); },
  'strip-group': setStripGroup,
  'bar-group': setBarGroup,
  'hide-group-box': (el) => { const hidden = (Array.isArray(state.settings.hidden) ? state.settings.hidden : []).filter((g) => g !== el.dataset.group); state.settings.hidden = el.checked ? hidden : [...hidden, el.dataset.group]; save(); render(); },
  'alert-mark': (el) => { const n = Number(el.dataset.n); const marks = (Array.isArray(state.settings.alerts) ? state.settings.alerts : []).filter((m) => m !== n); state.settings.alerts = el.checked ? [...marks, n].sort((a, b) => a - b) : marks; save(); render(); },
  'test-notify': sendTestNotify,
  'qr-store': (el) => { state.ntfy.storeOpen = !el.parentElement.open; },
  'qr-topic': (el) => { state.ntfy.topicOpen = !el.parentElement.open; },
  'topic-auto': () => { state.settings.ntfyTopic = newTopic(); save(); render(); },
  'topic-own': () => { state.ntfy.own = true; render(); doc.querySelector('[data-change="topic"]')?.focus(); },
  'topic-test': testTopic,
  'lang-open': () => { state.langOpen = !state.langOpen; render(); },
  lang: (el) => { state.settings.lang = el.dataset.lang; state.langOpen = false; applyLanguage(); save(); render(); },
  'login-item': setLoginItem,
  dock: (el) => { state.settings.dock = el.checked; send('set_dock', { on: el.checked }); save(); render(); },
  demo: (el) => { state.settings.demo = el.checked; send('demo_set', { on: el.checked }); save(); render(); },
  'check-updates': () => checkUpdate(),
  back: () => setView(state.view === 'settings' && state.settingsFromWelcome && !state.settings.welcomed ? 'welcome' : 'main'),
  start: () => { state.settings.welcomed = true; save(); setView('main'); },
  quit: () => {
    if (state.quitAsked) { send('quit'); return; }
    state.quitAsked = true;
    render();
  },
  close: () => send('close_panel'),
  unpin: () => { state.pinned = false; send('set_pinned', { on: false }).then(() => send('close_panel')); render(); },
  'on-top': flipOnTop,
  layout: flipLayout,
  theme: flipTheme,
  'update-now': () => {
    state.update = { ...state.update, text: state.t('updating'), installing: true };
    render();
    bv.invoke('install_update').catch(() => { state.update = { ...state.update, text: state.t('updateInstallFailed'), installing: false }; render(); });
  },
  'toggle-group': (el) => { const id = el.dataset.group; if (state.opened.has(id)) state.opened.delete(id); else state.opened.add(id); render(); },
  'hide-group': (el) => { state.settings.hidden = toggleIn(Array.isArray(state.settings.hidden) ? state.settings.hidden : [], el.dataset.group); save(); render(); },
  mode: (el) => {
    const used = Array.isArray(state.settings.used) ? state.settings.used.filter((k) => k !== el.dataset.tool) : [];
    if (el.dataset.used === '1') used.push(el.dataset.tool);
    state.settings.used = used;
    save();
    render();
  },
  'claude-login': () => { send('claude_login'); state.claudeLoginOpened = true; render(); },
  'open-app': (el) => send('provider_open_app', { id: el.dataset.source }),
  'history-group': (el) => { state.historyGroup = el.dataset.group; render(); },
  'history-days': (el) => { state.historyDays = Number(el.dataset.days); render(); },
};

doc.addEventListener('click', (e) => {
  if (suppressClick) { suppressClick = false; e.stopPropagation(); return; }
  const el = e.target instanceof Element ? e.target.closest('[data-act]') : null;
  if (!el || el.disabled) return;
  // A button inside a group acts for itself, not for the group around it.
  ACTIONS[el.dataset.act]?.(el);
});

// ---- Pinning by the drag bar ----

doc.addEventListener('mousedown', (e) => {
  if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('data-drag-region')) return;
  if (state.pinned) return;
  state.pinned = true;
  send('set_pinned', { on: true });
  setTimeout(render, 800);
});

// ---- Card order: drag a heading, or Alt with an arrow key ----

let cardDrag = null;
let suppressClick = false;

function shownKeys() {
  return [...doc.querySelectorAll('#list > section.card')].map((s) => s.dataset.key);
}

function saveOrder(keys) {
  state.settings.cardOrder = savedOrder(keys, state.settings.cardOrder);
  save();
}

doc.addEventListener('pointerdown', (e) => {
  const head = e.target instanceof Element ? e.target.closest('[data-card-head]') : null;
  if (!head || e.button !== 0 || e.target.closest('button')) return;
  state.dragPressAt = now();
  cardDrag = { card: head.closest('section.card'), x: e.clientX, y: e.clientY, moving: false, before: shownKeys() };
});

doc.addEventListener('pointermove', (e) => {
  if (!cardDrag) return;
  if (!cardDrag.moving && Math.hypot(e.clientX - cardDrag.x, e.clientY - cardDrag.y) < 4) return;
  cardDrag.moving = true;
  cardDrag.card.classList.add('dragging');
  const list = doc.getElementById('list');
  const box = list.getBoundingClientRect();
  if (e.clientY < box.top + 24) list.scrollTop -= 12;
  else if (e.clientY > box.bottom - 24) list.scrollTop += 12;
  for (const other of list.querySelectorAll(':scope > section.card')) {
    if (other === cardDrag.card) continue;
    const r = other.getBoundingClientRect();
    if (e.clientY > r.top && e.clientY < r.bottom) {
      list.insertBefore(cardDrag.card, e.clientY < r.top + r.height / 2 ? other : other.nextSibling);
      break;
    }
  }
});

doc.addEventListener('pointerup', () => {
  if (!cardDrag) return;
  const drag = cardDrag;
  cardDrag = null;
  if (!drag.moving) return;
  suppressClick = true;
  setTimeout(() => { suppressClick = false; }, 0);
  drag.card.classList.remove('dragging');
  const keys = shownKeys();
  forget(doc.getElementById('list'));
  if (keys.join() !== drag.before.join()) saveOrder(keys);
  render();
});

doc.addEventListener('keydown', (e) => {
  const head = e.target instanceof Element ? e.target.closest('[data-card-head]') : null;
  if (!head || !e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
  e.preventDefault();
  const keys = shownKeys();
  const i = keys.indexOf(head.closest('section.card').dataset.key);
  const j = e.key === 'ArrowUp' ? i - 1 : i + 1;
  if (i < 0 || j < 0 || j >= keys.length) return;
  [keys[i], keys[j]] = [keys[j], keys[i]];
  saveOrder(keys);
  render();
  doc.querySelector(`section.card[data-key="${CSS.escape(keys[j])}"] [data-card-head]`)?.focus();
});

// ---- Width grip ----

let widthWish = null;
let widthBusy = false;
let widthDrag = null;

function askWidth(width, done) {
  widthWish = { width, done };
  if (widthBusy) return;
  widthBusy = true;
  const next = widthWish;
  widthWish = null;
  bv.invoke('panel_width_set', { width: next.width }).then((applied) => {
    if (typeof applied === 'number') state.appliedWidth = applied;
  }, ignore).then(() => {
    widthBusy = false;
    if (widthWish) askWidth(widthWish.width, widthWish.done);
    else if (!widthDrag && next.done && typeof state.appliedWidth === 'number') {
      state.settings.panelWidth = state.appliedWidth;
      save();
    }
  });
}

doc.addEventListener('pointerdown', (e) => {
  if (!(e.target instanceof Element) || e.target.id !== 'corner') return;
  widthDrag = { x: e.screenX, start: window.innerWidth };
  e.target.setPointerCapture?.(e.pointerId);
});
doc.addEventListener('pointermove', (e) => {
  if (widthDrag) askWidth(Math.round(widthDrag.start + e.screenX - widthDrag.x), false);
});
doc.addEventListener('pointerup', (e) => {
  if (!widthDrag) return;
  const end = Math.round(widthDrag.start + e.screenX - widthDrag.x);
  widthDrag = null;
  askWidth(end, true);
});
doc.addEventListener('dblclick', (e) => {
  if (e.target instanceof Element && e.target.id === 'corner') askWidth(380, true);
});

let lastWidth = window.innerWidth;
window.addEventListener('resize', () => {
  if (Math.abs(window.innerWidth - lastWidth) >= 0.5) { lastWidth = window.innerWidth; fit(); }
  checkScreen();
});

// ---- Screen size and visibility ----

function checkScreen() {
  const w = window.screen.availWidth;
  const h = window.screen.availHeight;
  if (w === state.screen.w && h === state.screen.h) return;
  state.screen = { w, h };
  const typing = doc.activeElement && ['INPUT', 'TEXTAREA'].includes(doc.activeElement.tagName);
  if (typing) return;
  updateStatusItems();
  render();
}

doc.addEventListener('visibilitychange', () => {
  const shown = doc.visibilityState === 'visible';
  if (shown) fit();
  bv.emit('panel-shown', shown).catch(ignore);
  checkScreen();
});

darkQuery.addEventListener('change', () => { applyTheme(); render(); });

// ---- Update check ----

async function checkUpdate() {
  try {
    const answer = await bv.invoke('check_update');
    if (answer && answer.newer === true && !answer.noBuild && typeof answer.latest === 'string') {
      const v = answer.latest;
      if (state.toldVersion !== v) {
        state.toldVersion = v;
        send('notify', { title: PRODUCT, body: state.t('updateAuto', { v }) });
      }
      state.update = { text: state.t('updateReady', { v }), ready: true };
      render();
    }
  } catch { /* the automatic check stays quiet */ }
}

// ---- Start-up ----

async function loadHistoryFile() {
  const text = await bv.invoke('history_read').catch(() => '');
  const loaded = loadHistory(typeof text === 'string' ? text : '', now());
  state.points = loaded.points;
  if (loaded.rewrite) send('history_replace', { text: loaded.text });
}

async function start() {
  bv.listen('refit', () => fit());
  bv.listen('theme-flip', flipTheme);
  bv.listen('on-top-flip', flipOnTop);
  bv.listen('layout-flip', flipLayout);
  bv.listen('start-why', () => setView('main'));

  const text = await bv.invoke('settings_read').catch(() => null);
  state.settings = readSettings(typeof text === 'string' ? text : '').settings;
  repair(state.settings);
  applyLanguage();
  applyTheme();
  if (typeof state.settings.panelWidth === 'number' && state.settings.panelWidth > 380) {
    send('panel_width_set', { width: state.settings.panelWidth });
  }
  new ResizeObserver(() => fit()).observe(world);
  bv.invoke('app_version').then((v) => { state.version = String(v); }, ignore);
  bv.invoke('error_reports_available').then((v) => { state.reportsAvailable = v === true; }, () => { state.reportsAvailable = false; });
  if (migrateGrok(state.settings)) send('settings_write', { text: settingsText(state.settings) });
  if (state.settings.demo === true) send('demo_set', { on: true });
  bv.listen('strip-order', (order) => {
    if (!Array.isArray(order)) return;
    state.settings.stripOrder = order;
    save();
  });
  send('strip_layout', { vertical: !!state.settings.stripVertical });
  if (state.settings.strip === true) send('strip_set', { on: true });
  updateStatusItems();
  state.view = state.settings.welcomed ? 'main' : 'welcome';
  loadKeys().then(() => loadGithub()).then(render, ignore);
  bv.invoke('is_pinned').then((on) => { state.pinned = on === true; render(); }, ignore);
  await loadHistoryFile();
  bv.listen('snapshot', onSnapshot);
  render();
  send('ready');
  checkUpdate();
  setInterval(checkUpdate, 6 * 3600e3);
  setInterval(() => { if (state.payload && !state.payload.demo) remind(ctx().visible); }, 60e3);
  setInterval(checkScreen, 1000);
}

start();
