// String tables: choosing the language, looking a key up with English as the
// fallback, and filling {placeholders}. The tables are plain objects by code.

export const PRODUCT = 'Brimvane Zorovoz';

// Offered languages, in menu order, by their own names.
export const LANGUAGES = [
  ['en', 'English'], ['et', 'Eesti keel'], ['de', 'Deutsch'], ['fi', 'Suomi'], ['es', 'Español'],
  ['sv', 'Svenska'], ['lv', 'Latviešu'], ['ja', '日本語'], ['zh-CN', '简体中文'], ['ko', '한국어'],
];

// Keys whose {cmd} is a shell command shown in a code font.
export const COMMANDS = {
  srcCxStep2: 'codex', grokSignIn: 'grok login', grokHow: 'grok login', srcGkStep2: 'grok login',
  srcCpStep2: 'gh auth login', srcGhLogin: 'gh auth login',
  srcKrStep2: 'kiro-cli login', srcKrLogin: 'kiro-cli login',
};

// The table code for a system language tag under "Automatic".
export function autoLanguage(tag) {
  const lower = String(tag || '').toLowerCase();
  const primary = lower.split(/[-_]/)[0];
  if (primary === 'zh') {
    return ['hant', '-tw', '-hk', '-mo'].some((p) => lower.includes(p)) ? 'zh-TW' : 'zh-CN';
  }
  if (primary === 'pt') return lower.includes('-pt') ? 'pt-PT' : 'pt-BR';
  if (primary === 'nb' || primary === 'no') return 'en';
  return primary;
}

// The table actually used: the setting, or the system tag for "auto"; English when
// there is no table for it.
export function chooseLanguage(setting, systemTag, tables) {
  const code = setting && setting !== 'auto' ? setting : autoLanguage(systemTag);
  return Object.hasOwn(tables, code) ? code : 'en';
}

export function isOffered(code) {
  return LANGUAGES.some(([c]) => c === code);
}

export function fill(text, vars = {}) {
  return text.replace(/\{(\w+)\}/g, (whole, name) => (Object.hasOwn(vars, name) ? String(vars[name]) : whole));
}

// A translator over one table with English behind it.
export function translator(table, english) {
  return function t(key, vars = {}) {
    const text = Object.hasOwn(table, key) ? table[key] : english[key];
    if (text === undefined) return key;
    const all = { app: PRODUCT, ...vars };
    if (COMMANDS[key] && !Object.hasOwn(vars, 'cmd')) all.cmd = COMMANDS[key];
    return fill(text, all);
  };
}

export function placeholders(text) {
  return [...String(text).matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
}
