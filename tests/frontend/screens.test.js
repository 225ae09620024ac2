// Auto-start, start-now, accounts and phone screens of the panel in Debian's
// Chromium, from fixtures of their state commands and the events that reload them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, launchBrowser, openPanel, calls, fire, waitCalls, GOLDEN_AT } from './browser_support.js';

let server;
let browser;
before(async () => { server = await startServer(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); server?.stop(); });

async function withPanel(options, body) {
  const panel = await openPanel(browser, server.base, options);
  try {
    await body(panel);
    assert.deepEqual(panel.problems, []);
  } finally {
    await panel.context.close();
  }
}

const lastSettings = async (page) => JSON.parse((await calls(page, 'settings_write')).at(-1).args.text);
const HOUR = 3600e3;
const claudePayload = () => ({ at: GOLDEN_AT, demo: false, providers: [], claude: {
  fiveHour: { used_percentage: 10, resets_at: (GOLDEN_AT + 2 * HOUR) / 1000 },
  sevenDay: { used_percentage: 20, resets_at: (GOLDEN_AT + 50 * HOUR) / 1000 } } });
const stripStart = async (page) => (await calls(page, 'set_strip_items')).at(-1).args.items[0].start;

test('auto-start: time and interval fields, starts per day, next and last start texts', async () => {
  const autoStart = { on: true, time: '07:00', repeat: true, interval: '5:01', targets: ['codex'] };
  const state = { offers: { claudeCode: true, codex: true, antigravity: false, accounts: {} }, perDay: null,
    next: GOLDEN_AT + 2 * HOUR, now: GOLDEN_AT, last: { at: GOLDEN_AT - HOUR, results: [{ target: 'codex', outcome: 'exit', code: 3 }],
      retry: true } };
  await withPanel({ fixtures: { settings_read: JSON.stringify({ welcomed: true, autoStart }), autostart_state: state } }, async ({ page }) => {
    await page.click('button[data-act="settings"]');
    const blockEl = page.locator('[data-block="autostart"]');
    await blockEl.getByText('Starts per day with this interval: at most 4.', { exact: false }).waitFor();
    const text = await blockEl.innerText();
    assert.match(text, /Auto-Starter failed for Codex: Codex exited with code 3\. It will try again in 30 minutes, at most 3 tries/);
    assert.match(text, /Next start: today at 12:30/);
    assert.match(text, /Antigravity is not listed because/);
    const writes = (await calls(page, 'settings_write')).length;
    for (const bad of ['5:1', '0:59']) {
      await page.fill('[data-change="as-interval"]', bad);
      await page.locator('[data-change="as-interval"]').blur();
      await blockEl.getByText('The saved interval (5:01) stays in use.', { exact: false }).waitFor();
      assert.equal(await page.inputValue('[data-change="as-interval"]'), bad, 'the entry stays in the field');
    }
    assert.equal((await calls(page, 'settings_write')).length, writes, 'nothing saved');
    await page.fill('[data-change="as-interval"]', '24:00');
    await page.locator('[data-change="as-interval"]').blur();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_write').at(-1).args.text.includes('"24:00"'));
    await page.fill('[data-change="as-time"]', '7:5');
    await page.locator('[data-change="as-time"]').blur();
    assert.equal(await page.inputValue('[data-change="as-time"]'), '07:00');
    await page.fill('[data-change="as-time"]', '6:45');
    await page.locator('[data-change="as-time"]').blur();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_write').at(-1).args.text.includes('"06:45"'));
    // Unticking the only chosen target is refused.
    await page.locator('input[data-act="as-target"][data-target="codex"]').click();
    assert.equal(await page.locator('input[data-act="as-target"][data-target="codex"]').isChecked(), true);
    assert.deepEqual((await lastSettings(page)).autoStart.targets, ['codex']);
    await waitCalls(page, 'autostart_state', 3);
  });
});

test('start-now: one request while busy, a signed-out target sends nothing, messages expire', async () => {
  await withPanel({ fixtures: { start_now_state: { claudeCode: 'ready', codex: 'signedOut', antigravity: 'ready', accounts: {},
    agyConsent: false }, start_now: { __after: 1000, value: { outcome: 'ok' } } } }, async ({ page }) => {
    await fire(page, 'snapshot', claudePayload());
    await waitCalls(page, 'start_now_state');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'set_strip_items').at(-1)?.args.items[0]?.start);
    assert.equal((await stripStart(page)).target, 'claudeCode');

    await fire(page, 'start-now', 'claudeCode');
    await fire(page, 'start-now', 'claudeCode');
    await page.clock.runFor(1500);
    assert.equal((await calls(page, 'start_now')).length, 1);
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'set_strip_items').at(-1).args.items[0].start?.kind === 'ok');
    assert.equal((await stripStart(page)).label, 'Claude Code: Started');
    await page.clock.runFor(31e3);
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'set_strip_items').at(-1).args.items[0].start?.kind === null);

    await fire(page, 'start-now', 'codex');
    await page.clock.runFor(100);
    assert.equal((await calls(page, 'start_now')).length, 1, 'signed out: nothing sent');

    await fire(page, 'start-now', 'antigravityGemini');
    await page.locator('h1', { hasText: 'Allow Brimvane Zorovoz to send a prompt to Antigravity?' }).waitFor();
    await waitCalls(page, 'strip_show_panel');
    assert.equal((await calls(page, 'start_now')).length, 1);
    await page.click('button[data-act="consent-accept"]');
    await page.clock.runFor(1500);
    assert.deepEqual((await calls(page, 'start_now')).at(-1).args, { target: 'antigravityGemini' });
    assert.equal((await lastSettings(page)).autoStart.agyConsent, true);
  });
});

test('start-now: a failed start shows its reason for 5 minutes, then goes', async () => {
  await withPanel({ fixtures: { start_now_state: { claudeCode: 'ready', codex: 'no', antigravity: 'no', accounts: {} },
    start_now: { outcome: 'timeout' } } }, async ({ page }) => {
    await fire(page, 'snapshot', claudePayload());
    await waitCalls(page, 'start_now_state');
    await fire(page, 'start-now', 'claudeCode');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'set_strip_items').at(-1).args.items[0].start?.kind === 'fail');
    const start = await stripStart(page);
    assert.equal(start.label, 'Claude Code: Not started (no answer within 2 minutes)');
    assert.equal(start.why, true);
    await page.clock.runFor(299e3);
    assert.equal((await stripStart(page)).kind, 'fail');
    await page.clock.runFor(2e3);
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'set_strip_items').at(-1).args.items[0].start?.kind === null);
  });
});

test('the card start button: busy while the request runs, then its message and reason line', async () => {
  await withPanel({ fixtures: { start_now_state: { claudeCode: 'ready', codex: 'no', antigravity: 'no', accounts: {} },
    start_now: { __after: 2000, value: { outcome: 'exit', code: 7 } } } }, async ({ page }) => {
    await fire(page, 'snapshot', claudePayload());
    const button = page.locator('section.card[data-key="c"] .card-head button[data-act="start-now"]');
    await button.waitFor();
    assert.equal(await button.getAttribute('title'), 'Claude Code: start the 5-hour window now (one short request)');
    await button.click();
    await page.locator('.start-status', { hasText: 'Starting…' }).waitFor();
    await button.click({ force: true });
    await page.clock.runFor(2500);
    assert.equal((await calls(page, 'start_now')).length, 1);
    await page.locator('.start-why', { hasText: 'Claude Code exited with code 7' }).waitFor();
    assert.equal(await page.locator('.start-why').count(), 1, 'one reason line per target');
    // The short word beside the button when it fits; at the start of the reason line when it does not.
    assert.equal(await page.locator('.start-status').innerText(), 'Not started');
    assert.equal(await page.locator('.start-why').innerText(), 'Claude Code exited with code 7');
    await page.addStyleTag({ content: '.start-status { max-width: 12px; }' });
    await fire(page, 'snapshot', claudePayload());
    await page.waitForFunction(() => document.querySelector('.start-why.short-moved'));
    assert.equal(await page.locator('.start-status').isVisible(), false);
    assert.equal(await page.locator('.start-why').innerText(), 'Not started: Claude Code exited with code 7');
  });
});

test('accounts: nicknames cut to 40, removing an account cleans every list', async () => {
  const settings = { welcomed: true, bar: ['x:codex@codex-3', 'c:main'], stripBar: ['x:codex@codex-3'], hidden: ['x:codex@codex-3'],
    stripOrder: ['x:codex@codex-3'], stripKnown: ['x:codex@codex-3', 'c:main'], cardOrder: ['x@codex-3', 'c'],
    autoStart: { on: true, targets: ['codex', 'codex@codex-3'] } };
  await withPanel({ fixtures: { settings_read: JSON.stringify(settings), accounts_state: {
    list: [{ id: 'codex-2', tool: 'codex', email: 'a@b.c', signedIn: true }, { id: 'codex-3', tool: 'codex', signedIn: false }],
    installed: { claude: false, codex: true }, defaults: { codex: 'me@x.y' }, max: 8 }, account_login: null, account_remove: null } },
  async ({ page }) => {
    await page.click('button[data-act="settings"]');
    const rows = page.locator('[data-block="accounts"] .acct-row');
    await rows.first().waitFor();
    assert.deepEqual(await rows.evaluateAll((r) => r.map((x) => x.dataset.account)), ['codex', 'codex-2', 'codex-3']);
    assert.match(await rows.nth(2).innerText(), /Account 3 — Not signed in/);
    await page.evaluate(() => { document.querySelector('[data-change="acct-nick"][data-account="codex-2"]').removeAttribute('maxlength'); });
    await page.fill('[data-change="acct-nick"][data-account="codex-2"]', 'w'.repeat(50));
    await page.locator('[data-change="acct-nick"][data-account="codex-2"]').blur();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_write').at(-1).args.text.includes('accountNicks'));
    assert.equal((await lastSettings(page)).accountNicks['codex-2'], 'w'.repeat(40));

    await rows.nth(2).locator('[data-act="acct-login"]').click();
    assert.deepEqual((await waitCalls(page, 'account_login')).at(-1).args, { id: 'codex-3' });
    await page.click('[data-account="codex-3"] [data-act="acct-remove-ask"]');
    await page.click('[data-act="acct-remove"][data-account="codex-3"]');
    assert.deepEqual((await waitCalls(page, 'account_remove')).at(-1).args, { id: 'codex-3' });
    await page.waitForFunction(() => !window.__calls.filter((c) => c.cmd === 'settings_write').at(-1).args.text.includes('@codex-3'));
    const s = await lastSettings(page);
    assert.deepEqual([s.bar, s.stripBar, s.hidden, s.stripOrder, s.stripKnown, s.cardOrder, s.autoStart.targets],
      [['c:main'], [], [], [], ['c:main'], ['c'], ['codex']]);
  });
});

test('phone: the pairing code and its QR, polled every 15 s only while pairing with the settings shown', async () => {
  const pairing = { stage: 'waiting', code: 'ABCD-EFGH 2345', expiresAt: GOLDEN_AT + 600e3 };
  await withPanel({ fixtures: { phone_state: { available: true, max: 2, phones: [{ id: 'p1', device: 'Pixel', pairedAt: GOLDEN_AT - 86400e3,
    lastSent: null, problem: null }], pairing, removedByPhone: false } } }, async ({ page }) => {
    await page.click('button[data-act="settings"]');
    const blockEl = page.locator('[data-block="phone"]');
    await blockEl.locator('.pair-code', { hasText: 'ABCD-EFGH 2345' }).waitFor();
    assert.equal(await blockEl.locator('[data-qr="qr-pair"] svg[width="152"]').count(), 1);
    assert.match(await blockEl.innerText(), /Pixel phone[\s\S]*No updates sent yet\.[\s\S]*The code works until 10:40/);
    const before = (await calls(page, 'phone_state')).length;
    await page.clock.runFor(45e3 + 100);
    assert.equal((await calls(page, 'phone_state')).length - before, 3);
    await fire(page, 'phone', null);
    await waitCalls(page, 'phone_state', before + 4);

    await page.click('button[data-act="back"]');
    const onMain = (await calls(page, 'phone_state')).length;
    await page.clock.runFor(45e3);
    assert.equal((await calls(page, 'phone_state')).length, onMain, 'no polling outside the settings view');
  });
});
