// The panel's scene: it loads the world pack, asks the native engine to start and
// drives it, or plays the clips itself when the engine does not start; it also
// draws the scenery (backdrop, moving layers, lamp light) and tells the strip the moods.
import { BUILTIN_PACK, PACK_FOLDER, BIRD_SHARE, ENGINE_NAMES, checkManifest, cleanSounds, overlapOf, stageOf, clipOf,
  perchRow } from './world_pack.js';
import { readingsOf, worldMoods, followed, birdMood, detectResets, readMoodMemory } from './moods.js';
import { Director, restoreMemory, CATALOGUE } from './director.js';
import { NativeDriver, edgeOf, edgeChanged } from './native_driver.js';
import { swayEpisode, swayAngle, swayEnd, gustEpisode, gustAngle, gustEnd, quietAfter, lampLevel } from './scenery.js';
import { loadPicture, alphaMap, SheetClip, SoundBank } from './scene_media.js';
import { esc } from './text.js';
import { markContact } from './contact_marks.js';

const S = 1000;
const store = {
  get: (k) => { try { return window.localStorage.getItem(k); } catch { return null; } },
  set: (k, v) => { try { window.localStorage.setItem(k, v); } catch { /* storage refused */ } },
};
const MOOD_KEYS = { unknown: 'moodUnknown', error: 'moodError', stale: 'moodStale', waiting: 'moodWaiting',
  ready: 'moodReady', normal: 'moodNormal', low: 'moodLow', critical: 'moodCritical', empty: 'moodEmpty' };

const reducedQuery = window.matchMedia('(prefers-reduced-motion: reduce)');
const seenNow = () => document.visibilityState === 'visible';

// Scenery layers with their sway and gust episodes; runs frames only during an episode.
class Scenery {
  constructor(stageEl, base, stage) {
    this.el = stageEl;
    this.base = base;
    this.stage = stage;
    this.timers = [];
    this.lamps = [];
    this.front = [];
    this.back = [];
    const img = (file, cls) => {
      const i = document.createElement('img');
      i.src = base + file;
      i.alt = '';
      i.className = cls;
      i.draggable = false;
      return i;
    };
    this.backdrop = img(stage.backdrop, 'backdrop');
    stageEl.appendChild(this.backdrop);
    for (const layer of stage.layers ?? []) {
      const wrap = document.createElement('div');
      wrap.className = 'layer';
      wrap.dataset.layer = layer.id;
      const [x, y, w, h] = layer.box ?? [0, 0, 1, 1];
      Object.assign(wrap.style, { left: x * 100 + '%', top: y * 100 + '%', width: w * 100 + '%', height: h * 100 + '%' });
      if (layer.pivot) wrap.style.transformOrigin = `${((layer.pivot[0] - x) / w) * 100}% ${((layer.pivot[1] - y) / h) * 100}%`;
      wrap.appendChild(img(layer.file, 'pic'));
      if (layer.lit) { const lit = img(layer.lit, 'lit'); wrap.appendChild(lit); this.lamps.push(lit); }
      if (layer.glow) {
        const glow = document.createElement('div');
        glow.className = 'glow';
        const [gx, gy, r] = layer.glow;
        Object.assign(glow.style, { left: (gx - r) * 100 + '%', top: `calc(${gy * 100}% - ${r * 100 * (380 / 214)}%)`,
          width: 2 * r * 100 + '%', height: `${2 * r * 100 * (380 / 214)}%` });
        this.lamps.push(glow);
        (this.glows ??= []).push(glow);
      }
      (layer.front ? this.front : this.back).push({ layer, wrap });
    }
  }

  // Inserts the layers around `birds` (the element the birds are drawn in).
  mount(birds) {
    for (const { wrap } of this.back) this.el.appendChild(wrap);
    for (const g of this.glows ?? []) this.el.appendChild(g);
    if (birds) this.el.appendChild(birds);
    for (const { wrap } of this.front) this.el.appendChild(wrap);
    for (const { layer, wrap } of this.back) if (layer.motion) this.schedule(layer, wrap, quietAfter(layer.motion, Math.random) * S);
    this.lamp(true);
    this.timers.push(setInterval(() => this.lamp(false), 60 * S));
  }

  lamp(first) {
    const level = lampLevel(new Date());
    for (const el of this.lamps) {
      el.style.transition = first ? 'none' : 'opacity 60s linear';
      el.style.opacity = String(level);
    }
  }

  schedule(layer, wrap, ms) {
    const t = setTimeout(() => {
      if (reducedQuery.matches) { wrap.style.transform = ''; this.schedule(layer, wrap, quietAfter(layer.motion, Math.random) * S); return; }
      if (!seenNow()) { this.schedule(layer, wrap, 8 * S); return; }
      const sway = layer.motion === 'sway';
      const e = sway ? swayEpisode(Math.random) : gustEpisode(Math.random);
      const end = sway ? swayEnd(e) : gustEnd(e);
      const t0 = performance.now();
      const frame = () => {
        if (this.stopped) return;
        const s = (performance.now() - t0) / S;
        if (s >= end || reducedQuery.matches) {
          wrap.style.transform = '';
          this.schedule(layer, wrap, quietAfter(layer.motion, Math.random) * S);
          return;
        }
        const a = sway ? swayAngle(e, s) : gustAngle(e, s);
        wrap.style.transform = sway ? `rotate(${a.toFixed(3)}deg)` : `skewX(${a.toFixed(3)}deg)`;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    }, ms);
    this.timers.push(t);
  }

  stop() {
    this.stopped = true;
    for (const t of this.timers) { clearTimeout(t); clearInterval(t); }
  }
}

export function createScene(opts) {
  const { bv, world, t } = opts;
  const ignore = () => {};
  const send = (cmd, args) => bv.invoke(cmd, args).catch(ignore);
  let gen = 0;
  let pack = null;
  let sounds = {};
  let base = '';
  let mode = null; // 'native' | 'page' | null
  let stageEl = null;
  let caption = null;
  let scenery = null;
  let tick = null;
  let quota = null;
  let mainShown = true;
  let lastMoods = {};
  let movedSent = { at: 0, key: '' };
  let hitSent = '';
  let edgeSent = null;
  const bank = new SoundBank();
  const soundOn = () => store.get('world.sound') === '1';

  // ---- world moods, shared by both backends ----
  const seen = new Map();
  const labelOf = (id) => opts.labelOf?.(id) ?? id;
  function moods(now) {
    const readings = readingsOf(quota, seen, now, labelOf);
    const m = worldMoods(readings, lastMoods);
    lastMoods = m;
    const key = `${m.a}|${m.b}|${m.w}`;
    if (key !== movedSent.key || now - movedSent.at >= 30 * S) {
      movedSent = { at: now, key };
      bv.emit('world-moods', { a: m.a, b: m.b, w: m.w, tier: 'full' }).catch(ignore);
    }
    return { readings, m };
  }

  // ---- building and tearing down ----
  function clear() {
    clearInterval(tick);
    tick = null;
    scenery?.stop();
    scenery = null;
    player?.stop();
    player = null;
    driver = null;
    bank.fadeAll();
    world.replaceChildren();
    world.hidden = true;
    stageEl = null;
    caption = null;
    mode = null;
    hitSent = '';
    edgeSent = null;
    opts.onShown?.(false);
  }

  async function start() {
    const my = ++gen;
    clear();
    let id = store.get('world.pack');
    if (id === 'off') return;
    if (id !== BUILTIN_PACK) id = BUILTIN_PACK;
    base = `${PACK_FOLDER}${id}/`;
    let manifest;
    try {
      const r = await fetch(base + 'manifest.json', { cache: 'no-store' });
      manifest = r.ok ? await r.json() : null;
    } catch { manifest = null; }
    if (my !== gen) return;
    const checked = checkManifest(manifest);
    if (!checked.ok) {
      console.warn('scene: world pack refused: ' + (manifest ? checked.faults.join('; ') : 'no manifest'));
      return;
    }
    pack = checked.pack;
    try {
      const r = await fetch(base + 'sounds.json', { cache: 'no-store' });
      sounds = r.ok ? cleanSounds(await r.json()) : {};
    } catch { sounds = {}; }
    if (my !== gen) return;
    opts.onPack?.(pack);
    const answer = await bv.invoke('cats_native_start', { cats: null }).catch((e) => ({ ok: false, error: String(e) }));
    if (my !== gen) {
      // A newer start or a stop came first: undo this one.
      if (answer && answer.ok === true) send('cats_native_stop', {});
      return;
    }
    build(answer && answer.ok === true ? 'native' : 'page');
  }

  function stop() {
    gen++;
    if (mode === 'native') send('cats_native_stop', {});
    clear();
  }

  function stageId() { return stageOf(pack, store.get('world.stage')).id; }

  function build(kind) {
    // A rebuild (another stage) replaces the scenery and the player, not the engine's driver.
    clearInterval(tick);
    scenery?.stop();
    player?.stop();
    player = null;
    hitSent = '';
    edgeSent = null;
    mode = kind;
    const stage = stageOf(pack, store.get('world.stage'));
    world.replaceChildren();
    stageEl = document.createElement('div');
    stageEl.className = 'stage';
    stageEl.dataset.stage = stage.id;
    stageEl.dataset.mode = kind;
    stageEl.style.aspectRatio = `${pack.stage.width} / ${pack.stage.height}`;
    // The scene reads as one picture, named by its stage.
    stageEl.setAttribute('role', 'img');
    stageEl.setAttribute('aria-label', opts.stageName?.(stage.id) ?? stage.id);
    world.appendChild(stageEl);
    world.style.marginBottom = `calc(-${overlapOf(pack) / pack.stage.width} * 100vw)`;
    scenery = new Scenery(stageEl, base, stage);
    if (kind === 'page') {
      player = new PagePlayer(stage);
      scenery.mount(player.el);
      caption = document.createElement('p');
      caption.className = 'scene-caption';
      world.appendChild(caption);
    } else {
      driver ??= new NativeDriver({ rand: Math.random, greetAt: Number(store.get('world.native.greetAt')) || null,
        sleepAfterS: Number(store.get('world.native.sleepAfterS')) || undefined,
        memory: store.get('world.native.director') });
      scenery.mount(null);
    }
    world.hidden = false;
    opts.onShown?.(true);
    step();
    tick = setInterval(step, S);
  }

  function setStage(id) {
    store.set('world.stage', id);
    if (mode) build(mode);
  }

  // ---- one step a second ----
  function step() {
    if (!mode) return;
    const now = Date.now();
    if (mode === 'native') nativeStep(now);
    else player?.step(now);
  }

  // ---- native driver ----
  let driver = null;
  const events = [];
  const poses = {};
  let idleAsking = false;

  function nativeStep(now) {
    const box = stageEl.getBoundingClientRect();
    const seenIt = seenNow();
    if (seenIt && box.width > 0) {
      const edge = edgeOf(box, perchRow(stageId()), BIRD_SHARE);
      if (edgeChanged(edgeSent, edge)) { edgeSent = edge; send('cats_stage', edge); }
      const hit = JSON.stringify({ height: Math.round(box.top), rects: [] });
      if (hit !== hitSent) { hitSent = hit; send('panel_world_hit', JSON.parse(hit)); }
    }
    if (!idleAsking && driver.shouldAskIdle(now)) {
      idleAsking = true;
      driver.asked(now);
      bv.invoke('user_idle_seconds').then((s) => { if (typeof s === 'number') driver?.idleAnswer(s, Date.now()); }, ignore)
        .finally(() => { idleAsking = false; });
    }
    const { m } = moods(now);
    for (const c of driver.step({ now, seen: seenIt, reduced: reducedQuery.matches, mood: m.w })) {
      if (c.store) store.set(c.store, c.value);
      else send(c.cmd, c.args);
    }
    if (!seenIt) bank.fadeAll();
  }

  bv.listen('cats-event', (e) => {
    if (!e || typeof e !== 'object' || typeof e.t !== 'string') return;
    events.push(e);
    if (events.length > 100) events.shift();
    if (e.t === 'pose' && typeof e.cat === 'string') poses[e.cat] = e.pose;
    if (e.t === 'clicked' && typeof e.cat === 'string') driver?.clicked(e.cat, e.woke === true, Date.now());
    if (e.t === 'started' && mode === 'native' && soundOn() && typeof e.cat === 'string' && typeof e.clip === 'string'
      && /^[a-z]+$/.test(e.cat) && /^[A-Za-z0-9-]+$/.test(e.clip)) engineSound(e);
  });

  async function engineSound(e) {
    const asked = performance.now();
    const buffer = await bank.load(`worlds-sounds/${e.cat}/${e.clip}.m4a`);
    if (!buffer || mode !== 'native' || !soundOn()) return;
    const offset = (Number(e.frame) || 0) / 60 + (performance.now() - asked) / S;
    if (buffer.duration - offset < 0.05) return;
    bank.fade('cat:' + e.cat);
    bank.play('cat:' + e.cat, buffer, { offset, gain: 0.8, rise: 0.01 });
  }

  const input = () => driver?.input(Date.now());
  for (const type of ['pointermove', 'keydown', 'wheel']) document.addEventListener(type, input, { passive: true, capture: true });
  document.addEventListener('pointermove', (e) => {
    if (mode !== 'native' || !stageEl) return;
    const box = stageEl.getBoundingClientRect();
    if (e.clientX >= box.left && e.clientX <= box.right && e.clientY >= box.top && e.clientY <= box.bottom + 40) {
      driver?.pointerAt(Date.now(), (e.clientX - box.left) / box.width);
    }
  }, { passive: true });
  document.addEventListener('visibilitychange', () => { step(); if (!seenNow()) bank.fadeAll(); });
  window.addEventListener('resize', step);
  reducedQuery.addEventListener('change', step);

  // ---- page-played scene ----
  let player = null;

  class PagePlayer {
    constructor(stage) {
      this.stage = stage;
      this.el = document.createElement('div');
      this.el.className = 'birds';
      this.still = document.createElement('img');
      this.still.className = 'still';
      this.still.alt = '';
      this.still.draggable = false;
      this.el.appendChild(this.still);
      this.memory = restoreMemory(store.get('world.director') ?? '', Date.now());
      this.moodMemory = readMoodMemory(store.get('world.memory') ?? '');
      this.director = new Director(this.memory, { rand: Math.random,
        sleepAfterS: Number(store.get('world.director.sleepAfterS')) || undefined,
        lengthOf: (id) => { const c = clipOf(pack, stage, id); return c && c.sheet ? c.ms / S : null; } });
      this.clip = null;
      this.moods = { a: 'unknown', b: 'unknown' };
      this.bands = {};
      this.owed = [];
      this.celebrating = null;
      this.lastSave = 0;
      this.pointerAt = Date.now();
      this.samples = [];
      loadPicture(base + pack.still).then((img) => {
        if (!img || this.stopped) return;
        this.still.src = img.src;
        this.map = alphaMap(img);
        this.sendHit();
      });
      this.el.addEventListener('pointermove', (e) => this.move(e));
      this.el.addEventListener('pointerleave', () => { clearTimeout(this.hoverTimer); this.hoverOn = null; });
      this.el.addEventListener('click', (e) => this.click(e), true);
    }

    // The bird under a point of the page ("a" left of the middle, "b" right), or null.
    birdAt(clientX, clientY) {
      if (!this.map) return null;
      const box = this.el.getBoundingClientRect();
      const x = ((clientX - box.left) / box.width) * this.map.w;
      const y = ((clientY - box.top) / box.height) * this.map.h;
      if (this.map.at(x, y) <= 40) return null;
      return x < this.map.w / 2 ? 'a' : 'b';
    }

    sendHit() {
      if (!this.map?.box) return;
      const box = this.el.getBoundingClientRect();
      const top = document.getElementById('top');
      if (!top || box.width === 0) return;
      const k = box.width / this.map.w;
      const b = this.map.box;
      const rect = [Math.round(box.left + b.x * k - 8), Math.round(box.top + b.y * k - 8),
        Math.round(b.w * k + 16), Math.round(b.h * k + 16)];
      const hit = JSON.stringify({ height: Math.round(top.getBoundingClientRect().top), rects: [rect] });
      if (hit !== hitSent) { hitSent = hit; send('panel_world_hit', JSON.parse(hit)); }
    }

    move(e) {
      const now = performance.now();
      this.pointerAt = Date.now();
      this.samples.push({ t: now, x: e.clientX, y: e.clientY });
      while (this.samples.length && now - this.samples[0].t > 120) this.samples.shift();
      const bird = this.birdAt(e.clientX, e.clientY);
      const asleep = this.director.asleep(Date.now());
      if (this.samples.length >= 2) {
        const first = this.samples[0];
        const span = now - first.t;
        if (span >= 12) {
          const speed = (Math.hypot(e.clientX - first.x, e.clientY - first.y) / span) * S;
          if (speed > 1200 && !this.darting) {
            this.darting = true;
            if (!this.clip && !asleep) {
              const box = this.el.getBoundingClientRect();
              this.touch('dart', bird ?? (e.clientX - box.left < box.width / 2 ? 'a' : 'b'));
            }
          } else if (speed < 600) this.darting = false;
        }
      }
      if (bird !== this.hoverOn) {
        clearTimeout(this.hoverTimer);
        this.hoverOn = bird;
        if (bird) {
          this.hoverTimer = setTimeout(() => {
            if (!this.clip && !this.director.asleep(Date.now()) && this.hoverOn === bird) this.touch('hover', bird);
          }, 400);
        }
      }
    }

    click(e) {
      const bird = this.birdAt(e.clientX, e.clientY);
      if (!bird) return;
      e.stopPropagation();
      e.preventDefault();
      const ids = this.director.touch('click', bird, Date.now());
      if (!this.clip) this.tryPlay(ids);
    }

    touch(kind, bird) { this.tryPlay(this.director.touch(kind, bird, Date.now())); }

    tryPlay(ids) {
      for (const id of ids) if (this.play(id)) return id;
      return null;
    }

    // Starts a clip over the still; false when the pack has no such clip.
    play(id, onStart) {
      if (this.clip) return false;
      const clip = clipOf(pack, this.stage, id);
      if (!clip || !clip.sheet || !this.map) return false;
      const canvas = document.createElement('canvas');
      canvas.className = 'clip';
      canvas.dataset.clip = id;
      this.el.appendChild(canvas);
      const entry = { id, canvas, shown: false, started: performance.now() };
      this.clip = entry;
      const end = () => this.end(entry);
      entry.player = new SheetClip(canvas, clip.sheet, this.map.w, this.map.h, {
        onShown: () => {
          if (entry.shown) return;
          entry.shown = true;
          canvas.classList.add('shown');
          this.still.classList.add('hidden');
          this.cues(id);
          this.contacts(entry);
          onStart?.();
          const length = Math.min(entry.player.lengthMs, clip.ms + 1.5 * S);
          entry.fadeTimer = setTimeout(() => this.still.classList.remove('hidden'), Math.max(0, length - 200));
          entry.endTimer = setTimeout(end, length);
        },
        onEnd: end,
      });
      entry.dropTimer = setTimeout(() => { if (!entry.shown) end(); }, clip.ms + 8 * S);
      // A decoded bitmap keeps the web view from decoding the sheet again for each frame.
      loadPicture(base + clip.sheet.file)
        .then((img) => (img && window.createImageBitmap ? createImageBitmap(img).catch(() => img) : img))
        .then((img) => {
          if (this.clip !== entry) { img?.close?.(); return; }
          if (img) { entry.bitmap = img; entry.player.start(img); }
        });
      return true;
    }

    // The behaviour's contact points: at each one's time, the bird touches the page there.
    contacts(entry) {
      const behaviour = pack.behaviours.find((b) => b.id === entry.id);
      entry.contactTimers = (behaviour?.contact ?? []).map((c) => setTimeout(() => {
        if (this.clip !== entry || !stageEl) return;
        const box = stageEl.getBoundingClientRect();
        markContact(document, box.left + c.x * box.width, box.top + c.y * box.height);
      }, c.ms));
    }

    cues(id) {
      if (!soundOn()) return;
      for (const cue of sounds[id] ?? []) {
        bank.load(base + cue.file).then((buffer) => {
          if (!buffer || this.clip?.id !== id || !soundOn()) return;
          bank.play('clip', buffer, { at: cue.atMs / S, gain: 0.55 * cue.gain, rise: cue.loop ? 0.4 : 0.01,
            loop: cue.loop === true, until: cue.untilMs != null ? cue.untilMs / S : undefined });
        });
      }
    }

    end(entry) {
      if (this.clip !== entry) return;
      this.clip = null;
      entry.player.stop();
      entry.bitmap?.close?.();
      clearTimeout(entry.fadeTimer);
      clearTimeout(entry.endTimer);
      clearTimeout(entry.dropTimer);
      for (const timer of entry.contactTimers ?? []) clearTimeout(timer);
      this.still.classList.remove('hidden');
      bank.fade('clip');
      setTimeout(() => entry.canvas.remove(), 80);
      this.save();
    }

    save() {
      store.set('world.director', JSON.stringify(this.memory));
      store.set('world.memory', JSON.stringify(this.moodMemory));
      this.lastSave = this.memory.seenMs;
    }

    step(now) {
      const visible = seenNow() && !reducedQuery.matches && quota != null;
      if (!visible) {
        if (this.clip) this.end(this.clip);
        if (this.wasVisible) this.save();
        this.wasVisible = false;
        this.director.step({ now, visible: false, moods: this.moods, busy: false });
        this.showCaption();
        this.sendHit();
        return;
      }
      this.wasVisible = true;
      const { readings } = moods(now);
      const f = followed(readings);
      const confirmed = new Set(detectResets(this.moodMemory, readings, now));
      for (const bird of ['a', 'b']) {
        if (f[bird].some((r) => confirmed.has(r.key))) {
          this.bands[bird] = undefined;
          if (!this.owed.some((o) => o.bird === bird)) this.owed.push({ bird, until: now + 6 * 3600 * S });
        }
        const r = birdMood(f[bird], this.bands[bird]);
        if (['empty', 'critical', 'low', 'normal', 'ready'].includes(r.mood)) this.bands[bird] = r.mood;
        this.moods[bird] = r.mood;
        this.moods[bird + 'Reading'] = r.reading;
      }
      this.showCaption();
      this.sendHit();
      this.owed = this.owed.filter((o) => o.until > now);
      const busy = this.clip != null;
      if (this.celebrating && now >= this.celebrating.until) this.celebrating = null;
      if (!busy && !this.celebrating && this.owed.length) {
        const { bird } = this.owed.shift();
        const length = clipOf(pack, this.stage, 'pair-raputavad')?.ms ?? 3 * S;
        this.celebrating = { bird, until: now + length };
        this.tryPlay([`p-taastus-${bird}`, 'pair-raputavad']);
      } else if (!busy && this.settingsOpened) {
        this.settingsOpened = false;
        this.play('p-elevil-b');
      }
      const input = { now, visible: true, moods: this.moods, busy: this.clip != null, pointerIdleMs: Date.now() - this.pointerAt };
      const tried = new Set();
      for (let pick = this.director.step(input); pick; pick = this.director.step({ ...input, visible: true }, tried)) {
        if (this.play(pick.play)) { this.director.started(pick.play, now, this.moods); break; }
        tried.add(pick.play);
        if (tried.size > CATALOGUE.length) break;
      }
      if (this.memory.seenMs - this.lastSave >= 30 * S) this.save();
    }

    showCaption() {
      if (!caption) return;
      caption.hidden = !mainShown;
      const actors = Object.fromEntries(pack.actors.map((a) => [a.id, a.name]));
      const part = (bird) => {
        const r = this.moods[bird + 'Reading'];
        const label = r?.label ? `${r.label}: ` : '';
        return `<b>${esc(actors[bird] ?? bird)}</b> · ${esc(label)}${esc(t()(MOOD_KEYS[this.moods[bird]] ?? 'moodUnknown'))}`;
      };
      const html = pack.actors.map((a) => `<span data-bird="${a.id}">${part(a.id)}</span>`).join(' ');
      if (caption.innerHTML !== html) caption.innerHTML = html;
    }

    stop() {
      this.stopped = true;
      if (this.clip) this.end(this.clip);
      this.save();
    }
  }

  return {
    start,
    stop,
    setStage,
    // The quota state after each render, and whether the main view is shown.
    update(q, main) {
      quota = q;
      mainShown = main;
      if (mode === 'page' && caption) caption.hidden = !main;
    },
    settingsOpened() { if (player) player.settingsOpened = true; },
    stages: () => (pack ? pack.stages.map((s) => s.id) : []),
    stage: () => (pack ? stageId() : null),
    mode: () => mode,
    soundChanged() { if (!soundOn()) bank.fadeAll(); },
    engineNames: ENGINE_NAMES,
  };
}
