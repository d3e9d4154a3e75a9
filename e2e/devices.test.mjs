// The guests' devices against the demo edge's own origin: a kiosk tablet,
// a pickup board on a TV and a switched-off link. No desktop host: devices
// never reach it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { ARTIFACTS, startEdge, launchBrowser, saveArtifacts, withBrowserPage } from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';
import { assertTicketPage, readTicket } from './support/ticket-pdf.mjs';

const OUTLET = 'out_indiranagar';
let edge;
let browser;
let owner;
let cashier;

before(async () => {
  edge = await startEdge();
  browser = await launchBrowser();
  owner = (await edge.login('owner')).token;
  cashier = (await edge.login('cashier')).token;
});
after(async () => {
  await browser?.close().catch(() => {});
  await edge?.stop();
});

const staff = (token) => (apiPath, options = {}) => edge.call(apiPath, { token, outlet: OUTLET, ...options });

async function points() {
  return staff(owner)('/service-points');
}

function openDevice(t, pathname, viewport, body, { clock = false } = {}) {
  return withBrowserPage(t, browser, `${edge.url}${pathname}`, body,
    { context: { viewport }, prepare: clock ? (page) => page.clock.install() : undefined });
}

const TABLET = { width: 1180, height: 820 };
const TV = { width: 1920, height: 1080 };

async function ordersToday() {
  return (await staff(cashier)('/orders')).orders;
}

// A dish with options opens the option sheet; `extra` is the choice to pick there.
async function orderTakeaway(page, dish, extra = '') {
  await page.click('text=Take away');
  await page.click('.kiosk-categories >> text=Breads');
  await page.click(`button[aria-label="Add ${dish}"]`);
  if (extra) {
    await page.click(`.kiosk-sheet button:has-text("${extra}")`);
    await page.click('.kiosk-sheet .kiosk-primary');
  }
  await page.waitForSelector('text=1 item ·');
  await page.click('text=Review order ›');
}

test('a kiosk order gives a token, and an unattended kiosk starts over', async (t) => {
  const kiosk = (await points()).points.find((p) => p.kind === 'kiosk');
  await openDevice(t, `/kiosk/${encodeURIComponent(kiosk.token)}`, TABLET, async (page) => {
    await page.waitForSelector('.kiosk-welcome');
    assert.equal(await page.title(), 'Order · Masala Lane');
    await saveArtifacts('kiosk-welcome', page);
    await assertAccessible(page, 'kiosk welcome');
    await orderTakeaway(page, 'Butter Naan', 'Extra butter');
    await page.click('button[aria-label="Add one Butter Naan"]');
    await saveArtifacts('kiosk-review', page);
    await assertAccessible(page, 'kiosk review');
    await page.click('text=Place order · Pay at the counter');
    await page.waitForSelector('.kiosk-token');
    const number = Number(await page.textContent('.kiosk-token'));
    assert.ok(Number.isSafeInteger(number) && number >= 1);
    assert.match(await page.textContent('.kiosk-done'), /Please pay ₹200\.00 at the counter/);
    assert.match(await page.textContent('.kiosk-done'), /We will call your token when your order is packed\./);
    await saveArtifacts('kiosk-token', page);
    await assertAccessible(page, 'kiosk token');
    const order = (await ordersToday()).find((o) => o.service?.token_number === number);
    assert.equal(order.service.type, 'takeaway');
    assert.equal(order.service.point, 'kiosk');
    assert.equal(order.items[0].quantity, 2);

    // The token screen goes back to the welcome screen by itself.
    await page.clock.fastForward(30_000);
    await page.waitForSelector('.kiosk-welcome');

    // A guest who walks away mid-order: asked first, then the kiosk starts over.
    await page.click('text=Eat here');
    await page.click('.kiosk-categories >> text=Breads');
    await page.click('button[aria-label="Add Tandoori Roti"]');
    await page.click('text=Review order ›');
    await page.clock.fastForward(90_000);
    await page.waitForSelector('text=Still ordering?');
    await saveArtifacts('kiosk-idle', page);
    await page.clock.fastForward(15_000);
    await page.waitForSelector('.kiosk-welcome');
    await page.click('text=Eat here');
    assert.match(await page.textContent('.kiosk-bar'), /Tap a dish to add it/, 'the cart was emptied');
  }, { clock: true });
});

// The token slip prints on a page of its own size with nothing else on it.
test('the token slip is a ticket-sized page', async (t) => {
  const kiosk = (await points()).points.find((p) => p.kind === 'kiosk');
  await openDevice(t, `/kiosk/${encodeURIComponent(kiosk.token)}`, TABLET, async (page) => {
    await page.waitForSelector('.kiosk-welcome');
    await orderTakeaway(page, 'Tandoori Roti');
    await page.click('text=Place order · Pay at the counter');
    await page.waitForSelector('.kiosk-token');
    const number = await page.textContent('.kiosk-token');
    await page.evaluate(() => { window.printCalls = 0; window.print = () => { window.printCalls += 1; }; });
    await page.click('text=Print token slip');
    await page.waitForFunction(() => window.printCalls === 1);
    await mkdir(ARTIFACTS, { recursive: true });
    const pdf = path.join(ARTIFACTS, 'ticket-token-slip-chromium.pdf');
    await page.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
    assertTicketPage(await readTicket(pdf, { keepPng: path.join(ARTIFACTS, 'ticket-token-slip-chromium') }),
      ['TAKE AWAY', number, '1 × Tandoori Roti', 'TO PAY', '₹45.00', 'Please pay at the counter. Watch the screen for your token.']);
  });
});

test('a kiosk whose answer was lost keeps its cart locked and the retry gives one order and one token', async (t) => {
  const kiosk = (await points()).points.find((p) => p.kind === 'kiosk');
  await openDevice(t, `/kiosk/${encodeURIComponent(kiosk.token)}`, TABLET, async (page) => {
    await page.waitForSelector('.kiosk-welcome');
    await orderTakeaway(page, 'Missi Roti');
    const before = (await ordersToday()).length;
    // Chromium quietly resends a request whose connection closed without an
    // answer (several times); every resend must be lost too before the page
    // sees the failure. The rule is cleared before the page's own retry.
    await edge.fault({ method: 'POST', path_prefix: '/api/v1/public/self-order/', action: 'drop_after_commit', count: 30 });
    await page.click('text=Place order · Pay at the counter');
    await page.waitForSelector('.kiosk-alert');
    assert.equal(await page.textContent('.kiosk-alert'), 'No connection to the restaurant. Tap "Try again"; your order will not be duplicated.');
    assert.equal((await ordersToday()).length, before + 1, 'the order was taken before the answer was lost');
    await edge.clearFaults();
    assert.equal(await page.isEnabled('button[aria-label="Add one Missi Roti"]'), false, 'the cart is locked');
    await saveArtifacts('kiosk-retry', page);
    assert.equal(await page.textContent('.kiosk-send'), 'Try again');
    await page.click('.kiosk-send');
    await page.waitForSelector('.kiosk-token');
    const orders = await ordersToday();
    assert.equal(orders.length, before + 1, 'the retry took no second order');
    const number = Number(await page.textContent('.kiosk-token'));
    assert.equal(orders.filter((o) => o.service?.token_number === number).length, 1);
  });
});

test('the board shows a counter token preparing, then ready and flashing, until it is collected', async (t) => {
  const lists = await points();
  const counter = lists.points.find((p) => p.kind === 'counter');
  const board = lists.boards[0];
  const cashierCall = staff(cashier);
  let order = await cashierCall('/orders', {
    method: 'POST', key: `board-${Date.now()}`,
    body: { table_id: counter.id, source: 'pos', service_type: 'takeaway', items: [{ menu_item_id: 'itm_ind_18', quantity: 1, notes: '' }] },
  });
  const number = order.service.token_number;
  const token = `[data-token="${number}"]`;
  await openDevice(t, `/board/${encodeURIComponent(board.token)}`, TV, async (page) => {
    await page.waitForSelector(`.is-preparing ${token}`);
    assert.equal(await page.title(), 'Masala Lane · Order status');
    assert.match(await page.textContent(`.is-preparing ${token}`), /Takeaway/);
    for (const status of ['accepted', 'preparing', 'served']) {
      order = await cashierCall(`/orders/${order.id}/status`, { method: 'PATCH', key: `s-${status}-${Date.now()}`, body: { status, version: order.version } });
    }
    await page.waitForSelector(`.is-ready ${token}.is-new`, { timeout: 8000 });
    await saveArtifacts('board-ready', page);
    await assertAccessible(page, 'board ready');
    await edge.fault({ method: 'GET', path_prefix: '/api/v1/public/boards/', action: 'status', status: 503 });
    await page.waitForSelector('text=Reconnecting…', { timeout: 8000 });
    assert.ok(await page.isVisible(`.is-ready ${token}`), 'the last lists stay while offline');
    await page.waitForSelector('.board-offline', { state: 'detached', timeout: 8000 });
    await cashierCall(`/orders/${order.id}/collected`, { method: 'POST', body: { version: order.version } });
    await page.waitForSelector(token, { state: 'detached', timeout: 8000 });
  });
});

test("a disabled point's links stop working", async (t) => {
  const lists = await points();
  const kiosk = lists.points.find((p) => p.kind === 'kiosk');
  const board = lists.boards[0];
  const call = staff(owner);
  await call(`/service-points/${kiosk.id}`, { method: 'PATCH', body: { label: kiosk.label, active: false } });
  await call(`/display-boards/${board.id}`, { method: 'PATCH', body: { label: board.label, active: true, rotate_token: true } });
  try {
    for (const mode of ['kiosk', 'scan']) {
      await openDevice(t, `/${mode}/${encodeURIComponent(kiosk.token)}`, { width: 390, height: 844 }, async (page) => {
        await page.waitForSelector('text=This ordering link is switched off. Please ask our staff.');
        if (mode === 'scan') await saveArtifacts('scan-switched-off', page);
      });
    }
    await openDevice(t, `/board/${encodeURIComponent(board.token)}`, TV, async (page) => {
      await page.waitForSelector('text=This display link is switched off.');
    });
  } finally {
    await call(`/service-points/${kiosk.id}`, { method: 'PATCH', body: { label: kiosk.label, active: true } });
  }
});

test('a counter QR order on a phone follows its token, also after a reload, until collected', async (t) => {
  const kiosk = (await points()).points.find((p) => p.kind === 'kiosk');
  await openDevice(t, `/scan/${encodeURIComponent(kiosk.token)}`, { width: 390, height: 844 }, async (page) => {
    await page.waitForSelector('.kiosk-welcome');
    await orderTakeaway(page, 'Tandoori Roti');
    await page.fill('.kiosk-field textarea', 'No butter');
    await page.click('.kiosk-send');
    await page.waitForSelector('.kiosk-steps [aria-current="step"]');
    const number = Number(await page.textContent('.kiosk-token'));
    assert.equal(await page.textContent('.kiosk-steps [aria-current="step"]'), 'Received');
    let order = (await ordersToday()).find((o) => o.service?.token_number === number);
    assert.equal(order.notes, 'No butter');
    for (const status of ['accepted', 'preparing', 'served']) {
      order = await staff(cashier)(`/orders/${order.id}/status`, { method: 'PATCH', key: `scan-${status}-${Date.now()}`, body: { status, version: order.version } });
    }
    await page.waitForSelector('.kiosk-ready', { timeout: 8000 });
    assert.equal(await page.textContent('.kiosk-ready'), `Token ${number} is ready — please collect it at the counter`);
    await saveArtifacts('scan-ready', page);
    await assertAccessible(page, 'scan ready');

    await page.reload();
    await page.waitForSelector('.kiosk-steps [aria-current="step"]');
    assert.equal(Number(await page.textContent('.kiosk-token')), number, 'the phone keeps its order across a reload');
    await staff(cashier)(`/orders/${order.id}/collected`, { method: 'POST', body: { version: order.version } });
    await page.waitForFunction(() => document.querySelector('.kiosk-steps [aria-current="step"]')?.textContent === 'Collected', null, { timeout: 8000 });
  });
});
