// Orders, settlement, printing and the table floor against the real host
// and the demo edge. Orders are placed straight through the edge.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir } from 'node:fs/promises';
import path from 'node:path';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, restartEdge,
} from './support/fixture.mjs';
import { OUTLET, newKey, placeOrder, advance } from './support/orders.mjs';

const PUBLIC_ORIGIN = 'https://outlet.example';
// Demo menu prices in paise.
const PANEER = ['itm_ind_1', 32000];
const NAAN = ['itm_ind_18', 7000];
const CHICKEN = ['itm_ind_8', 42000];
const CHAI = ['itm_ind_36', 6000];

async function token(stack, role = 'manager') {
  return (await stack.edge.login(role)).token;
}

async function edgeOrder(stack, auth, id) {
  const { orders } = await stack.edge.call('/orders', { token: auth, outlet: OUTLET });
  return orders.find((order) => order.id === id);
}

function waitForText(page, selector, text) {
  return page.waitForFunction(([s, t]) => (document.querySelector(s)?.textContent ?? '').includes(t), [selector, text]);
}

async function openView(page, role, view) {
  await signIn(page, role);
  await waitForFrame(page);
  await page.click(`#nav-${view}`);
  await page.waitForSelector(`.frame[data-view="${view}"][aria-busy="false"]`);
}

// window.print would open a dialog; the test counts the calls instead.
async function capturePrint(page) {
  await page.evaluate(() => {
    window.__printed = 0;
    // Answered at once, as the window's host answers a print once it is over.
    window.print = () => { window.__printed += 1; window.dispatchEvent(new Event('tabrix-print-done')); };
  });
}

async function printed(page) {
  await page.waitForFunction(() => window.__printed > 0);
  return page.evaluate(() => document.getElementById('print-root').innerText);
}

// Clicks the button among `selector` that reads `text`.
async function clickButton(page, selector, text) {
  await page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((b) => b.textContent === t), [selector, text]);
  await page.evaluate(([s, t]) => [...document.querySelectorAll(s)].find((b) => b.textContent === t).click(), [selector, text]);
}

const card = (id) => `.order-card[data-order-id="${id}"]`;

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('an order goes through the kitchen statuses, is settled in cash and its receipt printed', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const order = await placeOrder(stack, auth, 'tbl_ind_1', [[PANEER, 1], [NAAN, 1]]);
      await openView(page, 'cashier', 'orders');
      for (const [label, status] of [['Accept order', 'Accepted'], ['Start preparing', 'Preparing'], ['Mark served', 'Served']]) {
        await waitForText(page, `${card(order.id)} [data-action="status"]`, label);
        await page.click(`${card(order.id)} [data-action="status"]`);
        await waitForText(page, '#toast', `${order.number} · ${status}`);
      }
      await page.click(`${card(order.id)} [data-action="settle"]`);
      assert.equal(await page.inputValue('#payment-amount'), '390.00');
      await page.fill('#cash-tendered', '500');
      assert.equal(await page.textContent('#cash-change'), '₹110.00');
      await page.fill('#cash-tendered', '300');
      assert.equal(await page.textContent('#cash-change'), 'Enter enough cash');
      await page.click('#payment-confirm');
      assert.equal(await page.textContent('#payment-error'), 'Cash received must cover the bill');
      await page.fill('#cash-tendered', '500');
      await page.click('#payment-confirm');
      await waitForText(page, '#toast', `${order.number} settled · Return ₹110.00 change`);
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"]`);
      await saveArtifacts(`${engine} settled order detail`, page);

      await capturePrint(page);
      await page.click('#print-receipt');
      const receipt = await printed(page);
      for (const text of ['Masala Lane', 'BILL / RECEIPT', `${order.number} · Table 1 / Window`, '1 × Paneer Tikka',
        'Subtotal', 'TOTAL', '₹390.00', 'Payment: Paid', 'Cash: ₹390.00 · Received ₹500.00 · Change ₹110.00',
        'Thank you for dining with us.']) {
        assert.ok(receipt.includes(text), `receipt shows ${text}:\n${receipt}`);
      }
      await page.click('#print-kot');
      const kot = await page.evaluate(() => document.getElementById('print-root').innerText);
      assert.ok(kot.includes('KITCHEN ORDER TICKET') && kot.includes('Please check all item notes.'));
      assert.ok(!kot.includes('₹'), `a kitchen ticket carries no amounts:\n${kot}`);

      const stored = await edgeOrder(stack, auth, order.id);
      assert.equal(stored.payment_status, 'paid');
      assert.deepEqual(stored.payments.map((p) => [p.method, p.amount_minor, p.tendered_minor]), [['cash', 39000, 50000]]);
    }));

    test('a bill settled in two parts reopens on the balance for the second method', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const order = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_2', [[CHICKEN, 2]]), 'served');
      await openView(page, 'cashier', 'orders');
      await page.click(`${card(order.id)} [data-action="settle"]`);
      for (const typed of ['0', '-5', '840.01', '12.345']) {
        await page.fill('#payment-amount', typed);
        await page.click('#payment-confirm');
        assert.equal(await page.textContent('#payment-error'), 'Enter an amount up to ₹840.00', typed);
      }
      await page.fill('#payment-amount', '300');
      await page.selectOption('#payment-method', 'upi');
      await page.fill('#payment-reference', '  UPI-5521 ');
      await page.click('#payment-confirm');
      await waitForText(page, '#toast', 'Part payment recorded · ₹540.00 still due');
      await waitForText(page, '#payment-due', '₹540.00');
      // Closed for now: the card shows the balance and the detail offers to collect it, not to cancel.
      await page.click('.modal-close');
      await waitForText(page, `${card(order.id)} .order-due`, ' · ₹540.00 due');
      await page.click(`${card(order.id)} [data-action="details"]`);
      await waitForText(page, '.bill-summary', 'Balance due');
      assert.equal(await page.isVisible('#detail-cancel'), false);
      await page.click('#collect-balance');
      await waitForText(page, '#payment-due', '₹540.00');
      assert.equal(await page.inputValue('#payment-amount'), '540.00');
      await page.selectOption('#payment-method', 'card');
      await page.click('#payment-confirm');
      await waitForText(page, '#toast', `${order.number} settled`);
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"]`);
      const stored = await edgeOrder(stack, auth, order.id);
      assert.equal(stored.payment_status, 'paid');
      assert.deepEqual(stored.payments.map((p) => [p.method, p.amount_minor, p.reference ?? '']),
        [['upi', 30000, 'UPI-5521'], ['card', 54000, '']]);
    }));

    test('a table with two tickets is settled in one payment and prints a combined receipt', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const first = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_3', [[PANEER, 1]]), 'served');
      const second = await placeOrder(stack, auth, 'tbl_ind_3', [[CHAI, 2]]);
      await openView(page, 'cashier', 'tables');
      const table = '.table-card[data-table-id="tbl_ind_3"]';
      await waitForText(page, `${table} .table-status`, '2 open tickets · ₹440.00');
      await page.click(`${table} [data-action="settle-table"]`);
      await waitForText(page, '#payment-due', '₹440.00');
      assert.equal(await page.isVisible('#payment-amount'), false);
      await waitForText(page, '.pay-tickets', `Ticket ${second.number} · New`);
      await page.fill('#cash-tendered', '500');
      await page.click('#payment-confirm');
      await waitForText(page, '.modal-title', 'Table bill settled');
      assert.equal(await page.textContent('.settled-head'), 'Table 3 · 2 tickets');
      assert.equal(await page.textContent('#settled-total'), '₹440.00');
      assert.equal(await page.textContent('#settled-change'), '₹60.00');
      await saveArtifacts(`${engine} table bill settled`, page);

      await capturePrint(page);
      await page.click('#print-combined');
      const receipt = await printed(page);
      for (const text of ['Table 3 combined bill', `Ticket ${first.number}`, `Ticket ${second.number}`, '1 × Paneer Tikka',
        '2 × Masala Chai', 'COMBINED TOTAL', '₹440.00', 'Cash: ₹440.00 · Received ₹500.00 · Change ₹60.00']) {
        assert.ok(receipt.includes(text), `combined receipt shows ${text}:\n${receipt}`);
      }
      // Each ticket shows its own figures, never the first ticket's under the combined total.
      assert.ok(receipt.includes('₹320.00') && receipt.includes('₹120.00'), receipt);
      for (const order of [first, second]) assert.equal((await edgeOrder(stack, auth, order.id)).payment_status, 'paid');
    }));

    test('a lost payment answer is retried with the same key and body and bills once', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const order = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_4', [[PANEER, 2]]), 'served');
      await openView(page, 'cashier', 'orders');
      await page.evaluate(() => {
        window.__payments = [];
        const original = window.fetch;
        window.fetch = (input, init = {}) => {
          const url = String(input?.url ?? input);
          if (url.includes('/payments')) {
            window.__payments.push({ key: new Headers(init.headers).get('Idempotency-Key'), body: String(init.body) });
          }
          return original(input, init);
        };
      });
      await stack.edge.fault({ method: 'POST', path_prefix: `/api/v1/orders/${order.id}/payments`, action: 'drop_after_commit' });
      await page.click(`${card(order.id)} [data-action="settle"]`);
      await page.selectOption('#payment-method', 'card');
      await page.fill('#payment-reference', 'TID-42');
      await page.click('#payment-confirm');
      await waitForText(page, '#payment-confirm', 'Retry same settlement');
      assert.equal(await page.isEnabled('#payment-method'), false);

      // Closed, then reopened from the banner: the stored settlement, locked.
      await page.click('.modal-close');
      await clickButton(page, '.banner button', 'Resolve settlement');
      await waitForText(page, '#payment-error', 'Confirmation is pending. Retry this exact settlement safely.');
      assert.equal(await page.textContent('#payment-confirm'), 'Retry settlement');
      assert.equal(await page.inputValue('#payment-method'), 'card');
      assert.equal(await page.inputValue('#payment-reference'), 'TID-42');
      assert.equal(await page.isEnabled('#payment-amount'), false);
      await saveArtifacts(`${engine} pending settlement`, page);
      await page.click('#payment-confirm');
      await waitForText(page, '#toast', `${order.number} settled`);
      assert.equal(await page.evaluate(() => [...document.querySelectorAll('.banner button')]
        .some((b) => b.textContent === 'Resolve settlement')), false);

      const sent = await page.evaluate(() => window.__payments);
      assert.equal(sent.length, 2);
      assert.equal(sent[1].key, sent[0].key);
      assert.equal(sent[1].body, sent[0].body);
      assert.deepEqual(JSON.parse(sent[0].body), {
        method: 'card', amount_minor: 64000, version: order.version, reference: 'TID-42',
      });
      const stored = await edgeOrder(stack, auth, order.id);
      assert.equal(stored.payments.length, 1);
      assert.equal(stored.billing.paid_minor, 64000);
    }));

    test('a lost status answer keeps the change pending until its retry moves the ticket once', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const order = await placeOrder(stack, auth, 'tbl_ind_9', [[NAAN, 1]]);
      await openView(page, 'cashier', 'orders');
      await stack.edge.fault({ method: 'PATCH', path_prefix: `/api/v1/orders/${order.id}/status`, action: 'drop_after_commit' });
      await page.click(`${card(order.id)} [data-action="status"]`);
      await page.waitForFunction(() => [...document.querySelectorAll('.banner button')]
        .some((b) => b.textContent === 'Retry status change' && !b.disabled));
      // Another change waits for this one.
      await page.click(`${card(order.id)} [data-action="status"]`);
      await waitForText(page, '#toast', 'Resolve the pending status change first');
      await clickButton(page, '.banner button', 'Retry status change');
      await waitForText(page, '#toast', `${order.number} · Accepted`);
      await page.waitForFunction(() => ![...document.querySelectorAll('.banner button')].some((b) => b.textContent === 'Retry status change'));
      const stored = await edgeOrder(stack, auth, order.id);
      assert.deepEqual([stored.status, stored.version], ['accepted', order.version + 1]);
    }));

    test('a bill changed on another device is refused and nothing is charged', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const single = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_5', [[NAAN, 2]]), 'served');
      const ticket = await placeOrder(stack, auth, 'tbl_ind_8', [[CHAI, 1]]);
      await openView(page, 'cashier', 'orders');

      // A single bill: another device takes part of it meanwhile.
      await page.click(`${card(single.id)} [data-action="settle"]`);
      await stack.edge.call(`/orders/${single.id}/payments`, {
        method: 'POST', token: auth, outlet: OUTLET, key: newKey(), body: { method: 'upi', amount_minor: 4000, version: single.version },
      });
      await page.click('#payment-confirm');
      await waitForText(page, '#payment-error', 'Close this dialog and review the refreshed bill before confirming again.');
      assert.equal(await page.isEnabled('#payment-confirm'), false);
      await page.click('.modal-close');
      assert.equal((await edgeOrder(stack, auth, single.id)).payments.length, 1);

      // A table bill: another device moves one of its tickets on.
      await page.click('#nav-tables');
      await page.click('.table-card[data-table-id="tbl_ind_8"] [data-action="settle-table"]');
      await advance(stack, auth, ticket, 'accepted');
      await page.selectOption('#payment-method', 'card');
      await page.click('#payment-confirm');
      await waitForText(page, '#payment-error', 'review the refreshed bill');
      assert.equal(await page.isEnabled('#payment-confirm'), false);
      await saveArtifacts(`${engine} table bill conflict`, page);
      const stored = await edgeOrder(stack, auth, ticket.id);
      assert.deepEqual([stored.status, stored.payments.length], ['accepted', 0]);
    }));

    test('a cancellation needs a reason', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const order = await placeOrder(stack, auth, 'tbl_ind_6', [[PANEER, 1]]);
      await openView(page, 'cashier', 'orders');
      await page.click(`${card(order.id)} [data-action="details"]`);
      await page.click('#detail-cancel');
      await waitForText(page, '.modal-title', `Cancel ${order.number}?`);
      await page.fill('#cancel-reason', '  no ');
      await page.click('#cancel-confirm');
      assert.equal(await page.isVisible('#cancel-reason'), true);
      assert.equal((await edgeOrder(stack, auth, order.id)).status, 'new');
      await page.fill('#cancel-reason', 'Guest left before the food came');
      await page.click('#cancel-confirm');
      await waitForText(page, '#toast', `${order.number} · Cancelled`);
      assert.equal((await edgeOrder(stack, auth, order.id)).status, 'cancelled');
      // Cancelled tickets leave the open list.
      await page.waitForFunction((id) => !document.querySelector(`.order-card[data-order-id="${id}"]`), order.id);
    }));

    test('the floor shows tables in service with their figures and a draft’s unsent items', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      await placeOrder(stack, auth, 'tbl_ind_7', [[CHICKEN, 1]]);
      await placeOrder(stack, auth, 'tbl_ind_7', [[CHICKEN, 1], [NAAN, 1]]);
      await openView(page, 'cashier', 'tables');
      const busy = '.table-card[data-table-id="tbl_ind_7"]';
      const free = '.table-card[data-table-id="tbl_ind_12"]';
      await waitForText(page, `${busy} .table-status`, '2 open tickets · ₹910.00');
      assert.equal(await page.textContent(`${busy} .tag`), 'In service');
      assert.equal(await page.textContent(`${busy} [data-action="order"]`), 'Add to table');
      assert.equal(await page.textContent(`${free} .tag`), 'Available');
      assert.equal(await page.textContent(`${free} .table-status`), 'Ready for your next guests');
      assert.equal(await page.textContent(`${free} [data-action="order"]`), 'Start an order');
      assert.equal(await page.textContent(`${free} .table-top`), '12');
      assert.equal(await page.isVisible(`${free} [data-action="settle-table"]`), false);
      const { tables } = await stack.edge.call('/tables', { token: auth, outlet: OUTLET });
      const inService = tables.filter((table) => table.open_order_count > 0).length;
      assert.equal(await page.textContent('.legend-busy'), `${inService} in service`);
      assert.equal(await page.textContent('.legend-available'), `${tables.length - inService} available`);

      // A draft of three units on table 12 of this outlet.
      await page.evaluate(async (outlet) => {
        const { state } = await import('/app/ground/state.js');
        state.carts.set(`${outlet}:tbl_ind_12`, {
          items: [{ menu_item_id: 'itm_ind_1', quantity: 2, notes: '' }, { menu_item_id: 'itm_ind_18', quantity: 1, notes: '' }],
          guest_name: '', notes: '', pending: null,
        });
      }, OUTLET);
      await page.click('#nav-orders');
      await page.click('#nav-tables');
      await waitForText(page, `${free} .unsent-pill`, '3 unsent items');
      await saveArtifacts(`${engine} floor plan`, page);

      // The captain sees the same cards without settlement.
      await page.evaluate(() => { window.confirm = () => true; });
      await page.click('.sign-out');
      await signIn(page, 'captain');
      await waitForFrame(page);
      await waitForText(page, `${busy} .table-status`, '2 open tickets');
      assert.equal(await page.isVisible('[data-action="settle-table"]'), false);
    }));

    test('the table QR dialog asks for a public origin, then shows and saves the edge’s PNG', (t) => withPage(t, stack, '/pos', async (page) => {
      await openView(page, 'manager', 'tables');
      const qr = '.table-card[data-table-id="tbl_ind_4"] [data-action="table-qr"]';
      assert.equal(await page.getAttribute(qr, 'aria-label'), 'Table QR for Table 4');
      await page.click(qr);
      await waitForText(page, '.qr-error', 'Table QR needs an administrator-configured public HTTPS origin. Ask the outlet administrator to set --public-origin, then try again. No QR was generated.');
      assert.equal(await page.isVisible('#qr-retry'), true);
      await page.click('.modal-close');

      await restartEdge(stack, ['--public-origin', PUBLIC_ORIGIN]);
      await page.click(qr);
      // The host's first exchange with the restarted edge may find an old connection.
      await page.waitForSelector('#table-qr-image, #qr-retry');
      if (await page.isVisible('#qr-retry')) await page.click('#qr-retry');
      await page.waitForSelector('#table-qr-image');
      const { tables } = await stack.edge.call('/tables', { token: await token(stack), outlet: OUTLET });
      const guestToken = tables.find((table) => table.id === 'tbl_ind_4').guest_token;
      assert.equal(await page.textContent('#table-qr-link'), `${PUBLIC_ORIGIN}/order/${guestToken}`);
      assert.equal(await page.getAttribute('#table-qr-image', 'alt'), 'Guest menu QR for Table 4');
      assert.match(await page.getAttribute('#table-qr-image', 'src'), /^data:image\/png;base64,iVBORw0KGgo/);
      assert.equal(await page.evaluate(() => document.getElementById('table-qr-image').naturalWidth > 200), true);
      await saveArtifacts(`${engine} table qr`, page);

      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      await page.click('#qr-download');
      await waitForText(page, '#toast', 'Saved tabrix-table-4.png to Downloads');
      assert.deepEqual(await readdir(downloads), ['tabrix-table-4.png']);
      const bytes = await readFile(path.join(downloads, 'tabrix-table-4.png'));
      assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    }));

    test('a long order list is drawn a page at a time, the rest on request', (t) => withPage(t, stack, '/pos', async (page) => {
      const auth = await token(stack);
      const { orders } = await stack.edge.call('/orders', { token: auth, outlet: OUTLET });
      assert.ok(orders.length < 60, `${orders.length} orders before`);
      for (let i = orders.length; i < 72; i += 1) await placeOrder(stack, auth, 'tbl_ind_5', [[CHAI, 1]]);
      await openView(page, 'cashier', 'orders');
      await page.click('[data-filter="all"]');
      await waitForText(page, '.orders-more button', 'Show 12 more of 12 orders');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.order-card').length), 60);
      await page.click('.orders-more button');
      await page.waitForFunction((count) => document.querySelectorAll('.order-card').length === count, 72);
      assert.equal(await page.isVisible('.orders-more'), false);
    }));
  });
}

// Chromium only: the page's requests are answered by the test.
describe('chromium, staged answers', () => {
  let stack;
  before(async () => { stack = await startStack({ engine: 'chromium' }); });
  after(() => stopStack(stack));

  test('a QR answer with an http address or another table is refused', async (t) => {
    const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==';
    for (const [name, answer] of [
      ['http address', { url: 'http://outlet.example/order/abc', table_number: 2, png_base64: png }],
      ['another table', { url: 'https://outlet.example/order/abc', table_number: 3, png_base64: png }],
    ]) {
      await t.test(name, (st) => withPage(st, stack, '/pos', async (page) => {
        await page.route('**/api/v1/tables/*/qr*', (route) => route.fulfill({
          status: 200, contentType: 'application/json', body: JSON.stringify(answer),
        }));
        await openView(page, 'manager', 'tables');
        await page.click('.table-card[data-table-id="tbl_ind_2"] [data-action="table-qr"]');
        await waitForText(page, '.qr-error', 'The server returned an invalid table QR. Ask the outlet administrator to verify its public origin.');
        assert.equal(await page.isVisible('#table-qr-image'), false);
        assert.equal(await page.isVisible('#qr-download'), false);
      }));
    }
  });
});
