// A guest's phone at the table, against the demo edge's own origin: the
// table link opens the menu, the order is tracked as the kitchen works, and
// a lost answer is retried into one order.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEdge, launchBrowser, saveArtifacts, withBrowserPage } from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';

const OUTLET = 'out_indiranagar';
const PHONE = { width: 390, height: 844 };
let edge;
let browser;
let cashier;

before(async () => {
  edge = await startEdge();
  browser = await launchBrowser();
  cashier = (await edge.login('cashier')).token;
});
after(async () => {
  await browser?.close().catch(() => {});
  await edge?.stop();
});

const call = (apiPath, options = {}) => edge.call(apiPath, { token: cashier, outlet: OUTLET, ...options });

async function tableLink(index) {
  const table = (await call('/tables')).tables[index];
  return { table, path: `/order/${encodeURIComponent(table.guest_token)}` };
}

function onPhone(t, pathname, body) {
  return withBrowserPage(t, browser, `${edge.url}${pathname}`, body,
    { context: { viewport: PHONE, isMobile: true, hasTouch: true } });
}

async function ordersOf(tableId) {
  return (await call('/orders')).orders.filter((o) => o.table_id === tableId);
}

test('a guest orders from the table link and watches the kitchen work', async (t) => {
  const { table, path } = await tableLink(0);
  await onPhone(t, path, async (page) => {
    await page.waitForSelector('.guest-hero');
    assert.equal(await page.textContent('.guest-badge'), table.label);
    await saveArtifacts('guest-menu', page);
    await assertAccessible(page, 'guest menu');
    // Butter Naan has optional extras: the guest picks one, twice.
    for (let round = 0; round < 2; round += 1) {
      await page.click('#guest-add-itm_ind_18');
      await page.waitForSelector('.option-picker');
      await page.click('#option-0-0');
      await page.click('#option-add');
      await page.waitForSelector('.option-picker', { state: 'detached' });
    }
    await page.fill('#guest-notes', 'Less butter please');
    assert.equal(await page.textContent('#guest-submit'), 'Place order · Pay at table');
    await page.click('#guest-submit');
    await page.waitForSelector('.guest-tracking');
    assert.match(page.url(), /\/track\/[A-Za-z0-9_-]{43}$/);
    assert.match(await page.textContent('.guest-receipt'), /2 × Butter Naan/);
    assert.equal(await page.getAttribute('[data-stage="new"]', 'aria-current'), 'step');

    let [order] = await ordersOf(table.id);
    assert.equal(order.notes, 'Less butter please');
    // Priced by the edge: the dish and its extra, two units on one line.
    assert.deepEqual(order.items.map((item) => [item.menu_item_id, item.quantity, item.total_minor,
      item.options.map((option) => option.name)]), [['itm_ind_18', 2, 2 * (7000 + 3000), ['Extra butter']]]);
    for (const status of ['accepted', 'preparing']) {
      order = await call(`/orders/${order.id}/status`, { method: 'PATCH', key: `g-${status}-${Date.now()}`, body: { status, version: order.version } });
    }
    await page.click('text=Refresh status');
    await page.waitForSelector('[data-stage="preparing"][aria-current="step"]');
    await saveArtifacts('guest-tracking', page);
    await assertAccessible(page, 'guest tracking');
    await call(`/orders/${order.id}/status`, { method: 'PATCH', key: `g-served-${Date.now()}`, body: { status: 'served', version: order.version } });
    await page.click('text=Refresh status');
    await page.waitForSelector('text=Made for a lovely meal.');

    await page.click('text=Order something else');
    await page.waitForSelector('.guest-hero');
    assert.match(await page.textContent('.guest-cart'), /Add something delicious/, 'a fresh draft for the same table');
  });
});

test("the guest order's answer is lost and the retry creates one order", async (t) => {
  const { table, path } = await tableLink(1);
  await onPhone(t, path, async (page) => {
    await page.waitForSelector('.guest-hero');
    await page.click('#guest-add-itm_ind_2');
    // Chromium quietly resends a request whose connection closed without an
    // answer (several times); every resend must be lost too before the page
    // sees the failure. The rule is cleared before the page's own retry.
    await edge.fault({ method: 'POST', path_prefix: '/api/v1/public/tables/', action: 'drop_after_commit', count: 30 });
    await page.click('#guest-submit');
    await page.waitForSelector('.pending-warning');
    assert.equal(await page.textContent('#guest-submit'), 'Retry this order');
    assert.equal(await page.isEnabled('#guest-add-itm_ind_2'), false, 'the draft is locked');
    assert.equal((await ordersOf(table.id)).length, 1);
    await edge.clearFaults();
    await page.click('#guest-submit');
    await page.waitForSelector('.guest-tracking');
    assert.equal((await ordersOf(table.id)).length, 1, 'the retry took no second order');
  });
});
