// The strip's scene: the mode ("none", "edge" on the meter's top edge, or "room", a
// small picture of the chosen stage above a stacked meter), and the native engine
// of the window "strip" driven with the moods the panel tells.
import { BUILTIN_PACK, PACK_FOLDER, BIRD_SHARE, checkManifest, stageOf, perchRow } from './world_pack.js';
import { NativeDriver, edgeOf, edgeChanged } from './native_driver.js';

const S = 1000;
export const EDGE_HEIGHT = 130 * 1.3;
const WIN = 'strip';

const stored = (k) => { try { return window.localStorage.getItem(k); } catch { return null; } };

// The mode once the look is known.
export function sceneMode({ lookKnown, stripCats, packOff, stacked, roomFailed }) {
  if (!lookKnown) return null;
  if (stripCats === '0' || packOff) return 'none';
  return stacked && !roomFailed ? 'room' : 'edge';
}

// hooks: {meter (element), area (element), onHeight(h, mode), stageName(id)}
export function createStripScene(bv, hooks) {
  const ignore = () => {};
  const send = (cmd, args) => bv.invoke(cmd, { ...args, win: WIN }).catch(ignore);
  const reduced = window.matchMedia('(prefers-reduced-motion: reduce)');
  let lookKnown = false;
  let stacked = false;
  let roomFailed = false;
  let mode = null;
  let gen = 0;
  let running = false;
  let driver = null;
  let timer = null;
  let shown = true;
  let mood = 'unknown';
  let edgeSent = null;
  let pack = null;
  let room = null;
  let lastHeight = 0;

  async function loadPack() {
    if (pack || roomFailed) return pack;
    try {
      const r = await fetch(`${PACK_FOLDER}${BUILTIN_PACK}/manifest.json`, { cache: 'no-store' });
      const checked = checkManifest(r.ok ? await r.json() : null);
      if (checked.ok) pack = checked.pack;
    } catch { /* no pack */ }
    return pack;
  }

  function buildRoom() {
    hooks.area.replaceChildren();
    room = null;
    if (mode !== 'room' || !pack) return;
    const stage = stageOf(pack, stored('world.stage'));
    if (!stage) { roomFailed = true; return; }
    room = document.createElement('div');
    room.className = 'room';
    room.dataset.stage = stage.id;
    room.setAttribute('role', 'img');
    room.setAttribute('aria-label', hooks.stageName?.(stage.id) ?? stage.id);
    const img = document.createElement('img');
    img.src = `${PACK_FOLDER}${BUILTIN_PACK}/${stage.backdrop}`;
    img.alt = '';
    img.draggable = false;
    room.appendChild(img);
    hooks.area.appendChild(room);
  }

  function size() {
    if (mode === 'room' && pack) {
      const width = Math.max(280, hooks.meter.getBoundingClientRect().width);
      const height = (width * pack.stage.height) / pack.stage.width;
      if (room) Object.assign(room.style, { width: width + 'px', height: height + 'px' });
      return { width, height };
    }
    return null;
  }

  const modeInput = () => ({ lookKnown, stripCats: stored('world.stripCats'), packOff: stored('world.pack') === 'off',
    stacked, roomFailed });

  async function choose() {
    let next = sceneMode(modeInput());
    if (next === 'room' && !(await loadPack())) { roomFailed = true; next = sceneMode(modeInput()); }
    if (next === mode) { buildRoom(); place(); return; }
    mode = next;
    stop();
    buildRoom();
    const box = size();
    // The edge area is only room for the engine's birds: it opens once the engine runs.
    const height = mode === 'room' && box ? box.height : 0;
    hooks.onHeight(height, mode);
    lastHeight = Math.round(height);
    if (mode === 'room' || mode === 'edge') start();
  }

  async function start() {
    const my = ++gen;
    const answer = await bv.invoke('cats_native_start', { cats: null, win: WIN }).catch(() => null);
    if (my !== gen) {
      if (answer && answer.ok === true) send('cats_native_stop', {});
      return;
    }
    if (!answer || answer.ok !== true) return;
    running = true;
    if (mode === 'edge') { lastHeight = Math.round(EDGE_HEIGHT); hooks.onHeight(EDGE_HEIGHT, mode); }
    edgeSent = null;
    driver = new NativeDriver({ rand: Math.random, greets: false,
      sleepAfterS: Number(stored('world.native.sleepAfterS')) || undefined });
    step();
    timer = setInterval(step, S);
  }

  function stop() {
    gen++;
    clearInterval(timer);
    timer = null;
    if (running) send('cats_native_stop', {});
    running = false;
    driver = null;
  }

  // The birds' edge: the room's perch row, or the meter's top edge.
  function place() {
    if (!running) return;
    let edge;
    if (mode === 'room' && room) {
      const box = room.getBoundingClientRect();
      edge = edgeOf(box, perchRow(room.dataset.stage), BIRD_SHARE);
    } else {
      const m = hooks.meter.getBoundingClientRect();
      edge = { left: m.left, top: m.top, width: m.width, scale: 130 / m.width };
    }
    if (edge.width > 0 && edgeChanged(edgeSent, edge)) { edgeSent = edge; send('cats_stage', edge); }
  }

  function step() {
    if (!running || !driver) return;
    const now = Date.now();
    const seen = document.visibilityState === 'visible' && shown;
    if (seen) { size(); place(); }
    if (driver.shouldAskIdle(now)) {
      driver.asked(now);
      bv.invoke('user_idle_seconds').then((s) => { if (typeof s === 'number') driver?.idleAnswer(s, Date.now()); }, ignore);
    }
    for (const c of driver.step({ now, seen, reduced: reduced.matches, mood })) if (c.cmd) send(c.cmd, c.args);
  }

  bv.listen('world-moods', (m) => { if (m && typeof m.w === 'string') { mood = m.w; step(); } });
  bv.listen('strip-shown', (v) => { shown = v !== false; step(); });
  bv.listen('cats-event-strip', (e) => {
    if (e && e.t === 'clicked' && typeof e.cat === 'string') driver?.clicked(e.cat, e.woke === true, Date.now());
  });
  document.addEventListener('visibilitychange', step);
  reduced.addEventListener('change', step);
  // The panel stores the stage; another page's storage change arrives as an event.
  window.addEventListener('storage', (e) => {
    if (e.key === 'world.stage' && mode === 'room') { buildRoom(); size(); place(); }
    if (e.key === 'world.stripCats' || e.key === 'world.pack') choose();
  });
  for (const type of ['pointermove', 'keydown', 'wheel']) document.addEventListener(type, () => driver?.input(Date.now()), { passive: true });

  return {
    lookKnown() { if (!lookKnown) { lookKnown = true; choose(); } },
    layout(isStacked) { if (isStacked !== stacked) { stacked = isStacked; if (lookKnown) choose(); } },
    fitted() {
      if (mode === 'room') {
        const box = size();
        if (box && Math.round(box.height) !== lastHeight) { lastHeight = Math.round(box.height); hooks.onHeight(box.height, mode); }
      }
      place();
    },
    mode: () => mode,
  };
}
