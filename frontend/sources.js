// The sources the pages know, in the provider-table order, with their names,
// labels and how they are set up; and the visibility rule of the settings.

// label: a string-table key when `labelKey`, else the label itself.
export const SOURCES = [
  { id: 'm', name: 'manus', label: 'Manus', action: 'key' },
  { id: 'a', name: 'antigravity', labelKey: 'antigravity', action: 'app' },
  { id: 'x', name: 'codex', labelKey: 'codex', action: null },
  { id: 'c', name: 'claude', labelKey: 'claude', action: 'login' },
  { id: 'g', name: 'grok', label: 'Grok', action: null },
  { id: 'openrouter', name: 'openrouter', label: 'OpenRouter', action: 'key' },
  { id: 'deepseek', name: 'deepseek', label: 'DeepSeek', action: 'key' },
  { id: 'kimi', name: 'kimi', label: 'Kimi', action: 'key' },
  { id: 'minimax', name: 'minimax', label: 'MiniMax', action: 'key' },
  { id: 'openai', name: 'openai', label: 'OpenAI API', action: 'key' },
  { id: 'anthropic', name: 'anthropic', label: 'Anthropic API', action: 'key' },
  { id: 'copilot', name: 'copilot', label: 'GitHub Copilot', action: 'github' },
  { id: 'kiro', name: 'kiro', label: 'Kiro', action: null },
  { id: 'jetbrains', name: 'jetbrains', label: 'JetBrains AI', action: null },
];

export const OTHER_SOURCES = SOURCES.slice(5);
export const QUOTA_STATES = ['not_detected', 'detected_not_configured', 'ok', 'auth_needed', 'format_changed',
  'managed_by_org', 'error', 'not_running'];
export const QUOTA_KINDS = ['local_process', 'local_cli', 'local_file', 'user_key', 'oauth_device'];
const ALIASES = { m: 'manus', a: 'antigravity', x: 'codex', c: 'claude', g: 'grok' };

export function sourceById(id) {
  return SOURCES.find((s) => s.id === id || s.name === id) ?? null;
}

export function sourceLabel(t, source) {
  return source.labelKey ? t(source.labelKey) : source.label;
}

export function sourceName(idOrAlias) {
  return ALIASES[idOrAlias] ?? idOrAlias;
}

// The user's visibility for a source: "auto", "show" or "hide", or null when unset.
export function userVisibility(settings, idOrName) {
  const name = sourceName(idOrName);
  const mode = settings.providers && typeof settings.providers === 'object' ? settings.providers[name] : undefined;
  if (mode === 'auto' || mode === 'show' || mode === 'hide') return mode;
  if (name === 'grok' && settings.grok === false) return 'hide';
  return null;
}

export function isHidden(settings, idOrName) {
  return userVisibility(settings, idOrName) === 'hide';
}

// The payload's provider card of a source, by alias or name.
export function providerCard(payload, idOrName) {
  const list = payload && Array.isArray(payload.providers) ? payload.providers : [];
  const name = sourceName(idOrName);
  return list.find((p) => p && (p.id === idOrName || p.name === name)) ?? null;
}
