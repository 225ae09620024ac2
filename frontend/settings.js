// The panel's settings object: defaults, reading the stored text over them, and
// the repairs start-up makes. Keys the page does not know stay in the object.

import { isOffered } from './i18n.js';

export function defaults() {
  return { hidden: [], bar: [], lang: 'auto', welcomed: false, alerts: [90, 95], strip: false, hideTray: false,
    ntfyTopic: '', theme: 'auto', world: 'classic', used: [], resetAs: 'clock', codexName: 'chatgpt', cardOrder: [],
    stripOrder: [] };
}

// {settings, ok}: ok is false when the text was not a JSON object.
export function readSettings(text) {
  let parsed = null;
  try { parsed = JSON.parse(text); } catch { parsed = null; }
  const ok = parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed);
  return { settings: { ...defaults(), ...(ok ? parsed : {}) }, ok };
}

// Start-up repairs; returns whether anything changed.
export function repair(settings) {
  let changed = false;
  if (settings.lang !== 'auto' && !isOffered(settings.lang)) { settings.lang = 'auto'; changed = true; }
  if (!Array.isArray(settings.bar)) { settings.bar = []; changed = true; }
  if (!Array.isArray(settings.alerts)) { settings.alerts = [90, 95]; changed = true; }
  if ('menu' in settings) {
    if (settings.menu === 'c') settings.bar = ['c:main'];
    delete settings.menu;
    changed = true;
  }
  return changed;
}

// The older `grok` switch moves into `providers`; returns whether it changed.
export function migrateGrok(settings) {
  if (settings.grok !== false) return false;
  const providers = settings.providers && typeof settings.providers === 'object' ? settings.providers : {};
  if (providers.grok === 'hide') return false;
  settings.providers = { ...providers, grok: 'hide' };
  return true;
}

export const settingsText = (settings) => JSON.stringify(settings);
