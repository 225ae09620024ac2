// The world pack as the pages read it: the manifest's rules (a pack with one fault
// is refused with the list of all of them), the cleaning of sounds.json, and the
// stage constants the scene places the birds by.
export const BUILTIN_PACK = 'revazeru-maailm';
export const PACK_FOLDER = 'worlds/';
export const BIRD_SHARE = 0.41121;
export const ENGINE_NAMES = { a: 'isane', b: 'emane' };

const PERCH_ROWS = { loodus: 0.55, talveaed: 0.5592 };
export const perchRow = (stageId) => PERCH_ROWS[stageId] ?? 0.55;

// A stage's name in the page's language; stages of other packs go by their id.
const STAGE_KEYS = { loodus: 'stageNature', talveaed: 'stageWinterGarden' };
export const stageName = (t, id) => (STAGE_KEYS[id] ? t(STAGE_KEYS[id]) : id);

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isText = (v) => typeof v === 'string' && v.length > 0;
const ID_RE = /^[a-z0-9.-]+$/;
const BEHAVIOUR_RE = /^[a-z0-9-]+$/;
const FILE_RE = /^(?:[^/\\]+\/)?[^/\\]+\.(mov|mp4|webm|png|webp|svg)$/i;
const PICTURE_RE = /\.(png|webp)$/i;

// A plain name in the pack's folder or one folder below it, never climbing out.
export function fileOk(name, picture = false) {
  if (!isText(name) || name.includes('..') || name.startsWith('/')) return false;
  if (!FILE_RE.test(name)) return false;
  return !picture || PICTURE_RE.test(name);
}

const fraction = (v) => isNum(v) && v >= -0.5 && v <= 1.5;

function checkSheet(sheet, where, faults) {
  if (!isObject(sheet)) { faults.push(`${where}.sheet: not an object`); return; }
  if (!fileOk(sheet.file, true)) faults.push(`${where}.sheet.file: not a picture in the pack`);
  for (const key of ['frames', 'columns']) {
    if (!Number.isInteger(sheet[key]) || sheet[key] <= 0) faults.push(`${where}.sheet.${key}: not a whole number above 0`);
  }
  if (!isNum(sheet.fps) || sheet.fps <= 0) faults.push(`${where}.sheet.fps: not above 0`);
}

function checkClip(clip, where, faults) {
  if (!isObject(clip)) { faults.push(`${where}: no clip`); return; }
  if (!isNum(clip.ms) || clip.ms <= 0) faults.push(`${where}.ms: not above 0`);
  const kinds = ['hevc', 'vp9', 'sheet'].filter((k) => clip[k] !== undefined);
  if (!kinds.length) faults.push(`${where}: names no hevc, vp9 or sheet`);
  for (const k of ['hevc', 'vp9']) {
    if (clip[k] !== undefined && !fileOk(clip[k])) faults.push(`${where}.${k}: not a file in the pack`);
  }
  if (clip.sheet !== undefined) checkSheet(clip.sheet, where, faults);
}

function checkLayer(layer, where, faults) {
  if (!isObject(layer)) { faults.push(`${where}: not an object`); return; }
  if (!isText(layer.id)) faults.push(`${where}.id: missing`);
  if (!fileOk(layer.file, true)) faults.push(`${where}.file: not a picture in the pack`);
  if (layer.lit !== undefined && !fileOk(layer.lit, true)) faults.push(`${where}.lit: not a picture in the pack`);
  if (layer.box !== undefined) {
    const b = layer.box;
    if (!Array.isArray(b) || b.length !== 4 || !b.every(fraction) || !(b[2] > 0) || !(b[3] > 0)) {
      faults.push(`${where}.box: not [x, y, w, h] in stage fractions`);
    }
  }
  if (layer.motion !== undefined) {
    if (layer.motion !== 'sway' && layer.motion !== 'gust') faults.push(`${where}.motion: not "sway" or "gust"`);
    const p = layer.pivot;
    if (!Array.isArray(p) || p.length !== 2 || !p.every(isNum)) faults.push(`${where}.pivot: required with a motion`);
    if (layer.front === true) faults.push(`${where}: a front layer may not move`);
  }
  if (layer.glow !== undefined) {
    const g = layer.glow;
    if (!Array.isArray(g) || g.length !== 3 || !g.every(isNum) || !(g[2] > 0)) faults.push(`${where}.glow: not [x, y, r] with r above 0`);
  }
}

function checkStage(m, faults) {
  const s = m.stage;
  if (!isObject(s)) { faults.push('stage: missing'); return; }
  if (!isNum(s.width) || s.width <= 0) faults.push('stage.width: not above 0');
  if (!isNum(s.height) || s.height <= 0) faults.push('stage.height: not above 0');
  const h = isNum(s.height) ? s.height : Infinity;
  if (s.shelfRow !== undefined && (!isNum(s.shelfRow) || s.shelfRow <= 0 || s.shelfRow > h)) faults.push('stage.shelfRow: not a row inside the picture');
  if (s.overlap !== undefined && (!isNum(s.overlap) || s.overlap < 0 || s.overlap >= h)) faults.push('stage.overlap: not from 0 to under the height');
  if (s.shelfRow === undefined && s.overlap === undefined) faults.push('stage: needs shelfRow or overlap');
  if (isNum(s.shelfRow) && isNum(s.overlap) && isNum(s.height) && Math.abs(s.height - s.shelfRow - s.overlap) > 0.5) {
    faults.push('stage: shelfRow and overlap disagree');
  }
}

// Returns {ok: true, pack} or {ok: false, faults}.
export function checkManifest(m) {
  const faults = [];
  if (!isObject(m)) return { ok: false, faults: ['manifest: not an object'] };
  if (m.schemaVersion !== 2) faults.push('schemaVersion: not 2');
  if (!isText(m.id) || !ID_RE.test(m.id)) faults.push('id: not lower-case letters, digits, dot and dash');
  if (!isText(m.version)) faults.push('version: missing');
  if (!isText(m.displayName)) faults.push('displayName: missing');
  if (m.rendering !== 'alpha-video') faults.push('rendering: not "alpha-video"');
  checkStage(m, faults);

  const actors = Array.isArray(m.actors) ? m.actors : [];
  if (actors.length < 1 || actors.length > 2) faults.push('actors: not one or two');
  const actorIds = new Set();
  actors.forEach((a, i) => {
    if (!isObject(a) || (a.id !== 'a' && a.id !== 'b')) faults.push(`actors[${i}].id: not "a" or "b"`);
    else if (actorIds.has(a.id)) faults.push(`actors[${i}].id: repeated`);
    else actorIds.add(a.id);
    if (!isObject(a) || !isText(a.name)) faults.push(`actors[${i}].name: missing`);
  });

  if (!fileOk(m.still, true)) faults.push('still: not a picture in the pack');
  if (m.backdrop !== undefined && !fileOk(m.backdrop, true)) faults.push('backdrop: not a picture in the pack');

  const behaviours = Array.isArray(m.behaviours) ? m.behaviours : null;
  if (!behaviours) faults.push('behaviours: not a list');
  const ids = new Set();
  (behaviours ?? []).forEach((b, i) => {
    const where = `behaviours[${i}]`;
    if (!isObject(b)) { faults.push(`${where}: not an object`); return; }
    if (!isText(b.id) || !BEHAVIOUR_RE.test(b.id)) faults.push(`${where}.id: not lower-case letters, digits and dash`);
    else if (ids.has(b.id)) faults.push(`${where}.id: repeated`);
    else ids.add(b.id);
    checkClip(b.clip, `${where}.clip`, faults);
    if (b.contact !== undefined) {
      const list = Array.isArray(b.contact) ? b.contact : [null];
      list.forEach((c, j) => {
        const ms = isObject(b.clip) && isNum(b.clip.ms) ? b.clip.ms : Infinity;
        if (!isObject(c) || !isNum(c.ms) || c.ms < 0 || c.ms > ms || !isNum(c.x) || !isNum(c.y)) {
          faults.push(`${where}.contact[${j}]: not a point inside the clip`);
        }
      });
    }
  });

  const stages = Array.isArray(m.stages) ? m.stages : [];
  if (!stages.length) faults.push('stages: none');
  const stageIds = new Set();
  stages.forEach((s, i) => {
    const where = `stages[${i}]`;
    if (!isObject(s)) { faults.push(`${where}: not an object`); return; }
    if (!isText(s.id)) faults.push(`${where}.id: missing`);
    else if (stageIds.has(s.id)) faults.push(`${where}.id: repeated`);
    else stageIds.add(s.id);
    if (!fileOk(s.backdrop, true)) faults.push(`${where}.backdrop: not a picture in the pack`);
    if (s.layers !== undefined) {
      if (!Array.isArray(s.layers)) faults.push(`${where}.layers: not a list`);
      else s.layers.forEach((l, j) => checkLayer(l, `${where}.layers[${j}]`, faults));
    }
    if (s.clips !== undefined) {
      if (!isObject(s.clips)) faults.push(`${where}.clips: not an object`);
      else for (const [id, clip] of Object.entries(s.clips)) {
        if (!ids.has(id)) faults.push(`${where}.clips.${id}: no such behaviour`);
        checkClip(clip, `${where}.clips.${id}`, faults);
      }
    }
  });
  if (stages.length && isObject(stages[0]) && m.backdrop !== undefined && stages[0].backdrop !== m.backdrop) {
    faults.push('backdrop: differs from the first stage\'s');
  }
  return faults.length ? { ok: false, faults } : { ok: true, pack: m };
}

// Scene height overlapping the panel's chrome.
export function overlapOf(pack) {
  const s = pack.stage;
  return isNum(s.overlap) ? s.overlap : s.height - s.shelfRow;
}

export function stageOf(pack, id) {
  return pack.stages.find((s) => s.id === id) ?? pack.stages[0];
}

// The clip a behaviour plays on a stage: the stage's own when it has one.
export function clipOf(pack, stage, id) {
  const own = stage?.clips?.[id];
  if (own) return own;
  return pack.behaviours.find((b) => b.id === id)?.clip ?? null;
}

const CUE_FILE = /^sounds\/[a-z0-9-]+\.(m4a|mp3|wav|ogg)$/;

// sounds.json to {behaviour id: [cues]}; invalid ids and cues are dropped.
export function cleanSounds(raw) {
  const out = {};
  if (!isObject(raw) || raw.version !== 1) return out;
  const table = isObject(raw.sounds) ? raw.sounds : isObject(raw.cues) ? raw.cues : raw;
  for (const [id, cues] of Object.entries(table)) {
    if (!BEHAVIOUR_RE.test(id) || !Array.isArray(cues)) continue;
    const kept = [];
    for (const c of cues) {
      if (!isObject(c) || typeof c.file !== 'string' || !CUE_FILE.test(c.file)) continue;
      if (!isNum(c.atMs) || c.atMs < 0 || !isNum(c.gain) || c.gain < 0 || c.gain > 1) continue;
      if (c.loop !== undefined && typeof c.loop !== 'boolean') continue;
      if (c.untilMs !== undefined && (!isNum(c.untilMs) || c.untilMs <= c.atMs)) continue;
      const cue = { file: c.file, atMs: c.atMs, gain: c.gain };
      if (c.loop === true) cue.loop = true;
      if (c.untilMs !== undefined) cue.untilMs = c.untilMs;
      kept.push(cue);
    }
    if (kept.length) out[id] = kept;
  }
  return out;
}
