// The scene's media in the document: frame sheets drawn into a canvas, sounds
// decoded with Web Audio from fetched files, and the still picture's alpha for
// pointer hits. No media element: the desktop web view cannot load them here.

// Loads a picture of the pack; resolves with the decoded image or null.
export function loadPicture(url) {
  return new Promise((resolve) => {
    const img = new Image();
    img.decoding = 'async';
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = url;
  });
}

// The alpha of a picture at its own pixel size, and the box of the pixels above a level.
export function alphaMap(img) {
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.drawImage(img, 0, 0);
  const data = g.getImageData(0, 0, canvas.width, canvas.height).data;
  const w = canvas.width;
  const h = canvas.height;
  const at = (x, y) => (x < 0 || y < 0 || x >= w || y >= h ? 0 : data[(Math.floor(y) * w + Math.floor(x)) * 4 + 3]);
  let box = null;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      if (data[(y * w + x) * 4 + 3] <= 40) continue;
      if (!box) box = { x0: x, y0: y, x1: x, y1: y };
      else { box.x0 = Math.min(box.x0, x); box.x1 = Math.max(box.x1, x); box.y0 = Math.min(box.y0, y); box.y1 = Math.max(box.y1, y); }
    }
  }
  return { w, h, at, box: box && { x: box.x0, y: box.y0, w: box.x1 - box.x0 + 1, h: box.y1 - box.y0 + 1 } };
}

// Plays one frame sheet into `canvas`: {file, frames, columns, fps} over the still's
// frame size. Calls onShown once the first frame is drawn, onEnd when it is over.
export class SheetClip {
  constructor(canvas, sheet, frameW, frameH, hooks) {
    this.canvas = canvas;
    this.sheet = sheet;
    this.fw = frameW;
    this.fh = frameH;
    this.hooks = hooks;
    this.frame = -1;
    this.stopped = false;
    canvas.width = frameW;
    canvas.height = frameH;
    this.g = canvas.getContext('2d');
  }

  start(img) {
    this.img = img;
    this.t0 = performance.now();
    this.tick();
  }

  get lengthMs() { return (this.sheet.frames / this.sheet.fps) * 1000; }

  tick() {
    if (this.stopped) return;
    const elapsed = performance.now() - this.t0;
    const frame = Math.min(this.sheet.frames - 1, Math.floor((elapsed * this.sheet.fps) / 1000));
    if (frame !== this.frame) {
      this.frame = frame;
      const cols = this.sheet.columns;
      this.g.clearRect(0, 0, this.fw, this.fh);
      this.g.drawImage(this.img, (frame % cols) * this.fw, Math.floor(frame / cols) * this.fh, this.fw, this.fh,
        0, 0, this.fw, this.fh);
      if (frame === 0 || !this.shown) { this.shown = true; this.hooks.onShown?.(); }
    }
    if (elapsed >= this.lengthMs) { this.stop(); this.hooks.onEnd?.(); return; }
    this.timer = setTimeout(() => this.tick(), Math.max(4, 1000 / this.sheet.fps - ((elapsed * this.sheet.fps) % 1000) / this.sheet.fps));
  }

  stop() {
    this.stopped = true;
    clearTimeout(this.timer);
  }
}

// Sounds through one audio context, decoded once per file.
export class SoundBank {
  constructor() {
    this.ctx = null;
    this.buffers = new Map();
    this.playing = new Map(); // channel -> [{source, gain}]
    const resume = () => { if (this.ctx && this.ctx.state === 'suspended') this.ctx.resume().catch(() => {}); };
    document.addEventListener('pointerdown', resume, true);
    document.addEventListener('keydown', resume, true);
  }

  context() {
    if (!this.ctx) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return null;
      this.ctx = new Ctx();
    }
    return this.ctx;
  }

  // Resolves with the decoded buffer or null; a missing file is silent.
  load(url) {
    if (!this.buffers.has(url)) {
      const ctx = this.context();
      const p = !ctx ? Promise.resolve(null) : fetch(url).then((r) => (r.ok ? r.arrayBuffer() : Promise.reject(new Error(r.status))))
        .then((bytes) => ctx.decodeAudioData(bytes)).catch(() => null);
      this.buffers.set(url, p);
    }
    return this.buffers.get(url);
  }

  // Plays a buffer on a channel: {at (s from now), offset, gain, rise, loop, until (s from now)}.
  play(channel, buffer, o) {
    const ctx = this.ctx;
    if (!ctx || !buffer) return;
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    source.loop = o.loop === true;
    const gain = ctx.createGain();
    const start = ctx.currentTime + (o.at ?? 0);
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(o.gain, start + (o.rise ?? 0.01));
    source.connect(gain).connect(ctx.destination);
    source.start(start, o.offset ?? 0);
    if (o.until != null) source.stop(ctx.currentTime + o.until);
    const list = this.playing.get(channel) ?? [];
    list.push({ source, gain });
    this.playing.set(channel, list);
    source.onended = () => {
      const now = this.playing.get(channel);
      if (now) this.playing.set(channel, now.filter((x) => x.source !== source));
    };
  }

  // Fades a channel out over 0.12 s.
  fade(channel) {
    const ctx = this.ctx;
    const list = this.playing.get(channel);
    if (!ctx || !list) return;
    const t = ctx.currentTime;
    for (const { source, gain } of list) {
      gain.gain.cancelScheduledValues(t);
      gain.gain.setValueAtTime(gain.gain.value, t);
      gain.gain.linearRampToValueAtTime(0, t + 0.12);
      try { source.stop(t + 0.13); } catch { /* already stopped */ }
    }
    this.playing.delete(channel);
  }

  fadeAll() { for (const channel of [...this.playing.keys()]) this.fade(channel); }
}
