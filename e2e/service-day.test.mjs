// One service day at an outlet billing GST with a 5 % service charge, run
// through the screens by a cashier, the kitchen and a manager: the drawer
// opened, two tables and a paid-first takeaway token, the kitchen starting,
// bumping and seeing a void, part payments, a discount, a refund, a comped
// table freed, and the drawer closed one rupee short with the day's report
// equal to the edge's figures.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays, statCards,
} from './support/fixture.mjs';
import { OUTLET, newKey, advance } from './support/orders.mjs';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { csvRows } from '../assets/rules/csv.js';
import { decimalAmount } from '../assets/rules/report-export.js';

const PANEER = ['itm_ind_1', 32000];
const NAAN = ['itm_ind_18', 7000];
const CHAI = ['itm_ind_36', 6000];
const TABLE_A = 'tbl_ind_2';
const TABLE_B = 'tbl_ind_3';
const VIEWPORT = { viewport: { width: 1024, height: 768 } };

const money = (minor) => `${minor < 0 ? '−' : ''}₹${(Math.abs(minor) / 100).toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const card = (id) => `.order-card[data-order-id="${id}"]`;

function waitForText(page, selector, text) {
  return page.waitForFunction(([s, t]) => (document.querySelector(s)?.textContent ?? '').includes(t), [selector, text]);
}

async function toastMatching(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('toast')?.textContent ?? ''),
    pattern.source);
  return page.textContent('#toast');
}

// Clears the toast so that the next one with the same words is seen anew.
const clearToast = (page) => page.evaluate(() => { document.getElementById('toast').textContent = ''; });

async function signedIn(page, role) {
  await signIn(page, role);
  await waitForFrame(page);
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let manager;
    const day = {};
    const edgeOrder = async (id) => (await stack.edge.call('/orders', { token: manager, outlet: OUTLET }))
      .orders.find((order) => order.id === id);
    before(async () => {
      stack = await startStack({ engine });
      manager = (await stack.edge.login('manager')).token;
    });
    after(() => stopStack(stack));

    test('morning: GST with a 5 % service charge, and the cashier opens the drawer', (t) => withPage(t, stack, '/pos', async (page) => {
      // The settings screen's own steps are a test of their own; here the day only needs them set.
      const owner = (await stack.edge.login('owner')).token;
      const { settings, tax_rates: rates } = await stack.edge.call('/invoicing/settings', { token: owner, outlet: OUTLET });
      await stack.edge.call('/invoicing/settings', {
        method: 'PATCH', token: owner, outlet: OUTLET,
        body: {
          tax_mode: 'gst', prices_include_tax: false, default_tax_rate_id: rates.find((rate) => rate.rate_bp === 500).id,
          service_charge_bp: 500, round_to_minor: settings.round_to_minor, cashier_max_discount_bp: settings.cashier_max_discount_bp,
          invoice_prefix: settings.invoice_prefix, legal_name: 'Spice Route Foods Private Limited', gstin: '29ABCDE1234F1Z5',
          fssai_number: '', version: settings.version,
        },
      });

      await signedIn(page, 'cashier');
      await page.click('#nav-report');
      await page.waitForSelector('#shift-action:not([disabled])');
      await waitForText(page, '#shift-action', 'Open cash shift');
      await page.click('#shift-action');
      await page.fill('#shift-amount', '2000');
      await page.click('#shift-submit');
      await toastSays(page, 'Cash shift opened');
      await waitForText(page, '#shift-action', 'Count & close shift');
      const { shift } = await stack.edge.call('/cash-shifts/current', { token: manager, outlet: OUTLET });
      assert.equal(shift.opening_minor, 200000);
    }, VIEWPORT));

    test('service: two tables and a takeaway token paid at once, with no service charge on the token', (t) => withPage(t, stack, '/pos', async (page) => {
      const { points } = await stack.edge.call('/service-points', { token: (await stack.edge.login('owner')).token, outlet: OUTLET });
      const counter = points.find((p) => p.kind === 'counter');
      await signedIn(page, 'cashier');
      // Two tables ordered at the counter.
      const orderFor = async (table, clicks) => {
        await page.waitForFunction((id) => Boolean(document.querySelector(`#table-select option[value="${id}"]`)), table);
        await page.selectOption('#table-select', table);
        for (const [item, name] of clicks) {
          await page.fill('#menu-search', name);
          await page.click(`#add-${item[0]}`);
          // A dish with extras asks for them first; these go plain.
          if (item === NAAN) await page.click('#option-add');
        }
        await page.fill('#menu-search', '');
        await clearToast(page);
        await page.click('#submit-order');
        const number = (await toastMatching(page, /^\d+ is confirmed and sent to the kitchen$/)).match(/^(\d+)/)[1];
        const order = (await stack.edge.call('/orders', { token: manager, outlet: OUTLET })).orders.find((o) => o.number === number);
        assert.equal(order.table_id, table);
        assert.equal(order.billing.service_charge_minor, Math.round(order.subtotal_minor * 0.05), 'dine-in carries the charge');
        return order;
      };
      day.tableA = await orderFor(TABLE_A, [[PANEER, 'Paneer Tikka'], [NAAN, 'Butter Naan'], [NAAN, 'Butter Naan']]);
      day.tableB = await orderFor(TABLE_B, [[CHAI, 'Masala Chai'], [CHAI, 'Masala Chai']]);
      assert.deepEqual(day.tableA.items.map((line) => [line.menu_item_id, line.quantity]), [[PANEER[0], 1], [NAAN[0], 2]]);

      await page.waitForFunction((id) => Boolean(document.querySelector(`#table-select option[value="${id}"]`)), counter.id);
      await page.selectOption('#table-select', counter.id);
      await page.waitForSelector('#service-takeaway[aria-checked="true"]');
      await page.click('#add-itm_ind_20');
      await page.click('#submit-order');
      const sent = await toastMatching(page, /Token \d+ · Takeaway · sent to the kitchen/);
      day.tokenNumber = Number(sent.match(/Token (\d+)/)[1]);

      // Paid first, from the toast: the exact amount and Enter settle it.
      await page.click('#toast [data-action="toast-action"]');
      await page.waitForSelector('#payment-confirm');
      await page.click('.pay-quick button:first-child');
      await page.press('#cash-tendered', 'Enter');
      await toastMatching(page, /settled/);
      await page.click('.modal-close');
      const token = (await stack.edge.call('/orders', { token: manager, outlet: OUTLET })).orders
        .find((o) => o.service?.token_number === day.tokenNumber);
      assert.equal(token.payment_status, 'paid');
      assert.equal(token.status, 'new', 'paid before the kitchen starts');
      assert.equal(token.billing.service_charge_minor ?? 0, 0, 'a takeaway carries no service charge');
      day.token = token;

      // A naan sent back on table A is voided by the manager before it is cooked.
      const naan = day.tableA.items.find((line) => line.menu_item_id === NAAN[0]);
      day.tableA = await stack.edge.call(`/orders/${day.tableA.id}/void-lines`, {
        method: 'POST', token: manager, outlet: OUTLET, key: newKey(),
        body: { lines: [{ order_item_id: naan.id, quantity: 1 }], reason: 'Guest changed mind', version: day.tableA.version },
      });
    }, VIEWPORT));

    test('kitchen: the token shows by its number, is started and bumped, and the void is struck through', (t) => withPage(t, stack, '/kitchen', async (page) => {
      await signedIn(page, 'kitchen');
      const cook = (await stack.edge.login('kitchen')).token;
      const { tickets } = await stack.edge.call('/kds/tickets?view=expediter', { token: cook, outlet: OUTLET });
      const tokenTicket = tickets.find((x) => x.order_id === day.token.id);
      const naanTicket = tickets.find((x) => x.order_id === day.tableA.id && x.name === 'Butter Naan');
      const ticketCard = (ticket) => `[data-ticket="${ticket.id}"]`;
      await page.waitForSelector(ticketCard(tokenTicket));
      assert.equal(await page.textContent(`${ticketCard(tokenTicket)} .ticket-number`), day.token.number);
      assert.equal(await page.textContent(`${ticketCard(tokenTicket)} .ticket-token`), `Token ${day.tokenNumber} · Takeaway`);
      await waitForText(page, `${ticketCard(naanTicket)} .ticket-voided`, 'Voided');
      assert.equal(await page.textContent(`${ticketCard(naanTicket)} .ticket-voided s`), '1 × Butter Naan');
      assert.equal(await page.textContent(`${ticketCard(naanTicket)} .ticket-dish`), '1 × Butter Naan');
      const tokenCard = await page.evaluate((id) => document.querySelector(`[data-ticket="${id}"]`).innerText, tokenTicket.id);
      t.diagnostic(`the token order's kitchen card: ${tokenCard.replace(/\s*\n\s*/g, ' | ')}`);
      await saveArtifacts(`${engine} service day kitchen`, page);

      await page.click(`${ticketCard(tokenTicket)} button[data-action="start"]`);
      await page.waitForSelector(`${ticketCard(tokenTicket)}.ticket-preparing`);
      await page.waitForSelector('.kitchen-live:not(.busy)');
      await page.click(`${ticketCard(tokenTicket)} button[data-action="bump"]`);
      await page.waitForFunction((id) => !document.querySelector(`[data-ticket="${id}"]`), tokenTicket.id);
      assert.equal((await edgeOrder(day.token.id)).status, 'ready', 'the order follows its tickets');
    }, VIEWPORT));

    test('settling: a discount, a part payment in cash and the rest by UPI, a refund, and a comped table freed', (t) => withPage(t, stack, '/pos', async (page) => {
      // The floor served both tables.
      day.tableA = await advance(stack, manager, await edgeOrder(day.tableA.id), 'served');
      day.tableB = await advance(stack, manager, await edgeOrder(day.tableB.id), 'served');
      await signedIn(page, 'manager');
      await page.click('#nav-orders');
      // Nobody advanced the token order: it reads Ready from the kitchen's bump.
      await page.waitForSelector(card(day.token.id));
      await waitForText(page, `${card(day.token.id)} .order-tags`, 'Ready');

      const discount = async (order, percent, reason) => {
        await page.click(`${card(order.id)} [data-action="details"]`);
        await page.waitForSelector(`.order-detail[data-order-id="${order.id}"] #detail-discount`);
        await page.click('#detail-discount');
        await page.selectOption('#discount-kind', 'percent');
        await page.fill('#discount-value', String(percent));
        await page.fill('#discount-reason', reason);
        await clearToast(page);
        await page.click('#discount-apply');
        const shown = await toastMatching(page, /^New total /);
        const stored = await edgeOrder(order.id);
        assert.equal(shown, `New total ${money(stored.total_minor)}`);
        await page.click('.modal-close');
        return stored;
      };
      const settle = async (order, { method, amount, tendered }) => {
        await page.waitForSelector(`${card(order.id)} [data-action="settle"]`);
        await page.click(`${card(order.id)} [data-action="settle"]`);
        await page.waitForSelector('#payment-confirm');
        if (method) await page.selectOption('#payment-method', method);
        if (amount !== undefined) await page.fill('#payment-amount', amount);
        if (tendered !== undefined) await page.fill('#cash-tendered', tendered);
        await clearToast(page);
        await page.click('#payment-confirm');
      };

      // Table A: ten percent off, ₹200 in cash, the rest by UPI.
      let a = await discount(day.tableA, 10, 'Regular guest');
      await settle(a, { method: 'cash', amount: '200', tendered: '200' });
      const part = await toastMatching(page, /^Part payment recorded/);
      a = await edgeOrder(a.id);
      assert.equal(part, `Part payment recorded · ${money(a.total_minor - 20000)} still due · Return ₹0.00 change`);
      // The dialog stays open for the rest.
      assert.equal(await page.textContent('#payment-due'), money(a.total_minor - 20000));
      await page.selectOption('#payment-method', 'upi');
      await clearToast(page);
      await page.click('#payment-confirm');
      await toastMatching(page, new RegExp(`^${a.number} settled$`));
      a = await edgeOrder(a.id);
      assert.equal(a.payment_status, 'paid');
      assert.deepEqual(a.payments.map((p) => [p.method, p.amount_minor]), [['cash', 20000], ['upi', a.total_minor - 20000]]);

      // A dish came back: ₹50 refunded with a credit note.
      await page.waitForSelector(`.order-detail[data-order-id="${a.id}"] #detail-refund`);
      await page.click('#detail-refund');
      await page.fill('#refund-amount', '50');
      await page.fill('#refund-reason', 'Dish returned');
      await page.click('#refund-confirm');
      await toastMatching(page, / · ₹50\.00 refunded$/);
      await waitForText(page, '.correction-history', 'Refunds · ₹50.00');
      day.refund = (await edgeOrder(a.id)).billing.refunds.at(-1);
      const label = { cash: 'Cash', card: 'Card', upi: 'UPI' }[day.refund.method];
      await waitForText(page, '.correction-history', `${day.refund.number} · ${label} · ₹50.00`);
      await saveArtifacts(`${engine} service day refunded bill`, page);
      await page.click('.modal-close');

      // Table B is comped: nothing due, closed without a payment, the table free again.
      const b = await discount(day.tableB, 100, 'Comped meal');
      assert.equal(b.total_minor, 0);
      await settle(b, {});
      day.compToast = await toastMatching(page, new RegExp(`^${b.number} settled`));
      assert.equal(day.compToast, `${b.number} settled`, 'no change to return when nothing was due');
      const closed = await edgeOrder(b.id);
      assert.equal(closed.payment_status, 'paid');
      assert.equal(closed.payments?.length ?? 0, 0, 'nothing due records no payment');
      t.diagnostic(`the comped bill: ${day.compToast}`);
      await page.waitForSelector(`.order-detail[data-order-id="${b.id}"]`);
      await page.click('.modal-close');
      await page.click('#nav-tables');
      await waitForText(page, `.table-card[data-table-id="${TABLE_B}"] .table-status`, 'Ready for your next guests');
      await saveArtifacts(`${engine} service day floor`, page);
    }, VIEWPORT));

    test('evening: the drawer closed one rupee short on a blind count, the report equal to the edge', (t) => withPage(t, stack, '/pos', async (page) => {
      const { shift } = await stack.edge.call('/cash-shifts/current', { token: manager, outlet: OUTLET });
      // The float, the token's cash and table A's ₹200, less a cash refund; table B paid nothing.
      const refunded = day.refund.method === 'cash' ? day.refund.amount_minor : 0;
      assert.equal(shift.expected_minor, 200000 + day.token.total_minor + 20000 - refunded);
      await signedIn(page, 'manager');
      await page.click('#nav-report');
      await page.waitForSelector('#shift-action:not([disabled])');
      await waitForText(page, '#shift-action', 'Count & close shift');
      await page.click('#shift-action');
      assert.equal(await page.inputValue('#shift-amount'), '', 'the count starts blind');
      await page.fill('#shift-amount', ((shift.expected_minor - 100) / 100).toFixed(2));
      await waitForText(page, '#shift-difference', '-₹1.00');
      await page.fill('#shift-notes', 'One rupee short');
      await page.click('#shift-submit');
      await toastSays(page, 'Shift closed · Variance -₹1.00');
      await waitForText(page, '#shift-action', 'Open cash shift');

      const report = await stack.edge.call(`/reports/daily?date=${await page.inputValue('#report-date')}`, { token: manager, outlet: OUTLET });
      const cards = await statCards(page);
      assert.equal(cards['Gross sales'], money(report.gross_minor));
      assert.equal(cards.Collected, money(report.paid_minor));
      assert.equal(cards.Outstanding, money(report.due_minor));
      assert.equal(cards.Orders, String(report.order_count));
      assert.equal(cards['Service charge'], money(report.service_charge_minor));
      const charges = await Promise.all([day.tableA, day.tableB].map(async (o) => (await edgeOrder(o.id)).billing.service_charge_minor));
      assert.equal(report.service_charge_minor, charges[0] + charges[1], 'the charge comes from the tables alone');
      const services = Object.fromEntries(report.by_service.map((row) => [row.service, row]));
      assert.equal(services.dine_in.count, 2);
      assert.equal(services.counter.count, 1);
      const shown = await page.textContent('#report-services');
      assert.ok(shown.includes('Dine-in') && shown.includes(money(services.dine_in.total_minor)), shown);
      assert.ok(shown.includes('Counter & takeaway') && shown.includes(money(services.counter.total_minor)), shown);
      assert.equal(report.shifts.length, 1);
      assert.equal(report.shifts[0].variance_minor, -100);
      const shifts = await page.textContent('#report-shifts');
      assert.ok(shifts.includes('Shift 1 · Closed') && shifts.includes('Variance -₹1.00') && shifts.includes('note: One rupee short'), shifts);
      const shiftText = await page.evaluate(() => document.getElementById('report-shifts').innerText);
      t.diagnostic(`the day's shift: ${shiftText.replace(/\s*\n\s*/g, ' | ')}`);
      await saveArtifacts(`${engine} service day report`, page);

      // The same day exported, read back from Downloads.
      await mkdir(path.join(stack.host.home, 'Downloads'), { recursive: true });
      await page.click('#report-csv');
      const saved = await toastMatching(page, /^Saved .*\.csv to Downloads$/);
      const text = await readFile(path.join(stack.host.home, 'Downloads', saved.match(/^Saved (.*) to Downloads$/)[1]), 'utf8');
      const csv = csvRows(text);
      const cell = (section, item) => csv.find((row) => row[0] === section && row[1] === item);
      assert.equal(cell('Summary', 'Gross sales')[3], decimalAmount(report.gross_minor));
      assert.equal(cell('Summary', 'Service charge')[3], decimalAmount(report.service_charge_minor));
      assert.equal(cell('Cash shifts', 'Shift 1 · Closed')[3], '-1.00');
      t.diagnostic(`the exported CSV begins: ${text.split(/\r?\n/).slice(0, 8).join(' | ')}`);
    }, VIEWPORT));
  });
}
