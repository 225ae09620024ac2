// The strip page: the floating meter. It draws the items the panel computes, fits
// itself to the screen, and passes every change it wants on to the panel page or
// the native side. Logic lives in strip_model.js.
import { paintBackdrop } from './backdrop_art.js';
import { TABLES } from './locales/index.js';
import { chooseLanguage, translator } from './i18n.js';
import { readSettings } from './settings.js';
import { errorReporter } from './errors.js';
import { esc } from './text.js';
import { patchChildren, forget } from './patch.js';
import { createStripScene } from './strip_scene.js';
import { stageName } from './world_pack.js';
import { readItems, headLine, itemMarkup, FIT_STEPS, roomFor, dropIndex, movedEnough, resizeRequest, leastLeft } from './strip_model.js';

const bv = window.bv;
const doc = document;
const meter = doc.getElementById('strip');
const itemsBox = doc.getElementById('items');
const world = doc.getElementById('strip-world');
paintBackdrop(doc.documentElement);
const buttons = { onTop: doc.getElementById('on-top'), layout: doc.getElementById('layout'), theme: doc.getElementById('theme'),
  open: doc.getElementById('open') };
const english = TABLES.en;

const state = {
  items: null, waiting: null, stacked: false, fitStacked: false, panelShown: false, onTop: true, theme: 'auto',
  t: translator(english, english), told: { theme: false, onTop: false }, sceneMode: 'none', sceneHeight: 0,
  room: null, last: null, screenWidth: window.screen.availWidth, least: null, worldSent: 0,
};

const report = errorReporter((args) => bv.invoke('report_js_error', args), 'strip');
window.addEventListener('error', (e) => report(e.error ?? e.message));
window.addEventListener('unhandledrejection', (e) => report(e.reason));
const ignore = () => {};
const scene = createStripScene(bv, { meter, area: world, stageName: (id) => stageName(state.t, id), onHeight: (height, mode) => {
  state.sceneHeight = Math.round(height);
  state.sceneMode = mode ?? 'none';
  if (state.sceneMode !== 'none') doc.documentElement.dataset.backdrop = 'billabong';
  else delete doc.documentElement.dataset.backdrop;
  world.style.height = state.sceneHeight + 'px';
  if (state.items) fit();
} });

// ---- Look ----

const darkQuery = window.matchMedia('(prefers-color-scheme: dark)');
function applyTheme() {
  const dark = state.theme === 'dark' || (state.theme !== 'light' && darkQuery.matches);
  doc.documentElement.dataset.theme = dark ? 'dark' : 'light';
}
darkQuery.addEventListener('change', applyTheme);

function applyLang(setting) {
  const code = chooseLanguage(setting, navigator.language, TABLES);
  state.t = translator(TABLES[code], english);
  doc.documentElement.lang = code;
  labelButtons();
  if (state.items) draw();
}

function labelButtons() {
  const { t } = state;
  const title = (el, text) => { el.title = text; el.setAttribute('aria-label', text); };
  title(buttons.onTop, t(state.onTop ? 'onTopOn' : 'onTopOff'));
  buttons.onTop.innerHTML = `<svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true"><path d="M4 1h4l-.6 4 2.1 2H2.5l2.1-2z` +
    `M6 7v4.5" stroke="currentColor" stroke-width="1.1" fill="${state.onTop ? 'currentColor' : 'none'}"/></svg>`;
  buttons.onTop.setAttribute('aria-pressed', String(state.onTop));
  const stacked = state.stacked;
  title(buttons.layout, t(stacked ? 'stripRow' : 'stripVertical'));
  buttons.layout.textContent = stacked ? '⋯' : '☰';
  title(buttons.theme, t('themeFlip'));
  title(buttons.open, t(state.panelShown ? 'stripHide' : 'stripOpen'));
}

// ---- Drawing ----

let drag = null;
let pressedStart = false;

function onItems(list) {
  const items = readItems(list);
  if (drag || pressedStart) { state.waiting = items; return; }
  state.items = items;
  draw();
}

function markup(opts) {
  const stacked = state.fitStacked;
  const { head, items } = headLine(state.items, stacked);
  const out = head === null ? [] : [`<div class="head" data-drag-region>${head ? esc(head) : ''}</div>`];
  return out.concat(items.map((i) => itemMarkup(i, state.t, opts)));
}

function render(opts = {}) {
  meter.classList.toggle('stacked', state.fitStacked);
  meter.classList.toggle('tight', !!opts.tight);
  patchChildren(itemsBox, markup(opts));
  meter.classList.toggle('has-start', state.items.some((i) => i.start));
}

function draw() {
  if (!state.items) return;
  state.least = leastLeft(state.items);
  fit();
}

function room() {
  return roomFor(window.screen.availWidth, state.room);
}

// Row: the steps in turn until the meter fits, then stacked. Stacked: smaller type
// when taller than the screen allows.
function fit() {
  const wasStacked = state.fitStacked;
  const width = room();
  let chosen = null;
  if (!state.stacked) {
    state.fitStacked = false;
    for (const [i, step] of FIT_STEPS.entries()) {
      render(step);
      meter.dataset.fit = String(i);
      if (meter.scrollWidth <= width) { chosen = step; break; }
    }
  }
  if (!chosen) {
    state.fitStacked = true;
    meter.dataset.fit = 'stacked';
    render({});
    placeTools();
    if (meter.offsetHeight > window.screen.availHeight - 24) { render({ tight: true }); placeTools(); }
  } else {
    buttons.open.style.top = '';
    doc.querySelector('.tools').style.top = '';
  }
  if (wasStacked !== state.fitStacked) forget(itemsBox);
  scene.layout(state.fitStacked);
  labelButtons();
  requestAnimationFrame(sendSize);
}

// The tool buttons centred on the first line, at least 6 points from the top.
function placeTools() {
  const first = itemsBox.firstElementChild;
  const tools = doc.querySelector('.tools');
  if (!first) { tools.style.top = '6px'; return; }
  const top = first.offsetTop + first.offsetHeight / 2 - 12;
  tools.style.top = Math.max(6, top) + 'px';
}

function sendSize() {
  const box = meter.getBoundingClientRect();
  const { resize, world: sceneArgs, memory } = resizeRequest({ meterWidth: box.width, scrollWidth: meter.scrollWidth,
    meterHeight: box.height, stacked: state.fitStacked, sceneHeight: state.sceneHeight, roomMode: state.sceneMode === 'room' },
  state.last);
  state.last = memory;
  bv.invoke('strip_resize', resize).catch(ignore);
  scene.fitted();
  // The native band starts at 0: only a change is told.
  if (sceneArgs.height !== state.worldSent) {
    state.worldSent = sceneArgs.height;
    bv.invoke('strip_world', sceneArgs).catch(ignore);
  }
}

// ---- Screen watching ----

let refits = [];
function screenChanged() {
  const w = window.screen.availWidth;
  if (w === state.screenWidth) return;
  state.screenWidth = w;
  refits.forEach(clearTimeout);
  if (!state.items) return;
  fit();
  refits = [setTimeout(fit, 1500), setTimeout(fit, 4000)];
}
setInterval(screenChanged, 500);
window.addEventListener('resize', screenChanged);

// ---- Reordering by the names ----

const itemIds = () => [...itemsBox.querySelectorAll('.item')].map((el) => el.dataset.id ?? '');

itemsBox.addEventListener('pointerdown', (e) => {
  const name = e.target instanceof Element ? e.target.closest('.name') : null;
  if (!name || e.button !== 0) return;
  drag = { item: name.closest('.item'), from: { x: e.clientX, y: e.clientY }, moving: false, before: itemIds() };
  name.setPointerCapture?.(e.pointerId);
});

doc.addEventListener('pointermove', (e) => {
  if (!drag) return;
  if (!drag.moving && !movedEnough(drag.from, { x: e.clientX, y: e.clientY })) return;
  drag.moving = true;
  drag.item.classList.add('dragging');
  const others = [...itemsBox.querySelectorAll('.item')].filter((el) => el !== drag.item);
  const mids = others.map((el) => {
    const r = el.getBoundingClientRect();
    return state.fitStacked ? r.top + r.height / 2 : r.left + r.width / 2;
  });
  const i = dropIndex(mids, state.fitStacked ? e.clientY : e.clientX);
  const anchor = others[i] ?? null;
  if (anchor) itemsBox.insertBefore(drag.item, anchor);
  else itemsBox.appendChild(drag.item);
});

function endDrag() {
  if (!drag) return;
  const done = drag;
  drag = null;
  done.item.classList.remove('dragging');
  forget(itemsBox);
  if (done.moving) {
    const ids = itemIds();
    if (ids.join('\n') !== done.before.join('\n')) {
      const byId = new Map(state.items.map((i) => [i.id, i]));
      state.items = ids.map((id) => byId.get(id)).filter(Boolean);
      bv.invoke('strip_reorder', { ids }).catch(ignore);
    }
  }
  releaseWaiting();
}
doc.addEventListener('pointerup', endDrag);
doc.addEventListener('pointercancel', endDrag);

function releaseWaiting() {
  if (state.waiting) { state.items = state.waiting; state.waiting = null; }
  draw();
}

// ---- Buttons ----

function askPanelShown() {
  bv.invoke('strip_panel_shown').then((shown) => { state.panelShown = shown === true; labelButtons(); }, ignore);
}

buttons.open.addEventListener('click', () => { bv.invoke('strip_open_panel').catch(ignore).then(askPanelShown); });
buttons.open.addEventListener('pointerenter', askPanelShown);
buttons.open.addEventListener('focus', askPanelShown);
window.addEventListener('focus', askPanelShown);
buttons.theme.addEventListener('click', () => bv.emit('theme-flip').catch(ignore));
buttons.onTop.addEventListener('click', () => bv.emit('on-top-flip').catch(ignore));
buttons.layout.addEventListener('click', () => bv.emit('layout-flip').catch(ignore));

itemsBox.addEventListener('pointerdown', (e) => {
  if (e.target instanceof Element && e.target.closest('.start')) pressedStart = true;
});
doc.addEventListener('pointerup', () => { if (pressedStart) { pressedStart = false; setTimeout(() => { if (state.waiting) releaseWaiting(); }, 0); } });
itemsBox.addEventListener('click', (e) => {
  const button = e.target instanceof Element ? e.target.closest('.start') : null;
  if (!button || button.disabled) return;
  bv.emit(button.dataset.why ? 'start-why' : 'start-now', button.dataset.start).catch(ignore);
});

// ---- Start-up ----

function setStacked(stacked) {
  if (stacked === state.stacked) return;
  state.stacked = stacked;
  forget(itemsBox);
  labelButtons();
  draw();
}

async function start() {
  doc.documentElement.dataset.world = 'classic';
  bv.listen('strip-items', onItems);
  bv.listen('strip-layout', (v) => setStacked(v === true));
  // The width told holds only for the screen width it was told for.
  // Every resize is answered with "strip-room": only a room that changed re-fits,
  // or the two would resize each other without end.
  bv.listen('strip-room', (width) => {
    if (typeof width !== 'number' || !Number.isFinite(width)) return;
    const before = room();
    state.room = { screen: window.screen.availWidth, width };
    if (room() !== before) draw();
  });
  bv.listen('panel-shown', (v) => { state.panelShown = v === true; labelButtons(); });
  bv.listen('theme', (v) => { state.told.theme = true; state.theme = typeof v === 'string' ? v : 'auto'; applyTheme(); });
  bv.listen('on-top', (v) => { state.told.onTop = true; state.onTop = v !== false; labelButtons(); });
  bv.listen('lang', (v) => applyLang(typeof v === 'string' ? v : 'auto'));
  bv.listen('strip-shown', ignore);
  applyTheme();
  labelButtons();
  const layout = bv.invoke('strip_layout_get').then((v) => setStacked(v === true), ignore);
  const settings = bv.invoke('settings_read').then((text) => {
    const { settings: s, ok } = readSettings(typeof text === 'string' ? text : '');
    // Unreadable settings keep English until "lang" arrives.
    if (ok) applyLang(s.lang);
    if (!state.told.theme) { state.theme = s.theme; applyTheme(); }
    if (!state.told.onTop) { state.onTop = s.onTop !== false; labelButtons(); }
    if (typeof s.world === 'string') doc.documentElement.dataset.world = s.world;
  }, ignore).finally(() => scene.lookKnown());
  await Promise.all([layout, settings]);
  const items = await bv.invoke('strip_items').catch(() => null);
  if (!state.items) onItems(items);
  world.style.height = state.sceneHeight + 'px';
}

start();
