// Markup of the settings and welcome views: the blocks, their switches and chips,
// the source list with its guides and actions, and the phone-alert QR codes.
// Controls carry data-act (clicks) or data-change (text fields); main.js acts.
import { esc } from './text.js';
import { LANGUAGES, PRODUCT } from './i18n.js';
import { SOURCES, sourceById, sourceLabel } from './sources.js';
import { statusText, splitSources, welcomeWord, WELCOME_SOURCES, WELCOME_TEXTS, keyTexts } from './source_settings.js';
import { trayGroups, stripGroups } from './status_items.js';
import { qrSvg } from './qr.js';
import { updateLine } from './views.js';
import { ntfyAppLink, ntfyWebLink } from './phone.js';
import { NTFY_APP_STORE, NTFY_GOOGLE_PLAY, MAKER } from './links.js';

export const p = (text, cls = 'note') => `<p class="${cls}">${esc(text)}</p>`;
const attrs = (extra) => Object.entries(extra).map(([k, v]) => ` data-${k}="${esc(v)}"`).join('');
export const chip = (label, act, extra = {}, on = false, disabled = false) =>
  `<button class="chip${on ? ' on' : ''}" data-act="${act}"${attrs(extra)}${on ? ' aria-pressed="true"' : ''}${disabled ? ' disabled' : ''}>${esc(label)}</button>`;
export const toggle = (label, act, checked, extra = {}, disabled = false) =>
  `<label class="switch"><input type="checkbox" data-act="${act}"${attrs(extra)}${checked ? ' checked' : ''}${disabled ? ' disabled' : ''}> ${esc(label)}</label>`;
// Outline icons of the blocks, 16 points, 1.5-point stroke.
const ICONS = {
  menubar: '<rect x="1.5" y="2.5" width="13" height="11" rx="1.5"/><path d="M1.5 5.5h13"/>',
  meter: '<rect x="2" y="3" width="12" height="10" rx="2"/><path d="M5 6.5h6M5 8.5h4M5 10.5h5"/>',
  world: '<path d="M3 11c1-4 4-7 7-7 2 0 3 1.5 3 3-2 0-3 1-3 3s-2 3-4 3H3z"/><circle cx="11" cy="6" r=".5"/>',
  limits: '<path d="M3 13V8M8 13V4M13 13v-3"/>',
  autostart: '<circle cx="8" cy="8" r="6"/><path d="M6.5 5.5v5l4-2.5z"/>',
  alerts: '<path d="M4 11V7a4 4 0 0 1 8 0v4l1 1H3zM6.5 13.5a1.5 1.5 0 0 0 3 0"/>',
  phone: '<rect x="4" y="2" width="6" height="12" rx="1.2"/><path d="M12 5.5a3 3 0 0 1 0 5M13.8 4a5 5 0 0 1 0 8"/>',
  ntfy: '<rect x="4.5" y="1.5" width="7" height="13" rx="1.5"/><path d="M7 12.5h2"/>',
  general: '<path d="M2 5h12M2 11h12"/><circle cx="5" cy="5" r="1.5"/><circle cx="11" cy="11" r="1.5"/>',
  sources: '<path d="M8 2 2 5l6 3 6-3zM2 8l6 3 6-3M2 11l6 3 6-3"/>',
  accounts: '<circle cx="8" cy="5.5" r="2.5"/><path d="M3 14c0-3 2.2-5 5-5s5 2 5 5"/>',
  about: '<circle cx="8" cy="8" r="6"/><path d="M8 7.5v4M8 5v.5"/>',
};
const blockIcon = (id) => (ICONS[id] ? `<svg class="block-icon" width="16" height="16" viewBox="0 0 16 16" fill="none" ` +
  `stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${ICONS[id]}</svg>` : '');
export const block = (id, title, body) => `<section class="block" data-block="${id}"><h2>${blockIcon(id)}${esc(title)}</h2>${body}</section>`;

const STEPS = {
  m: ['manusStep1', 'manusStep2', 'manusStep3'], a: ['srcAgStep1', 'srcAgStep2', 'srcAgStep3'],
  x: ['srcCxStep1', 'srcCxStep2', 'srcStepDone'], c: ['srcClStep1', 'srcClStep2', 'srcStepDone'],
  g: ['srcGkStep1', 'srcGkStep2', 'srcStepDone'], openrouter: ['srcOrStep1', 'srcKeyStepCreate', 'srcKeyStepSave'],
  deepseek: ['srcDsStep1', 'srcKeyStepCreate', 'srcKeyStepSave'], kimi: ['srcKeyStepRegion', 'srcKeyStepCreate', 'srcKeyStepSave'],
  minimax: ['srcKeyStepRegion', 'srcKeyStepCreate', 'srcKeyStepSave'], openai: ['srcOaStep1', 'srcAdminStepCreate', 'srcAdminStepSave'],
  anthropic: ['srcAnStep1', 'srcAdminStepCreate', 'srcAdminStepSave'], copilot: ['srcCpStep1', 'srcCpStep2', 'srcStepDone'],
  kiro: ['srcKrStep1', 'srcKrStep2', 'srcStepDone'], jetbrains: ['srcJbStep1', 'srcStepDone'],
};
const WHY = { m: 'manusWhy', a: 'srcAgWhy', x: 'srcCxWhy', c: 'srcClWhy', g: 'grokHow', openrouter: 'srcOrWhy', deepseek: 'srcDsWhy',
  kimi: 'srcKmWhy', minimax: 'srcMmWhy', openai: 'srcOaWhy', anthropic: 'srcAnWhy', copilot: 'srcCpWhy', kiro: 'srcKrWhy',
  jetbrains: 'srcJbWhy' };
const NOTES = { a: ['srcAgAgy'], anthropic: ['srcAnNote'], copilot: ['srcCpNote'], kiro: ['srcKrNote'], jetbrains: ['srcJbNote'] };
const ORG_NOTES = { copilot: 'srcCpOrgNote', kiro: 'srcKrOrgNote' };
const WARNINGS = { m: 'manusKeyNote', openai: 'srcAdminWarn', anthropic: 'srcAdminWarn' };
const LINKS = {
  m: [['manus-keys', 'manusOpenKeys']], a: [['antigravity-download', 'srcAgDownload']],
  x: [['codex-app', 'srcCxApp'], ['codex-install', 'srcCxDocs']], c: [['claude-desktop', 'srcClApp'], ['claude-install', 'srcClDocs']],
  g: [['grok-install', 'srcGkDocs']], openrouter: [['openrouter-keys', 'srcOrKeys']], deepseek: [['deepseek-keys', 'srcDsKeys']],
  kimi: [['kimi-keys', 'srcKmKeys'], ['kimi-keys-cn', 'srcKmKeysCn']], minimax: [['minimax-keys', 'srcMmKeys'], ['minimax-keys-cn', 'srcMmKeysCn']],
  openai: [['openai-admin-keys', 'srcOaKeys']], anthropic: [['anthropic-admin-keys', 'srcAnKeys']],
  copilot: [['gh-install', 'srcCpInstall'], ['copilot-usage', 'srcCpUsage']], kiro: [['kiro-install', 'srcKrDocs']],
  jetbrains: [['jetbrains-ai', 'srcJbDocs']],
};

const keySetOf = (ctx, id) => ctx.src.keys[id]?.set === true;
const nameOf = (ctx, source) => sourceLabel(ctx.t, source);

// ---- Source actions ----

function keyAction(ctx, source) {
  const { t } = ctx;
  const key = ctx.src.keys[source.id];
  if (key?.set) {
    return p(t('manusKeyInUse', { key: key.masked })) + `<div class="chips">${chip(t('manusRemove'), 'key-remove', { source: source.id })}</div>`;
  }
  return `<div class="key-row"><input type="password" autocomplete="off" data-key-field="${esc(source.id)}" ` +
    `placeholder="${esc(t(keyTexts(source).placeholder))}">${chip(t('manusSave'), 'key-save', { source: source.id })}</div>`;
}

function githubAction(ctx, view) {
  const { t } = ctx;
  const gh = ctx.src.github;
  if (!gh.available) return '';
  const flow = gh.flow;
  if (flow.state === 'starting') return p(t('checking'));
  if (flow.state === 'waiting') {
    return `<p class="note">${esc(t('srcGhAppCode'))}</p><p class="user-code">${esc(flow.userCode)}</p><div class="chips">` +
      chip(t('srcGhDevicePage'), 'link', { what: 'github-device' }) + chip(t('srcGhAppCancel'), 'gh-cancel') + '</div>' +
      p(t('srcGhAppWaiting'));
  }
  let outcome = '';
  if (flow.state === 'denied') outcome = p(t('srcGhAppDenied'), 'warn');
  else if (flow.state === 'expired') outcome = p(t('srcGhAppExpired'), 'warn');
  else if (flow.state === 'failed') outcome = p(t('srcGhAppFailed', { why: flow.why }), 'warn');
  else if (ctx.src.githubSignedOut) outcome = p(t('srcGhAppSignedOut'));
  const again = view.state === 'auth_needed' && /app sign-in expired/i.test(view.error ?? '');
  if (gh.signedIn && !again) {
    // A failed sign-out shows its reason under the signed-in text.
    return p(t('srcGhAppSignedIn')) + `<div class="chips">${chip(t('srcGhAppSignOut'), 'gh-sign-out')}` +
      `${chip(t('srcGhAppAuthorizations'), 'link', { what: 'github-authorizations' })}</div>` + p(t('srcGhAppRevoke')) + outcome;
  }
  return p(t(again ? 'srcGhAppAgain' : 'srcGhAppOr')) +
    `<div class="chips">${chip(t(again ? 'srcGhAppAgainBtn' : 'srcGhAppSignIn'), 'gh-start')}</div>` + outcome;
}

function action(ctx, source, view) {
  const { t } = ctx;
  if (source.action === 'key') return keyAction(ctx, source);
  if (source.action === 'github') return githubAction(ctx, view);
  if (source.action === 'login' && ['auth_needed', 'detected_not_configured'].includes(view.state)) {
    return `<div class="chips">${chip(t('claudeSignInBtn'), 'claude-login')}</div>` +
      (ctx.claudeLoginOpened ? p(t('claudeSignInOpened')) : '');
  }
  if (source.action === 'app' && ['not_running', 'detected_not_configured'].includes(view.state)) {
    return `<div class="chips">${chip(t('srcAgOpen'), 'source-open-app', { source: source.id })}</div>`;
  }
  return '';
}

function guide(ctx, source, view) {
  const { t } = ctx;
  const keySet = keySetOf(ctx, source.id);
  let out = p(t(WHY[source.id]));
  if (!keySet) out += '<ol class="steps">' + STEPS[source.id].map((k) => `<li>${esc(t(k))}</li>`).join('') + '</ol>';
  for (const note of NOTES[source.id] ?? []) out += p(t(note));
  if (view.state === 'managed_by_org' && ORG_NOTES[source.id]) out += p(t(ORG_NOTES[source.id]));
  if (!keySet) out += '<div class="chips">' + LINKS[source.id].map(([what, label]) => chip(t(label), 'link', { what })).join('') + '</div>';
  out += action(ctx, source, view);
  const message = ctx.src.messages[source.id];
  if (message) out += p(t(message[0], { name: nameOf(ctx, source), ...message[1] }), 'message');
  const warning = WARNINGS[source.id] ?? (source.action === 'key' ? 'srcKeyWarn' : null);
  if (warning) out += p(t(warning), 'warn');
  return `<div class="guide">${out}</div>`;
}

function sourceRow(ctx, source, withSwitch) {
  const { t } = ctx;
  const view = ctx.src.views[source.id];
  const open = ctx.src.guides.has(source.id);
  const name = nameOf(ctx, source);
  const status = statusText(t, source, view, keySetOf(ctx, source.id));
  const sw = withSwitch ? `<input type="checkbox" class="src-switch" data-act="source-switch" data-source="${esc(source.id)}" ` +
    `aria-label="${esc(t('srcSwitchAria', { name }))}"${view.visibility === 'hide' ? '' : ' checked'}>` : '';
  return `<div class="src-row" data-row="${esc(source.id)}"><div class="src-line">${sw}<span><b>${esc(name)}</b> — ` +
    `<span class="src-status">${esc(status)}</span></span></div>` +
    `<button class="link" data-act="guide" data-source="${esc(source.id)}" aria-expanded="${open}">${esc(t('srcHow'))} ${open ? '▾' : '▸'}</button>` +
    (open ? guide(ctx, source, view) : '') + '</div>';
}

export function sourcesBlock(ctx) {
  const { t } = ctx;
  const { found, more } = splitSources(ctx.src.views);
  const foundRows = found.length ? found.map((s) => sourceRow(ctx, s, true)).join('') : p(t('srcNoneFound'));
  const moreOpen = ctx.src.moreOpen || more.some((s) => ctx.src.revealed.has(s.id));
  const body = p(t('srcIntro')) + `<h3>${esc(t('foundTitle'))}</h3>${foundRows}` +
    `<details class="more" data-more${moreOpen ? ' open' : ''}><summary data-act="more">${esc(t('srcMore'))}</summary>` +
    more.map((s) => sourceRow(ctx, s, false)).join('') + '</details>';
  return block('sources', t('srcTitle'), body);
}

// ---- Other blocks ----

const groupLabel = (g) => (g.name ? `${g.tool}: ${g.name}` : g.tool);

function menuBarBlock(ctx) {
  const { t, settings, groups } = ctx;
  const tray = new Set(trayGroups(groups, settings).map((g) => g.id));
  let body = settings.strip ? toggle(t('hideTray'), 'setting-flag', settings.hideTray === true, { setting: 'hideTray' }) : '';
  body += p(t('barPick')) + groups.map((g) => toggle(groupLabel(g), 'bar-group', tray.has(g.id), { group: g.id })).join('');
  body += p(t('barEmpty'));
  return block('menubar', t('sbMenuBar'), body);
}

function meterBlock(ctx) {
  const { t, settings, groups } = ctx;
  let body = p(t('stripHelp')) + toggle(t('stripOn'), 'strip-on', settings.strip === true);
  if (settings.strip) {
    const shown = stripGroups(groups, settings, ctx.screenWidth ?? 0);
    const ids = new Set(shown.map((g) => g.id));
    const limited = !settings.stripVertical && (ctx.screenWidth ?? 0) < 1240;
    const full = limited && shown.length >= 4;
    body += toggle(t('stripVertical'), 'strip-vertical', settings.stripVertical === true) +
      toggle(t('stripWeekReset'), 'setting-flag', settings.stripWeekReset !== false, { setting: 'stripWeekReset' });
    if (limited) body += p(t('stripMaxSmall', { n: 4 }));
    body += p(t('stripPick')) + groups.map((g) => toggle(groupLabel(g), 'strip-group', ids.has(g.id), { group: g.id },
      full && !ids.has(g.id))).join('');
  }
  return block('meter', t('sbMeter'), body);
}

function limitsBlock(ctx) {
  const { t, settings, groups } = ctx;
  const hidden = Array.isArray(settings.hidden) ? settings.hidden : [];
  const body = p(t('showLimits')) + groups.map((g) => toggle(groupLabel(g), 'hide-group-box', !hidden.includes(g.id), { group: g.id })).join('') +
    p(t('resetAsTitle')) + '<div class="chips">' + chip(t('resetAsClock'), 'setting', { setting: 'resetAs', value: 'clock' }, settings.resetAs !== 'left') +
    chip(t('resetAsLeft'), 'setting', { setting: 'resetAs', value: 'left' }, settings.resetAs === 'left') + '</div>' +
    p(t('codexNameTitle')) + '<div class="chips">' + chip('ChatGPT', 'setting', { setting: 'codexName', value: 'chatgpt' }, settings.codexName !== 'codex') +
    chip('Codex', 'setting', { setting: 'codexName', value: 'codex' }, settings.codexName === 'codex') + '</div>' + p(t('codexNameHelp'));
  return block('limits', t('sbLimits'), body);
}

function alertsBlock(ctx) {
  const { t, settings } = ctx;
  const alerts = Array.isArray(settings.alerts) ? settings.alerts : [];
  const pct = (n) => new Intl.NumberFormat(ctx.locale, { style: 'percent' }).format(n / 100);
  const body = p(t('alertsTitle')) + [75, 90, 95].map((n) => toggle(pct(n), 'alert-mark', alerts.includes(n), { n })).join('') +
    toggle(t('resetRemind'), 'setting-flag', settings.resetRemind !== false, { setting: 'resetRemind' }) + p(t('resetRemindHelp')) +
    '<div class="chips">' + chip(t('testNotify'), 'test-notify') + chip(t('notifySettings'), 'link', { what: 'notifications' }) + '</div>' +
    (ctx.notifySent ? p(t('notifySent')) + p(t('notifyHelp')) : '');
  return block('alerts', t('sbAlerts'), body);
}

// A QR code box: the drawing, or the too-long text.
export function qrBox(t, text, { points, id, caption, what }) {
  const svg = qrSvg(text, { points, id, label: caption });
  const art = svg ?? p(t('qrTooLong'), 'warn qr-too-long');
  const button = what ? chip(caption, 'link', { what }) : `<figcaption>${esc(caption)}</figcaption>`;
  return `<figure class="qr" data-qr="${esc(id)}">${art}${button}</figure>`;
}

function phoneAlertsBlock(ctx) {
  const { t, settings, ntfy } = ctx;
  const topic = typeof settings.ntfyTopic === 'string' ? settings.ntfyTopic : '';
  const storeOpen = ntfy.storeOpen ?? topic === '';
  let body = p(t('phoneStep1')) + `<details data-act-toggle="qr-store"${storeOpen ? ' open' : ''}><summary data-act="qr-store">` +
    `${esc(t('qrStoreShow'))}</summary><div class="qrs">` +
    qrBox(t, NTFY_APP_STORE, { points: 104, id: 'qr-ios', caption: 'App Store', what: 'ntfy-ios' }) +
    qrBox(t, NTFY_GOOGLE_PLAY, { points: 104, id: 'qr-android', caption: 'Google Play', what: 'ntfy-android' }) + '</div></details>';
  body += p(t('phoneStep2')) + '<div class="chips">' + chip(t('phoneAuto'), 'topic-auto') + chip(t('phoneOwn'), 'topic-own') + '</div>';
  if (topic || ntfy.own) {
    body += `<input type="text" class="topic" data-change="topic" placeholder="${esc(t('phoneTopic'))}" value="${esc(topic)}">` +
      p(t('phoneStep2b'));
  }
  if (topic) {
    body += `<details${ntfy.topicOpen ? ' open' : ''}><summary data-act="qr-topic">${esc(t('qrTopicShow'))}</summary><div class="qrs">` +
      qrBox(t, ntfyAppLink(topic), { points: 104, id: 'qr-topic-app', caption: t('qrAndroidLabel') }) +
      qrBox(t, ntfyWebLink(topic), { points: 104, id: 'qr-topic-web', caption: t('qrWebLabel') }) + '</div></details>';
  }
  body += p(t('phoneStep3')) + `<div class="chips">${chip(t('phoneTestBtn'), 'topic-test', {}, false, !topic)}</div>`;
  if (ntfy.message) body += p(t(ntfy.message), 'message');
  body += p(t('phonePublic'));
  return block('ntfy', t('phoneTitle'), body);
}

function generalBlock(ctx) {
  const { t, settings } = ctx;
  const theme = ['light', 'dark'].includes(settings.theme) ? settings.theme : 'auto';
  const themes = [['auto', 'themeAuto'], ['light', 'themeLight'], ['dark', 'themeDark']]
    .map(([v, k]) => chip(t(k), 'setting', { setting: 'theme', value: v }, theme === v)).join('');
  const current = LANGUAGES.find(([c]) => c === settings.lang)?.[1] ?? t('langAuto');
  const list = ctx.langOpen ? '<div class="lang-list" role="listbox">' + [['auto', t('langAuto')], ...LANGUAGES]
    .map(([code, name]) => `<button role="option" data-act="lang" data-lang="${esc(code)}">${esc(name)}</button>`).join('') + '</div>' : '';
  const body = p(t('themeTitle')) + `<div class="chips">${themes}</div>` + p(t('language')) +
    `<button class="select" data-act="lang-open" aria-expanded="${!!ctx.langOpen}">${esc(current)} ▾</button>${list}` +
    toggle(t('launchAtLogin'), 'login-item', ctx.loginOn === true, {}, ctx.loginOn === null) +
    toggle(t('dockIcon'), 'dock', settings.dock !== false) + toggle(t('demoOn'), 'demo', settings.demo === true);
  return block('general', t('sbGeneral'), body);
}

function aboutBlock(ctx) {
  const { t, settings } = ctx;
  let body = `<p><b>${esc(PRODUCT)}</b> ${esc(t('version', { v: ctx.version }))}</p>` + p(t('madeBy', { name: MAKER })) +
    p(t(ctx.reportsAvailable ? 'aboutOnlineReports' : 'aboutOnline')) + p(t('catsAi'));
  if (ctx.reportsAvailable) {
    body += toggle(t('errorReports'), 'setting-flag', settings.errorReports !== false, { setting: 'errorReports' }) + p(t('errorReportsHelp'));
  }
  body += '<div class="chips">' + chip(t('website'), 'link', { what: 'website' }) + chip(t('reportProblem'), 'link', { what: 'support' }) +
    chip(t('checkUpdates'), 'check-updates') + '</div>';
  body += updateLine(ctx);
  return block('about', t('about'), body);
}

// The settings view's list: one markup per block. Blocks built elsewhere come in
// ctx.extraBlocks by name.
export function settingsItems(ctx) {
  const extra = ctx.extraBlocks ?? {};
  return [`<h1>${esc(ctx.t('settingsTitle'))}</h1>`, menuBarBlock(ctx), meterBlock(ctx), extra.world, limitsBlock(ctx),
    extra.autostart, alertsBlock(ctx), extra.phone, phoneAlertsBlock(ctx), generalBlock(ctx), sourcesBlock(ctx),
    extra.accounts, aboutBlock(ctx)].filter(Boolean);
}

// ---- Welcome ----

export function welcomeTools(ctx) {
  const { t } = ctx;
  return WELCOME_SOURCES.map((id) => {
    const source = sourceById(id);
    const view = ctx.src.views[id];
    const { word, setUp } = welcomeWord(source, view, keySetOf(ctx, id));
    const text = word === 'error' ? statusText(t, source, view, keySetOf(ctx, id)) : t(WELCOME_TEXTS[word]);
    return `<li data-tool="${esc(id)}" data-word="${word}"><b>${esc(nameOf(ctx, source))}</b> <span>${esc(text)}</span>` +
      (setUp ? ` ${chip(t('srcSetUp'), 'set-up', { source: id })}` : '') + '</li>';
  }).join('');
}

export function welcomeItems(ctx) {
  const { t, settings } = ctx;
  return [`<h1>${esc(t('welcomeTitle'))}</h1>`, p(t('welcomeLogo'), 'intro'),
    `<section class="block" data-block="tools"><h2>${esc(t('welcomeToolsTitle'))}</h2>${p(t('welcomeToolsIntro'))}` +
      `${p(t('welcomeToolsBrowser'))}<ul class="tools">${welcomeTools(ctx)}</ul></section>`,
    `<div class="block">${toggle(t('demoOn'), 'demo', settings.demo === true)}</div>`,
    `<div class="block">${p(t('welcomeNotify'))}<div class="chips">${chip(t('allowNotify'), 'test-notify')}</div>` +
      `${ctx.notifySent ? p(t('notifySent')) : ''}</div>`,
    p(t('welcomeLogin'))];
}

export const ALL_SOURCE_IDS = SOURCES.map((s) => s.id);
