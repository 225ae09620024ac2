// The panel page: start-up, the handling of each state payload, views, rendering
// with child patching, window fitting, and the page's buttons and drags. Logic
// lives in the imported modules; this file wires it to the document and bv.
import { paintBackdrop } from './backdrop_art.js';
import { TABLES } from './locales/index.js';
import { chooseLanguage, translator, PRODUCT } from './i18n.js';
import { readSettings, repair, migrateGrok, settingsText } from './settings.js';
import { buildGroups, visibleGroups } from './gauges.js';
import { quotaState } from './quota.js';
import { checkAlerts, checkSignedOut } from './alerts.js';
import { checkReminders } from './reminders.js';
import { loadHistory, dropAfter, payloadPoints, historyText, pointLine } from './history.js';
import { statusLists, learnStripGroups, stripGroups, trayGroups } from './status_items.js';
import { isHidden } from './sources.js';
import { savedOrder } from './cards.js';
import { accountLabel } from './accounts.js';
import { errorReporter } from './errors.js';
import { patchChildren, forget } from './patch.js';
import { dragBar, footer, updateLine, mainItems, historyItems, frameItems } from './views.js';
import { settingsItems, welcomeItems } from './settings_views.js';
import { SOURCES as ALL_SOURCES, sourceById, sourceLabel } from './sources.js';
import { sourceView, readGithub, sameGithub, readFlow, cutWhy, readKeyState, keyTexts, keySaveFailure, switchSource }
  from './source_settings.js';
import { newTopic, cleanTopic, pollsPhone } from './phone.js';
import { autostartBlock, accountsBlock, phoneBlock, consentItems, firstTargets, startButtonMarkup, reasonLineMarkup } from './screens.js';
import { readAutoStart, readTime, readInterval, setNick, forgetAccount, reasonText, targetName, targetWord, startMessage,
  pruneMessages, accountNumber } from './autostart.js';
import { stateFromError } from './quota.js';
import { createScene } from './panel_scene.js';
import { worldBlock } from './world_views.js';
import { stageName } from './world_pack.js';

const bv = window.bv;
const doc = document;
const app = doc.getElementById('app');
const world = doc.getElementById('world');
paintBackdrop(doc.documentElement);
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
  revealIds: [],
  revealUntil: null,
  // Auto-start, start-now, accounts and phone
  autoState: null,
  agyConsentOpen: false,
  intervalTyped: null,
  accountsState: null,
  acctAsk: null,
  acctMessages: {},
  phoneState: null,
  phoneAsk: null,
  phoneMessage: null,
  startState: null,
  startMessages: new Map(),
  consentTarget: null,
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

const scene = createScene({
  bv, world, t: () => state.t, stageName: (id) => stageName(state.t, id),
  labelOf: (id) => { const source = sourceById(id); return source ? sourceLabel(state.t, source) : id; },
  onShown: (on) => {
    if (on) doc.documentElement.dataset.scene = '1'; else delete doc.documentElement.dataset.scene;
    applyBackdrop();
    fit();
  },
  onPack: () => { if (state.view === 'settings') render(); },
});

// The world's tones while its scene is shown, dropped while the settings are open.
function applyBackdrop() {
  const on = doc.documentElement.dataset.scene === '1' && state.view !== 'settings';
  if (on) doc.documentElement.dataset.backdrop = 'billabong'; else delete doc.documentElement.dataset.backdrop;
}

function worldSettings() {
  let pack = null;
  let sound = false;
  try { pack = localStorage.getItem('world.pack'); sound = localStorage.getItem('world.sound') === '1'; } catch { /* none */ }
  return { stages: scene.stages(), stage: scene.stage(), on: pack !== 'off', sound };
}

function setStored(key, value) {
  try { if (value == null) localStorage.removeItem(key); else localStorage.setItem(key, value); } catch { /* refused */ }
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
    autoState: state.autoState, agyConsentOpen: state.agyConsentOpen, intervalTyped: state.intervalTyped,
    accountsState: state.accountsState, acctAsk: state.acctAsk, acctMessages: state.acctMessages, defaultSignIn: defaultSignIn(),
    phoneState: state.phoneState, phoneAsk: state.phoneAsk, phoneMessage: state.phoneMessage,
    accountLabelOf: labelOfAccount,
    startButton: (g) => startButtonMarkup(state.t, g.wake, targetWord(state.startState, g.wake), state.startMessages.get(g.wake),
      startLabel(g.wake)),
    reasonLine: reasonLiner(),
    src: sourcesCtx(), ntfy: state.ntfy, notifySent: state.notifySent, loginOn: state.loginOn, langOpen: state.langOpen,
  };
}

// The reason line goes under the first place a target is shown in one render.
function reasonLiner() {
  const shown = new Set();
  return (g) => {
    if (!g.wake || shown.has(g.wake)) return '';
    shown.add(g.wake);
    return reasonLineMarkup(g.wake, state.startMessages.get(g.wake));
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
  const { trayItems, stripItems } = statusLists(c.groups, state.settings, c, startOf);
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
    : state.view === 'settings' ? settingsItems({ ...c, extraBlocks: { world: worldBlock(c, worldSettings()), autostart: autostartBlock(c), accounts: accountsBlock(c), phone: phoneBlock(c) } })
      : state.view === 'welcome' ? welcomeItems(c) : state.view === 'consent' ? consentItems(c) : frameItems(c);
  if (state.view === 'main') { state.detectAsked = false; state.revealed.clear(); } else if (state.view === 'settings' || state.view === 'welcome') detect();
  patchChildren(doc.getElementById('top'), [dragBar(c)]);
  patchChildren(doc.getElementById('list'), items);
  patchChildren(doc.getElementById('upd'), state.view === 'main' && state.update ? [updateLine(c)] : []);
  patchChildren(doc.getElementById('foot'), [footer(c)]);
  doc.getElementById('list').scrollTop = scroll;
  moveShortTexts();
  applyBackdrop();
  state.quota = quotaState(state.payload, state.settings, c.groups, c.now);
  scene.update(state.payload ? state.quota : null, state.view === 'main');
  fit();
}

// A start-now status that does not fit its box is hidden; its short word then
// leads the target's reason line instead.
function moveShortTexts() {
  const moved = new Set();
  for (const el of doc.querySelectorAll('.start-status')) {
    el.classList.remove('overflow');
    if (el.scrollWidth > el.clientWidth + 0.5) { el.classList.add('overflow'); moved.add(el.dataset.status); }
  }
  for (const line of doc.querySelectorAll('.start-why')) line.classList.toggle('short-moved', moved.has(line.dataset.why));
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
      if (state.view === 'settings' && state.revealUntil !== null && (state.revealUntil === 0 || now() < state.revealUntil)) revealRows();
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
  reloadStarts();
  if (state.view === 'settings') { reloadPhone(); reloadAccounts(); }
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
  state.revealIds = ids;
  state.revealUntil = 0; // set by the next fit
}

// The first revealed row (or the source block's head) in view, held for 2 s after the fit.
function revealRows() {
  if (state.revealUntil === 0) state.revealUntil = now() + 2000;
  const first = state.revealIds.map((id) => doc.querySelector(`[data-row="${CSS.escape(id)}"]`)).find(Boolean) ??
    doc.querySelector('[data-block="sources"]');
  first?.scrollIntoView({ block: 'start' });
}

function openSettings(fromWelcome) {
  state.settingsFromWelcome = fromWelcome;
  state.quitAsked = false;
  state.view = 'settings';
  scene.settingsOpened();
  render();
  bv.invoke('autostart_get').then((on) => { state.loginOn = on === true; render(); }, ignore);
  reloadAuto();
  reloadAccounts();
  reloadPhone();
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

// The groups the status item shows now, plus or minus the one changed; ids of
// groups that no longer exist drop out.
function setBarGroup(el) {
  const c = ctx();
  const shown = trayGroups(c.groups, state.settings).map((g) => g.id).filter((id) => id !== el.dataset.group);
  state.settings.bar = el.checked ? [...shown, el.dataset.group] : shown;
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

// From the strip: the main view with the target's reason line (or button) in the middle.
function startWhy(target) {
  setView('main');
  send('strip_show_panel');
  requestAnimationFrame(() => {
    const sel = `[data-why="${CSS.escape(String(target))}"], [data-act="start-now"][data-target="${CSS.escape(String(target))}"]`;
    const el = doc.querySelector(sel);
    el?.scrollIntoView({ block: 'center' });
    doc.querySelector(`[data-act="start-now"][data-target="${CSS.escape(String(target))}"]`)?.focus();
  });
}

// ---- Auto-start ----

const reloadAuto = () => bv.invoke('autostart_state').then((st) => {
  state.autoState = st && typeof st === 'object' ? st : null;
  if (state.view === 'settings') render();
}, ignore);

function writeAuto(change) {
  state.settings.autoStart = { ...readAutoStart(state.settings.autoStart), ...change };
  save();
  render();
  reloadAuto();
}

function autoTarget(el) {
  const auto = readAutoStart(state.settings.autoStart);
  const target = el.dataset.target;
  if (!el.checked && auto.targets.length === 1 && auto.targets[0] === target) { el.checked = true; return; }
  const chosen = el.checked ? [...auto.targets.filter((x) => x !== target), target] : auto.targets.filter((x) => x !== target);
  writeAuto({ targets: readAutoStart({ targets: chosen }).targets });
}

// ---- Accounts ----

const accountEmail = (id) => (Array.isArray(state.accountsState?.list) ? state.accountsState.list.find((a) => a.id === id)?.email : null);

// The default accounts' sign-in: out, in or waiting.
function defaultSignIn() {
  const p = state.payload ?? {};
  const of = (tool, reading, error) => {
    if (error && stateFromError(error) === 'auth_needed') return 'out';
    if (state.accountsState?.defaults?.[tool] || (reading && !error)) return 'in';
    return 'waiting';
  };
  return { claude: of('claude', p.claude, p.claudeError), codex: of('codex', p.codex, p.codexError) };
}

let accountsKey = '';
const reloadAccounts = () => bv.invoke('accounts_state').then((st) => {
  const next = st && typeof st === 'object' ? st : null;
  const key = JSON.stringify([next, defaultSignIn()]);
  state.accountsState = next;
  if (key === accountsKey || typingInField()) return;
  accountsKey = key;
  if (state.view === 'settings') render();
}, ignore);

async function accountLogin(el) {
  const { account, tool } = el.dataset;
  const main = account === tool;
  const cmd = main ? (tool === 'claude' ? 'claude_login' : 'codex_login') : 'account_login';
  try {
    await bv.invoke(cmd, main ? {} : { id: account });
    state.acctMessages[account] = 'acctOpened';
  } catch { state.acctMessages[account] = 'acctFailed'; }
  render();
}

async function accountAdd(el) {
  const tool = el.dataset.tool;
  const off = Array.isArray(state.settings.acctOff) ? state.settings.acctOff : [];
  if (off.includes(tool)) { state.settings.acctOff = off.filter((x) => x !== tool); save(); render(); return; }
  try {
    const answer = await bv.invoke('account_add', { tool });
    if (answer && typeof answer.id === 'string') state.acctMessages[answer.id] = 'acctOpened';
  } catch { state.acctMessages[tool] = 'acctFailed'; }
  await reloadAccounts();
  render();
}

async function accountRemove(el) {
  const { account, tool, main } = el.dataset;
  state.acctAsk = null;
  if (main) {
    const off = Array.isArray(state.settings.acctOff) ? state.settings.acctOff : [];
    if (!off.includes(tool)) state.settings.acctOff = [...off, tool];
    save();
    render();
    return;
  }
  try {
    await bv.invoke('account_remove', { id: account });
    forgetAccount(state.settings, account);
    if (state.payload && Array.isArray(state.payload.accounts)) {
      state.payload = { ...state.payload, accounts: state.payload.accounts.filter((a) => a?.id !== account) };
    }
    save();
  } catch (error) { state.acctMessages[account] = 'acctFailed'; }
  await reloadAccounts();
  render();
}

// ---- Phone ----

let phoneKey = '';
const reloadPhone = () => bv.invoke('phone_state').then((st) => {
  const next = st && typeof st === 'object' ? st : null;
  state.phoneState = next;
  const key = JSON.stringify(next);
  if (key === phoneKey) return;
  phoneKey = key;
  if (state.view === 'settings' && !typingInField()) render();
}, ignore);

// Every 15 s while a pairing is under way and the settings view is shown.
setInterval(() => { if (pollsPhone(state.phoneState, state.view) && doc.visibilityState === 'visible') reloadPhone(); }, 15e3);

function phoneSeen() {
  if (state.phoneState?.removedByPhone) send('phone_notice_seen');
}

async function phoneCommand(cmd, args, onError) {
  phoneSeen();
  state.phoneMessage = null;
  let answer = null;
  try { answer = await bv.invoke(cmd, args); } catch (error) { state.phoneMessage = onError?.(String(error)) ?? null; }
  await reloadPhone();
  render();
  return answer;
}

// ---- Start now ----

const labelOfAccount = (id) => accountLabel(state.t, state.settings, id, accountEmail(id), accountNumber(id));
const startLabel = (target) => targetName(target, labelOfAccount);

function startTexts(target, kindKey, reason) {
  const name = startLabel(target);
  const short = state.t(kindKey);
  return { short, full: `${name}: ${short}${reason ? ` (${reason})` : ''}`, reason };
}

let startTimer = null;
function scheduleStartExpiry() {
  clearTimeout(startTimer);
  const next = Math.min(...[...state.startMessages.values()].filter((m) => m.kind !== 'busy').map((m) => m.expires));
  if (Number.isFinite(next)) startTimer = setTimeout(() => { pruneStarts(); render(); updateStatusItems(); }, Math.max(0, next - now()) + 5);
}

function startWords(st) {
  const words = {};
  for (const target of ['claudeCode', 'codex', 'antigravityGemini', 'antigravityClaude']) words[target] = targetWord(st, target);
  for (const id of Object.keys(st?.accounts ?? {})) {
    const tool = id.startsWith('claude') ? 'claudeCode' : 'codex';
    words[`${tool}@${id}`] = targetWord(st, `${tool}@${id}`);
  }
  return words;
}

function pruneStarts(before) {
  const words = startWords(state.startState);
  pruneMessages(state.startMessages, now(), words, before ?? words);
  scheduleStartExpiry();
}

const reloadStarts = () => bv.invoke('start_now_state').then((st) => {
  const before = startWords(state.startState);
  const consentBefore = state.startState?.agyConsent;
  state.startState = st && typeof st === 'object' ? st : null;
  if (consentBefore !== state.startState?.agyConsent) {
    for (const target of ['antigravityGemini', 'antigravityClaude']) if (state.startMessages.get(target)?.kind !== 'busy') state.startMessages.delete(target);
  }
  pruneStarts(before);
  updateStatusItems();
  if (state.view === 'main') render();
}, ignore);

function setStart(target, kind, key, reason) {
  state.startMessages.set(target, startMessage(kind, now(), startTexts(target, key, reason)));
  scheduleStartExpiry();
}

function needsConsent(target) {
  return target.startsWith('antigravity') && state.startState?.agyConsent !== true && !readAutoStart(state.settings.autoStart).agyConsent;
}

async function startNow(target, fromStrip = false) {
  if (state.startMessages.get(target)?.kind === 'busy') return;
  if (targetWord(state.startState, target) === 'signedOut') {
    setStart(target, 'out', 'startNowOut');
    render();
    updateStatusItems();
    return;
  }
  if (needsConsent(target)) {
    state.consentTarget = target;
    if (fromStrip) send('strip_show_panel');
    setView('consent');
    return;
  }
  setStart(target, 'busy', 'startNowBusy');
  render();
  updateStatusItems();
  const name = startLabel(target);
  try {
    const answer = await bv.invoke('start_now', { target });
    const outcome = answer?.outcome;
    const computes = ['ok', 'exit', 'timeout', 'notReady', 'noStart'].includes(outcome);
    const reason = computes ? reasonText(state.t, answer, name) : null;
    if (outcome === 'ok') setStart(target, 'ok', 'startNowOk', reason);
    else if (outcome === 'signedOut') setStart(target, 'out', 'startNowOut');
    else if (outcome === 'needsConsent') {
      state.startMessages.delete(target);
      state.consentTarget = target;
      if (fromStrip) send('strip_show_panel');
      setView('consent');
    } else if (outcome === 'busy') state.startMessages.delete(target);
    else setStart(target, 'fail', 'startNowFail', reason);
  } catch { setStart(target, 'fail', 'startNowFail', null); }
  await reloadStarts();
  render();
  updateStatusItems();
}

// The start member of a strip item: the group's target and the message shown.
function startOf(g) {
  if (!g.wake || targetWord(state.startState, g.wake) === 'no') return null;
  const m = state.startMessages.get(g.wake);
  const out = targetWord(state.startState, g.wake) === 'signedOut';
  const label = m ? m.full : state.t(out ? 'startNowOutFull' : 'startNow', { name: startLabel(g.wake) });
  return { target: g.wake, kind: m?.kind ?? null, label, why: m?.kind === 'fail' || m?.kind === 'out' };
}

const CHANGES = {
  'as-time': (el) => {
    const time = readTime(el.value);
    if (time === null) { el.value = readAutoStart(state.settings.autoStart).time; return; }
    writeAuto({ time });
  },
  'as-interval': (el) => {
    const interval = readInterval(el.value);
    state.intervalTyped = interval === null ? el.value : null;
    if (interval === null) { render(); return; }
    writeAuto({ interval });
  },
  'acct-nick': (el) => { setNick(state.settings, el.dataset.account, el.value); el.value = state.settings.accountNicks[el.dataset.account] ?? ''; save(); render(); },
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
  'check-updates': checkUpdateByHand,
  'as-on': (el) => {
    const auto = readAutoStart(state.settings.autoStart);
    writeAuto({ on: el.checked, targets: el.checked && !auto.targets.length ? firstTargets(state.autoState) : auto.targets });
  },
  'as-target': autoTarget,
  'as-repeat': (el) => writeAuto({ repeat: el.checked }),
  'as-agy-remind': () => { state.agyConsentOpen = false; writeAuto({ agyMode: 'remind', agyConsent: false }); },
  'as-agy-auto': () => {
    if (readAutoStart(state.settings.autoStart).agyConsent) writeAuto({ agyMode: 'auto' });
    else { state.agyConsentOpen = true; render(); }
  },
  'as-consent': () => { state.agyConsentOpen = false; writeAuto({ agyMode: 'auto', agyConsent: true }); },
  'consent-accept': () => {
    state.settings.autoStart = { ...readAutoStart(state.settings.autoStart), agyConsent: true };
    save();
    const target = state.consentTarget;
    state.consentTarget = null;
    setView('main');
    if (target) startNow(target);
  },
  'start-now': (el) => startNow(el.dataset.target),
  'acct-login': accountLogin,
  'acct-add': accountAdd,
  'acct-remove-ask': (el) => { state.acctAsk = el.dataset.account; render(); },
  'acct-keep': () => { state.acctAsk = null; render(); },
  'acct-remove': accountRemove,
  'ph-pair': () => phoneCommand('phone_pair_start', {}, (e) => (e.includes('full') ? 'phMaxSaid' : 'phNoRelay')),
  'ph-cancel': () => phoneCommand('phone_pair_cancel', {}),
  'ph-confirm': async (el) => {
    const matches = el.dataset.matches === '1';
    const ok = await phoneCommand('phone_pair_confirm', { matches }, () => 'phSaveFailed');
    if (state.phoneMessage !== 'phSaveFailed') state.phoneMessage = matches && ok !== false ? 'phDone' : 'phNotPaired';
    render();
  },
  'ph-remove-ask': (el) => { phoneSeen(); state.phoneAsk = el.dataset.phone; render(); },
  'ph-keep': () => { phoneSeen(); state.phoneAsk = null; render(); },
  'ph-remove': async (el) => {
    state.phoneAsk = null;
    const told = await phoneCommand('phone_unpair', { id: el.dataset.phone }, () => 'phRemovedLocal');
    if (state.phoneMessage === null) state.phoneMessage = told === true ? 'phRemoved' : 'phRemovedLocal';
    render();
  },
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
  'world-stage': (el) => { scene.setStage(el.dataset.stage); render(); },
  'world-on': (el) => {
    if (el.checked) {
      let before = null;
      try { before = localStorage.getItem('world.pack.before'); } catch { /* none */ }
      setStored('world.pack', before || 'revazeru-maailm');
      scene.start();
    } else {
      let pack = null;
      try { pack = localStorage.getItem('world.pack'); } catch { /* none */ }
      setStored('world.pack.before', pack && pack !== 'off' ? pack : 'revazeru-maailm');
      setStored('world.pack', 'off');
      scene.stop();
    }
    render();
  },
  'world-sound': (el) => { setStored('world.sound', el.checked ? '1' : '0'); scene.soundChanged(); render(); },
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

// The About block's button: every outcome is shown, a failure too.
async function checkUpdateByHand() {
  state.update = { text: state.t('checking') };
  render();
  try {
    const answer = await bv.invoke('check_update');
    if (answer && answer.newer === true && answer.noBuild) state.update = { text: state.t('updateNoBuild') };
    else if (answer && answer.newer === true && typeof answer.latest === 'string') {
      state.update = { text: state.t('updateReady', { v: answer.latest }), ready: true };
    } else state.update = { text: state.t('upToDate', { v: String(answer?.current ?? state.version) }) };
  } catch { state.update = { text: state.t('updateFailed') }; }
  render();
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
  bv.listen('start-why', (target) => startWhy(target));
  bv.listen('start-now', (target) => { if (typeof target === 'string') startNow(target, true); });
  bv.listen('autostart', () => { if (state.view === 'settings') reloadAuto(); });
  bv.listen('autostart-remind', (p) => {
    const time = p && typeof p.time === 'string' ? p.time : '';
    send('notify', { title: state.t('asReminderTitle', { time }), body: state.t('asReminderBody') });
  });
  bv.listen('phone', () => reloadPhone());

  const text = await bv.invoke('settings_read').catch(() => null);
  state.settings = readSettings(typeof text === 'string' ? text : '').settings;
  repair(state.settings);
  applyLanguage();
  applyTheme();
  if (typeof state.settings.panelWidth === 'number' && state.settings.panelWidth > 380) {
    send('panel_width_set', { width: state.settings.panelWidth });
  }
  new ResizeObserver(() => fit()).observe(world);
  scene.start();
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
