// The browser tests' harness: the asset server program, Debian's Chromium through
// playwright-core, and a stub bridge that records every command and answers them
// from fixtures, through the same transport the desktop shell gives the real client.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { accessSync, constants, readFileSync } from 'node:fs';
import path from 'node:path';

export const GOLDEN_AT = 1768473000000;

function need(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run through ctest)`);
  return value;
}

export function golden() {
  return JSON.parse(readFileSync(need('BV_GOLDEN'), 'utf8'));
}

export const artefacts = () => need('BV_ARTEFACTS');

function chromiumOnPath() {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const file = path.join(dir, 'chromium');
    try { accessSync(file, constants.X_OK); return file; } catch { /* next */ }
  }
  throw new Error('chromium is not on PATH');
}

// Starts the asset server; resolves with {base, stop}.
export function startServer() {
  const child = spawn(need('BV_ASSET_SERVER'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    child.once('error', reject);
    child.once('exit', (code) => reject(new Error(`asset server ended with ${code}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /^(\d+)\n/.exec(out);
      if (m) resolve({ base: `http://127.0.0.1:${m[1]}`, stop: () => { child.removeAllListeners('exit'); child.stdin.end(); } });
    });
  });
}

export async function launchBrowser() {
  let chromium;
  try {
    ({ chromium } = createRequire(path.join(need('BV_NPM_DIR'), 'package.json'))('playwright-core'));
  } catch (error) {
    throw new Error(`playwright-core is not installed: run npm ci in ${need('BV_NPM_DIR')} (scripts/setup.sh does)`,
      { cause: error });
  }
  return chromium.launch({
    executablePath: chromiumOnPath(),
    headless: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}

// Runs in the page before its scripts: the native side as the client sees it.
function stubBridge(fixtures) {
  const calls = [];
  let nextListener = 1;
  window.__calls = calls;
  window.__fixtures = fixtures;
  window.webkit = { messageHandlers: { bv: { postMessage(text) {
    const { id, cmd, args } = JSON.parse(text);
    calls.push({ cmd, args, at: Date.now() });
    let ok = true;
    let value = null;
    if (cmd === 'plugin:event|listen') value = nextListener++;
    else if (cmd === 'panel_width_set') value = args.width;
    else if (Object.hasOwn(window.__fixtures, cmd)) {
      const f = window.__fixtures[cmd];
      if (f && typeof f === 'object' && Object.hasOwn(f, '__error')) { ok = false; value = f.__error; } else value = f;
      // {__after: ms, value}: an answer that takes its time.
      if (f && typeof f === 'object' && Object.hasOwn(f, '__after')) {
        setTimeout(() => window.__bv_native.answer(id, true, f.value), f.__after);
        return;
      }
    }
    setTimeout(() => window.__bv_native.answer(id, ok, value), 0);
  } } } };
}

function sceneOff() {
  if (localStorage.getItem('world.pack') === null) localStorage.setItem('world.pack', 'off');
  if (localStorage.getItem('world.stripCats') === null) localStorage.setItem('world.stripCats', '0');
}

export const DEFAULT_FIXTURES = {
  settings_read: '{"welcomed":true}', history_read: '', is_pinned: false, app_version: '1.0.0',
  error_reports_available: true, check_update: { newer: false, latest: null, noBuild: false, current: '1.0.0' },
};

// A page of the panel with the clock at `time`; options: fixtures, width, height,
// colorScheme, locale, clock (false: the real clock), setup (async, given the page
// before it loads: routes and init scripts), scene (true: the scene is not switched
// off in the page's storage, as it is for the tests of everything else).
export async function openPanel(browser, base, options = {}) {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 380, height: options.height ?? 600 },
    colorScheme: options.colorScheme ?? 'light', locale: options.locale ?? 'en-US', timezoneId: 'UTC',
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
  // Chromium asks for a favicon on its own; the desktop web view never does.
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.location().url.endsWith('/favicon.ico')) problems.push('console: ' + m.text());
  });
  // The fake clock also coarsens performance.now(); a benchmark goes without it.
  if (options.clock !== false) await page.clock.install({ time: options.time ?? GOLDEN_AT });
  await page.addInitScript(stubBridge, { ...DEFAULT_FIXTURES, ...(options.fixtures ?? {}) });
  if (!options.scene) await page.addInitScript(sceneOff);
  await options.setup?.(page);
  await page.goto(base + '/');
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'ready'));
  return { page, context, problems };
}

// The strip page with its own stub; options as openPanel's plus screen {width, height}.
export async function openStrip(browser, base, options = {}) {
  const context = await browser.newContext({
    viewport: { width: options.width ?? 1200, height: options.height ?? 400 }, screen: options.screen,
    colorScheme: options.colorScheme ?? 'light', locale: 'en-US', timezoneId: 'UTC', deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push('pageerror: ' + e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' && !m.location().url.endsWith('/favicon.ico')) problems.push('console: ' + m.text());
  });
  await page.addInitScript(stubBridge, { settings_read: '{}', strip_layout_get: false, strip_items: [],
    strip_panel_shown: false, ...(options.fixtures ?? {}) });
  if (options.clock) await page.clock.install({ time: options.time ?? GOLDEN_AT });
  if (!options.scene) await page.addInitScript(sceneOff);
  await options.setup?.(page);
  await page.goto(base + '/strip.html');
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'strip_items'));
  return { page, context, problems };
}

export const calls = (page, cmd) => page.evaluate((name) => window.__calls.filter((c) => !name || c.cmd === name), cmd);

export const fire = (page, name, payload) => page.evaluate(([n, p]) => window.__bv_native.event(n, p), [name, payload]);

// Waits until `cmd` has been sent `count` times in all; returns those calls.
export async function waitCalls(page, cmd, count = 1) {
  await page.waitForFunction(([name, n]) => window.__calls.filter((c) => c.cmd === name).length >= n, [cmd, count]);
  return calls(page, cmd);
}
