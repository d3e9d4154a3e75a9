// The staff frame in Chromium against the real host and the demo edge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, openPage, fetchThroughHost,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';

let stack;
before(async () => { stack = await startStack(); });
after(async () => { await stopStack(stack); });

const EXPIRED = 'Your session expired. Pending actions may have completed. Sign in and review existing orders, settlements and staff changes before submitting again.';

async function frameFacts(page) {
  return page.evaluate(() => ({
    path: location.pathname,
    frame: document.querySelector('.frame')?.className ?? '',
    view: document.querySelector('.frame')?.dataset.view ?? '',
    sidebar: Boolean(document.querySelector('.sidebar')),
    entries: [...document.querySelectorAll('[id^="nav-"] .nav-label')].map((el) => el.textContent),
    title: document.querySelector('.breadcrumb strong')?.textContent ?? '',
  }));
}

test('each role lands on its surface and view', async (t) => {
  const cases = [
    { role: 'kitchen', path: '/pos', view: 'kitchen', mode: 'mode-kitchen', landed: '/kitchen', compact: true },
    { role: 'manager', path: '/', view: 'counter', mode: 'mode-pos', landed: '/pos', compact: false },
    { role: 'captain', path: '/pos', view: 'tables', mode: 'mode-captain', landed: '/captain', compact: false },
    { role: 'cashier', path: '/captain', view: 'tables', mode: 'mode-captain', landed: '/captain', compact: false },
    { role: 'owner', path: '/kitchen', view: 'kitchen', mode: 'mode-pos', landed: '/kitchen', compact: false },
  ];
  for (const expected of cases) {
    await t.test(`${expected.role} on ${expected.path}`, (st) => withPage(st, stack, expected.path, async (page) => {
      await signIn(page, expected.role);
      await waitForFrame(page);
      const facts = await frameFacts(page);
      assert.equal(facts.view, expected.view);
      assert.match(facts.frame, new RegExp(expected.mode));
      assert.equal(facts.path, expected.landed);
      assert.equal(facts.sidebar, !expected.compact);
      await assertAccessible(page, `${expected.role}'s ${expected.view}`);
      if (expected.compact) {
        assert.deepEqual(facts.entries, ['Kitchen queue', 'Supplies']);
        assert.match(facts.frame, /no-sidebar/);
        assert.ok(await page.isVisible('.topbar .sign-out'));
      }
    }));
  }
});

test('the navigation rail expands and the device remembers it', (t) => withPage(t, stack, '/pos', async (page) => {
  await signIn(page, 'cashier');
  await waitForFrame(page);
  assert.match(await page.getAttribute('.frame', 'class'), /nav-collapsed/);
  await page.click('button[aria-label="Expand navigation"]');
  assert.match(await page.getAttribute('.frame', 'class'), /nav-expanded/);
  assert.equal(await page.evaluate(() => localStorage.getItem('tabrix.navExpanded')), '1');

  // Nothing of the session survives a reload; the layout choice does.
  await page.reload();
  await signIn(page, 'cashier');
  await waitForFrame(page);
  assert.match(await page.getAttribute('.frame', 'class'), /nav-expanded/);
  // Views of a surface share its path; the kitchen view has its own, so
  // going back returns to the counter.
  await page.click('#nav-orders');
  assert.equal(new URL(page.url()).pathname, '/pos');
  assert.equal(await page.textContent('.breadcrumb strong'), 'Orders & billing');
  await page.click('#nav-kitchen');
  assert.equal(new URL(page.url()).pathname, '/kitchen');
  await page.goBack();
  await page.waitForSelector('.frame[data-view="counter"][aria-busy="false"]');
  assert.equal(new URL(page.url()).pathname, '/pos');
}));

test('a sign-in answer that arrives after a newer attempt is ignored, error included', (t) => withPage(t, stack, '/pos', async (page) => {
  // The first attempt (wrong password) is held back by the edge; the user
  // switches surface meanwhile and signs in again.
  await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/auth/login', action: 'delay', delay_ms: 1500 });
  await signIn(page, 'cashier', { password: 'not-the-password' });
  await page.waitForSelector('#login-submit:disabled');
  await page.click('.surface-link >> text=Captain');
  await page.waitForSelector('.signin .eyebrow >> text=CAPTAIN WORKSPACE');
  await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/auth/login', action: 'delay', delay_ms: 2500 });
  await signIn(page, 'captain');
  // The first answer (a refusal) comes back while the second is still held.
  await page.waitForTimeout(1700);
  assert.equal(await page.textContent('#login-error'), '');
  assert.equal(await page.textContent('#login-submit'), 'Signing in…');
  await waitForFrame(page);
  assert.equal((await frameFacts(page)).view, 'tables');
  assert.equal(await page.isVisible('.banner-alert'), false);
}));

test('a 401 on sign-out is not an expiry; a 401 on a staff read is', (t) => withPage(t, stack, '/pos', async (page) => {
  let token = '';
  let outlet = '';
  page.on('request', (request) => {
    const headers = request.headers();
    if (!headers.authorization || !request.url().includes('/api/v1/')) return;
    token = headers.authorization.slice('Bearer '.length);
    outlet = headers['x-outlet-id'] ?? '';
  });
  await signIn(page, 'cashier');
  await waitForFrame(page);
  assert.ok(token, 'the staff requests carry the session token');

  // The edge treats a repeated sign-out as done, so its 401 is staged here.
  await page.route('**/api/v1/auth/logout', (route) => route.fulfill({
    status: 401,
    json: { error: { code: 'session_expired', message: 'Your session is no longer valid. Sign in again.' } },
  }));
  await page.click('.sidebar .sign-out');
  const alert = await page.waitForSelector('.banner-alert');
  assert.equal(await alert.$eval('p', (p) => p.textContent),
    'Sign out could not be confirmed: Your session is no longer valid. Sign in again.');
  assert.ok(await page.isVisible('.frame'), 'still signed in');

  // End the session on the edge behind the page's back: the next read expires it.
  await stack.edge.call('/auth/logout', { method: 'POST', token, outlet });
  await page.click('#refresh-workspace');
  await page.waitForSelector('#login-form');
  assert.equal(await page.textContent('#login-error'), EXPIRED);
}));

test('a refresh answer delayed past an outlet switch is dropped and leaves the newer refresh loading', (t) => withPage(t, stack, '/pos', async (page) => {
  await signIn(page, 'owner');
  await waitForFrame(page);
  const outlets = await page.$$eval('#outlet-picker option', (options) => options.map((o) => o.value));
  assert.ok(outlets.length >= 2, 'the owner works at two outlets');

  const menuReads = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/api/v1/menu')) menuReads.push(request.headers()['x-outlet-id']);
  });
  const failed = new Promise((resolve) => page.on('requestfailed', (request) => {
    if (request.url().endsWith('/api/v1/menu')) resolve(request.headers()['x-outlet-id']);
  }));
  // Both the refresh of the first outlet and the one after the switch are slow.
  await stack.edge.fault({ method: 'GET', path_prefix: '/api/v1/menu', action: 'delay', delay_ms: 1500, count: 2 });
  await page.click('#refresh-workspace');
  await page.waitForSelector('#refresh-workspace:disabled');
  await page.selectOption('#outlet-picker', outlets[1]);

  assert.equal(await failed, outlets[0], 'the first outlet’s refresh was superseded');
  // The superseded refresh ended, but the newer one still holds the loading state.
  assert.equal(await page.isDisabled('#refresh-workspace'), true);
  assert.equal(await page.getAttribute('.frame', 'aria-busy'), 'true');
  await waitForFrame(page);
  assert.deepEqual(menuReads, [outlets[0], outlets[1]]);
  assert.equal(await page.inputValue('#outlet-picker'), outlets[1]);
  assert.equal(await page.isVisible('.banner-alert'), false);
}));

test('the poll skips while the search field has focus and while a dialog is open', (t) => withPage(t, stack, '/pos', async (page) => {
  await signIn(page, 'cashier');
  await waitForFrame(page);
  let reads = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/api/v1/orders')) reads += 1;
  });
  const tick = async () => {
    const before = reads;
    await page.clock.runFor(15000);
    await page.waitForTimeout(300);
    return reads - before;
  };

  await page.focus('#menu-search');
  assert.equal(await tick(), 0, 'typing in the search field holds the poll');

  await page.focus('#refresh-workspace');
  await page.evaluate(async () => {
    const { showModal } = await import('/app/services/feedback.js');
    const { h } = await import('/app/ground/dom.js');
    showModal('A dialog', h('p', {}, 'Open while the poll ticks'));
  });
  assert.equal(await tick(), 0, 'an open dialog holds the poll');

  await page.keyboard.press('Escape');
  await page.waitForSelector('#modal-root:empty', { state: 'attached' });
  assert.equal(await tick(), 1, 'otherwise the poll refreshes the workspace');
}, { beforeLoad: (page) => page.clock.install() }));

test('server text with markup shows as text and runs nothing', (t) => withPage(t, stack, '/pos', async (page) => {
  const markup = '<img src=x onerror=alert(1)>';
  // The edge's own answers, with markup put into every text the frame shows.
  await page.route('**/api/v1/auth/login', async (route) => {
    const response = await fetchThroughHost(route);
    const json = await response.json();
    if (response.ok()) {
      json.tenant.brand_name = markup;
      json.user.name = markup;
      json.outlets[0].name = markup;
    }
    await route.fulfill({ response, json });
  });
  await page.route('**/api/v1/menu', async (route) => {
    const response = await fetchThroughHost(route);
    const json = await response.json();
    json.items.push({ id: 'itm_markup', name: markup, category: markup, description: markup, price_minor: 9900, available: true });
    await route.fulfill({ response, json });
  });
  await page.evaluate(() => { window.alerted = false; window.alert = () => { window.alerted = true; }; });

  await signIn(page, 'owner');
  await waitForFrame(page);
  await page.fill('#menu-search', 'onerror');
  const card = page.locator('.menu-card', { hasText: markup });
  await card.waitFor();
  assert.equal(await card.locator('.menu-name').textContent(), markup);
  assert.equal(await page.textContent('.brand-text strong'), markup);
  assert.equal(await page.textContent('.user-text strong'), markup);
  assert.equal(await page.textContent('#outlet-picker option:first-child'), markup);
  assert.equal(await page.locator('#app img').count(), 0);
  await page.waitForTimeout(100);
  assert.equal(await page.evaluate(() => window.alerted), false);
  assert.ok(!page.consoleLog.some((line) => line.startsWith('[dialog]')));
}));

test('the signed-in counter frame at 1440×940 is kept for review', async (t) => {
  const sizes = [[1440, 940], [960, 640], [760, 900], [480, 860]];
  for (const [width, height] of sizes) {
    const page = await openPage(stack, '/pos', { viewport: { width, height } });
    try {
      await saveArtifacts(`signin-${width}x${height}`, page);
      await signIn(page, 'manager');
      await waitForFrame(page);
      await saveArtifacts(`counter-frame-${width}x${height}`, page);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - innerWidth);
      assert.ok(overflow <= 0, `no sideways scrolling at ${width}px (${overflow}px too wide)`);
    } catch (error) {
      await saveArtifacts(`failed-${t.name}-${width}`, page, { fullPage: true });
      throw error;
    } finally {
      await page.context().close();
    }
  }
});
