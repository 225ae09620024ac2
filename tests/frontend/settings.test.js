// The settings and welcome views in Debian's Chromium against the stub bridge:
// the GitHub device sign-in, keys, switches, detection, phone-alert channels and
// the strip and login switches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startServer, launchBrowser, openPanel, calls, waitCalls } from './browser_support.js';

const detectAnswer = JSON.parse(readFileSync(fileURLToPath(new URL('../refresh/golden/providers_state.json', import.meta.url)), 'utf8'));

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

const setFixture = (page, cmd, value) => page.evaluate(([c, v]) => { window.__fixtures[c] = v; }, [cmd, value]);
const settingsWritten = async (page) => (await calls(page, 'settings_write')).map((c) => JSON.parse(c.args.text));
const lastSettings = async (page) => (await settingsWritten(page)).at(-1);

// Opens the settings view and the guide of one source (found or under "More sources").
async function openGuide(page, id) {
  await page.click('button[data-act="settings"]');
  const link = page.locator(`[data-row="${id}"] button[data-act="guide"]`);
  if (!(await link.isVisible())) await page.click('summary[data-act="more"]');
  await link.click();
  return page.locator(`[data-row="${id}"]`);
}

const GH_IDLE = { available: true, signedIn: false, flow: { state: 'idle' } };

test('GitHub sign-in: hidden when not available; a code polled every 2 s until signed in; sign-out', async () => {
  await withPanel({ fixtures: { github_device_state: { available: false, signedIn: false, flow: null } } }, async ({ page }) => {
    const row = await openGuide(page, 'copilot');
    assert.equal(await row.locator('[data-act="gh-start"]').count(), 0);
  });
  await withPanel({ fixtures: { github_device_state: GH_IDLE,
    github_device_start: { state: 'waiting', userCode: 'WDJB-MJHT' } } }, async ({ page }) => {
    const row = await openGuide(page, 'copilot');
    await row.locator('[data-act="gh-start"]').click();
    await row.locator('.user-code', { hasText: 'WDJB-MJHT' }).waitFor();
    assert.match(await row.innerText(), /Enter this code on GitHub:[\s\S]*Waiting for you to approve/);
    await setFixture(page, 'github_device_state', { available: true, signedIn: false, flow: { state: 'waiting', userCode: 'WDJB-MJHT' } });
    const before = (await calls(page, 'github_device_state')).length;
    await page.clock.runFor(6000);
    assert.equal((await calls(page, 'github_device_state')).length - before, 3, 'one ask per 2 s');
    await setFixture(page, 'github_device_state', { available: true, signedIn: true, flow: { state: 'done' } });
    await page.clock.runFor(2000);
    await row.getByText('Signed in with GitHub.').waitFor();
    const afterDone = (await calls(page, 'github_device_state')).length;
    await page.clock.runFor(6000);
    assert.equal((await calls(page, 'github_device_state')).length, afterDone, 'no polling once done');

    await setFixture(page, 'github_sign_out', { __error: 'keyring locked' });
    await row.locator('[data-act="gh-sign-out"]').click();
    await row.getByText('Could not sign in with GitHub: keyring locked').waitFor();
    await setFixture(page, 'github_sign_out', null);
    await setFixture(page, 'github_device_state', GH_IDLE);
    await row.locator('[data-act="gh-sign-out"]').click();
    await row.getByText('Signed out. Brimvane Zorovoz no longer keeps a GitHub sign-in.').waitFor();
    assert.equal(await row.locator('[data-act="gh-start"]').count(), 1);
  });
});

test('GitHub sign-in outcomes, cancel, a cut reason and a hostile code never rendered', async () => {
  const long = 'x'.repeat(500);
  const cases = [
    [{ state: 'denied' }, 'The sign-in was cancelled on GitHub.'],
    [{ state: 'expired' }, 'The code expired before the sign-in was finished.'],
    [{ state: 'failed', why: long }, `Could not sign in with GitHub: ${'x'.repeat(200)}`],
    [{ __error: long }, `Could not sign in with GitHub: ${'x'.repeat(200)}`],
  ];
  await withPanel({ fixtures: { github_device_state: GH_IDLE } }, async ({ page }) => {
    const row = await openGuide(page, 'copilot');
    for (const [answer, text] of cases) {
      await setFixture(page, 'github_device_start', answer);
      await row.locator('[data-act="gh-start"]').click();
      await row.getByText(text).waitFor();
      assert.ok(!(await row.innerText()).includes('x'.repeat(201)));
    }
    await setFixture(page, 'github_device_start', { state: 'waiting', userCode: '<img src=x onerror="window.__pwned=1">' });
    await row.locator('[data-act="gh-start"]').click();
    await page.clock.runFor(500);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await row.locator('img, .user-code').count(), 0);
    assert.equal(await row.locator('[data-act="gh-start"]').count(), 1, 'the flow reads as idle');

    await setFixture(page, 'github_device_start', { state: 'waiting', userCode: 'ABCD-1234' });
    await row.locator('[data-act="gh-start"]').click();
    await row.locator('[data-act="gh-cancel"]').click();
    await waitCalls(page, 'github_device_cancel');
    await row.locator('[data-act="gh-start"]').waitFor();
  });
});

test('sources: detection once per opening, found and hidden rows, key refusal, grok switch', async () => {
  const providers = ['m', 'a', 'x', 'c', 'g', 'openrouter', 'deepseek', 'kimi', 'minimax', 'openai', 'anthropic', 'copilot', 'kiro',
    'jetbrains'].map((id) => ({ id, state: 'not_detected', visibility: 'auto', detected: false, reading: null, error: null }));
  providers[5] = { ...providers[5], state: 'detected_not_configured', detected: true };
  const payload = { at: 1768473000000, demo: false, providers };
  await withPanel({ fixtures: {
    settings_read: '{"welcomed":true,"providers":{"kiro":"hide"}}',
    provider_key_state: { set: false, masked: '' },
    providers_detect: [],
    provider_key_save: { __error: 'not an admin key' },
    provider_visibility_set: { grok: 'hide', kiro: 'hide' },
  } }, async ({ page }) => {
    await page.evaluate((p) => window.__bv_native.event('snapshot', p), payload);
    await page.click('button[data-act="settings"]');
    await waitCalls(page, 'providers_detect');
    await page.click('summary[data-act="more"]');
    await page.click('[data-row="openai"] [data-act="guide"]');
    assert.equal((await calls(page, 'providers_detect')).length, 1, 'asked once while the view stays open');
    const found = await page.locator('[data-block="sources"] > h3 ~ .src-row').evaluateAll((rows) => rows.map((r) => r.dataset.row));
    assert.deepEqual(found, ['openrouter', 'kiro']);
    assert.equal(await page.locator('[data-row="kiro"] input.src-switch').isChecked(), false);
    assert.match(await page.locator('[data-row="openrouter"] .src-status').innerText(), /Found, needs your key/);

    await page.fill('[data-key-field="openai"]', '  sk-admin-123 ');
    await page.click('[data-row="openai"] [data-act="key-save"]');
    await page.getByText('This is not an admin key, so Brimvane Zorovoz did not send it anywhere.').waitFor();
    assert.deepEqual((await calls(page, 'provider_key_save')).map((c) => c.args), [{ id: 'openai', key: 'sk-admin-123' }]);
    assert.equal(await page.inputValue('[data-key-field="openai"]'), '', 'nothing kept in the field');

    await page.click('button[data-act="back"]');
    await page.click('button[data-act="settings"]');
    await waitCalls(page, 'providers_detect', 2);
  });
});

test('switching grok off stores "hide" and false; a failing call keeps the choice', async () => {
  await withPanel({ fixtures: { settings_read: '{"welcomed":true}', provider_visibility_set: { __error: 'busy' } } }, async ({ page }) => {
    await page.evaluate(() => window.__bv_native.event('snapshot', { at: 1768473000000, demo: false, grok: { plan: 'x' }, providers: [] }));
    await page.click('button[data-act="settings"]');
    await page.locator('[data-row="g"] input.src-switch').click();
    await waitCalls(page, 'provider_visibility_set');
    assert.deepEqual((await calls(page, 'provider_visibility_set')).at(-1).args, { id: 'grok', visibility: 'hide' });
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_write').some((c) => c.args.text.includes('"grok":false')));
    const s = await lastSettings(page);
    assert.equal(s.providers.grok, 'hide');
    assert.equal(s.grok, false);
  });
});

test('phone alerts: a random channel, a typed one cleaned, QR codes or the too-long text', async () => {
  await withPanel({ fixtures: { settings_read: '{"welcomed":true}' } }, async ({ page }) => {
    await page.click('button[data-act="settings"]');
    assert.equal(await page.locator('[data-block="ntfy"] details').first().getAttribute('open'), '', 'store codes open without a topic');
    assert.equal(await page.locator('[data-qr="qr-ios"] svg').count(), 1);
    await page.click('button[data-act="topic-auto"]');
    await page.waitForFunction(() => /limits-[0-9a-f]{20}"/.test(window.__calls.filter((c) => c.cmd === 'settings_write').at(-1)?.args.text ?? ''));
    assert.match((await lastSettings(page)).ntfyTopic, /^limits-[0-9a-f]{20}$/);

    await page.fill('[data-change="topic"]', 'HTTPS://ntfy.sh/my alerts!');
    await page.locator('[data-change="topic"]').blur();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_write').at(-1).args.text.includes('"myalerts"'));
    assert.equal(await page.inputValue('[data-change="topic"]'), 'myalerts');
    await page.click('summary[data-act="qr-topic"]');
    assert.equal(await page.locator('[data-qr="qr-topic-app"] svg').count(), 1);

    await page.fill('[data-change="topic"]', 'a'.repeat(110));
    await page.locator('[data-change="topic"]').blur();
    await page.locator('[data-qr="qr-topic-app"] .qr-too-long').waitFor();
    assert.equal(await page.locator('[data-qr="qr-topic-web"] svg').count(), 1, 'the shorter web link still fits');

    await setFixture(page, 'ntfy_send', { __error: 'offline' });
    await page.click('button[data-act="topic-test"]');
    await page.getByText('Could not send. Check the channel name and your connection.').waitFor();
  });
});

test('the last strip group unticked leaves stripBar empty; a failing login switch is put back', async () => {
  const claude = { fiveHour: { used_percentage: 10, resets_at: 1768480000 }, sevenDay: { used_percentage: 20, resets_at: 1768900000 } };
  await withPanel({ fixtures: { settings_read: '{"welcomed":true,"strip":true}', autostart_get: false,
    autostart_set: { __error: 'no autostart folder' } } }, async ({ page }) => {
    await page.evaluate((c) => window.__bv_native.event('snapshot', { at: 1768473000000, demo: false, claude: c, providers: [] }), claude);
    await page.click('button[data-act="settings"]');
    assert.equal(await page.locator('input[data-act="bar-group"]').isChecked(), true, 'the status item shows it with nothing ticked');
    const boxes = page.locator('input[data-act="strip-group"]');
    assert.equal(await boxes.count(), 1);
    await boxes.first().click();
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'settings_write').at(-1).args.text.includes('"stripBar":[]'));

    const login = page.locator('input[data-act="login-item"]');
    await page.waitForFunction(() => !document.querySelector('input[data-act="login-item"]').disabled);
    await login.click();
    await waitCalls(page, 'autostart_set');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'autostart_get').length >= 2);
    await page.clock.runFor(100);
    assert.equal(await page.locator('input[data-act="login-item"]').isChecked(), false);
  });
});

test('welcome: the tool list asks detection once and shows its words with set-up chips', async () => {
  const absent = ['m', 'a', 'x', 'c', 'g'].map((id) => ({ id, state: 'not_detected', visibility: 'auto', detected: false, reading: null,
    error: null }));
  const detection = [{ id: 'g', name: 'grok', state: 'detected_not_configured', detected: true }, { id: 'x', state: 'not_detected' }];
  await withPanel({ fixtures: { settings_read: '{}', providers_detect: detection } }, async ({ page }) => {
    await waitCalls(page, 'providers_detect');
    await page.evaluate((p) => window.__bv_native.event('snapshot', { at: 1768473000000, demo: false, providers: p }), absent);
    await page.locator('ul.tools li[data-word="found"]').waitFor();
    const words = await page.locator('ul.tools li').evaluateAll((li) => li.map((l) => [l.dataset.tool, l.dataset.word,
      !!l.querySelector('[data-act="set-up"]')]));
    assert.deepEqual(words, [['c', 'missing', true], ['x', 'missing', true], ['a', 'missing', true], ['g', 'found', false],
      ['m', 'key', true]]);
    assert.equal((await calls(page, 'providers_detect')).length, 1);
    await page.click('ul.tools li[data-tool="m"] [data-act="set-up"]');
    await page.locator('[data-row="m"] .guide').waitFor();
    // The revealed row is scrolled into the list's view, under "More sources" opened for it.
    await page.waitForFunction(() => {
      const list = document.getElementById('list').getBoundingClientRect();
      const row = document.querySelector('[data-row="m"]').getBoundingClientRect();
      return row.top >= list.top - 1 && row.top < list.bottom;
    });
    assert.equal(await page.locator('details[data-more]').getAttribute('open'), '');
    assert.equal(await page.locator('.guide').count(), 1, 'exactly that guide open');
    await page.click('button[data-act="back"]');
    await page.locator('ul.tools').waitFor();
  });
});

test('About: a check by hand shows each answer, a failure too', async () => {
  const cases = [
    [{ newer: true, latest: '2.0.0', noBuild: false, current: '1.0.0' }, 'Version 2.0.0 is available.'],
    [{ newer: true, latest: '2.0.0', noBuild: true, current: '1.0.0' }, 'A newer version is out, but not yet for this computer.'],
    [{ newer: false, latest: '1.0.0', noBuild: false, current: '1.0.0' }, 'You have the latest version (1.0.0).'],
    [{ __error: 'offline' }, 'Could not check. Try again later.'],
  ];
  await withPanel({}, async ({ page }) => {
    await page.click('button[data-act="settings"]');
    for (const [answer, text] of cases) {
      await setFixture(page, 'check_update', answer);
      await page.click('button[data-act="check-updates"]');
      await page.locator('[data-block="about"] .update-line', { hasText: text }).waitFor();
    }
    assert.equal(await page.locator('[data-block="about"] [data-act="update-now"]').count(), 0);
  });
});

test('a saved key shows in use, its removal says so, and a blank field sends nothing', async () => {
  await withPanel({ fixtures: { provider_key_state: { set: false, masked: '' }, provider_key_save: null, provider_key_remove: null } },
    async ({ page }) => {
      const row = await openGuide(page, 'deepseek');
      await row.locator('[data-act="key-save"]').click();
      assert.equal((await calls(page, 'provider_key_save')).length, 0);
      await setFixture(page, 'provider_key_state', { set: true, masked: 'sk-…1234' });
      await page.fill('[data-key-field="deepseek"]', 'sk-secret-1234');
      await row.locator('[data-act="key-save"]').click();
      await row.getByText('Saved. DeepSeek now shows on the main page.').waitFor();
      await row.getByText('Key in use: sk-…1234').waitFor();
      assert.equal(await row.locator('ol.steps').count(), 0, 'no steps once a key is stored');
      assert.ok(!(await page.content()).includes('sk-secret-1234'), 'the key is nowhere in the page');
      await setFixture(page, 'provider_key_state', { set: false, masked: '' });
      await row.locator('[data-act="key-remove"]').click();
      await row.getByText('The key is removed from this computer. To cancel it for good, delete it at DeepSeek too.').waitFor();
      assert.deepEqual((await calls(page, 'provider_key_remove')).at(-1).args, { id: 'deepseek' });
    });
});

test('the also-line opens exactly the guides of the sources it names', async () => {
  const entry = (id, state) => ({ id, state, visibility: 'auto', detected: state !== 'not_detected', reading: null, error: null });
  const providers = [entry('openrouter', 'detected_not_configured'), entry('kimi', 'detected_not_configured'), entry('deepseek', 'not_detected'),
    entry('c', 'ok')];
  const claude = { fiveHour: { used_percentage: 10, resets_at: 1768480000 }, sevenDay: { used_percentage: 20, resets_at: 1768900000 } };
  await withPanel({ fixtures: { provider_key_state: { set: false, masked: '' } } }, async ({ page }) => {
    await page.evaluate((p) => window.__bv_native.event('snapshot', p), { at: 1768473000000, demo: false, claude, providers });
    await page.click('p.also button[data-act="set-up"]');
    await page.locator('[data-block="sources"] .guide').first().waitFor();
    const open = await page.locator('.src-row:has(> .guide)').evaluateAll((rows) => rows.map((r) => r.dataset.row));
    assert.deepEqual(open, ['openrouter', 'kimi']);
  });
});
