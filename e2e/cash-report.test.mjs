// The cash drawer and the daily report: a shift opened (once, though its
// answer was lost), cash taken, the drawer closed one paisa short with a
// note, and the report's cards and panels agreeing with the edge's figures.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays, statCards,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';
import { OUTLET, newKey, placeOrder, advance } from './support/orders.mjs';
import { readFile, readdir, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { csvRows } from '../assets/rules/csv.js';
import { checkPdfFile } from '../tests/client/support/pdf-check.mjs';

const PANEER = ['itm_ind_1', 32000];
const CHAI = ['itm_ind_36', 6000];

function waitForText(page, selector, text) {
  return page.waitForFunction(([s, t]) => (document.querySelector(s)?.textContent ?? '').includes(t), [selector, text]);
}

async function clickButton(page, selector, text) {
  await page.waitForFunction(([s, t]) => [...document.querySelectorAll(s)].some((b) => b.textContent === t), [selector, text]);
  await page.evaluate(([s, t]) => [...document.querySelectorAll(s)].find((b) => b.textContent === t).click(), [selector, text]);
}

const money = (minor) => `${minor < 0 ? '−' : ''}₹${(Math.abs(minor) / 100).toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;

async function openReport(page, role) {
  await signIn(page, role);
  await waitForFrame(page);
  await page.click('#nav-report');
  await page.waitForSelector('#shift-action:not([disabled])');
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let auth;
    before(async () => {
      stack = await startStack({ engine });
      auth = (await stack.edge.login('manager')).token;
    });
    after(() => stopStack(stack));
    afterEach(() => stack.edge.clearFaults());

    test('a lost opening answer is retried with the same key and opens one shift', (t) => withPage(t, stack, '/pos', async (page) => {
      await openReport(page, 'cashier');
      await page.evaluate(() => {
        window.__sent = [];
        const original = window.fetch;
        window.fetch = (input, init = {}) => {
          const url = String(input?.url ?? input);
          if (url.endsWith('/cash-shifts')) window.__sent.push({ key: new Headers(init.headers).get('Idempotency-Key'), body: String(init.body) });
          return original(input, init);
        };
      });
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/cash-shifts', action: 'drop_after_commit' });
      await waitForText(page, '#shift-action', 'Open cash shift');
      await page.click('#shift-action');
      await page.fill('#shift-amount', '2000');
      await page.click('#shift-submit');
      await waitForText(page, '#shift-submit', 'Retry same cash action');
      assert.equal(await page.isEnabled('#shift-amount'), false);
      await stack.edge.clearFaults();

      // Closed: the banner holds it, and signing out is refused meanwhile.
      await page.click('.modal-close');
      await waitForText(page, '.banners', 'A cash-shift action is awaiting confirmation.');
      await page.click('.sign-out');
      await toastSays(page, 'Resolve the pending order, inventory, kitchen or payment confirmations before signing out');
      assert.equal(await page.isVisible('.frame'), true);
      await clickButton(page, '.banner button', 'Resolve cash action');
      await waitForText(page, '#shift-error', 'Retry the same cash action to resolve its result safely.');
      assert.equal(await page.inputValue('#shift-amount'), '2000.00');
      await saveArtifacts(`${engine} pending cash action`, page);
      await page.click('#shift-submit');
      await toastSays(page, 'Cash shift opened');
      await waitForText(page, '#shift-action', 'Count & close shift');
      await waitForText(page, '#cash-shift', 'Opening cash');

      const sent = await page.evaluate(() => window.__sent);
      assert.equal(sent.length, 2);
      assert.equal(sent[1].key, sent[0].key);
      assert.equal(sent[1].body, sent[0].body);
      const { shift } = await stack.edge.call('/cash-shifts/current', { token: auth, outlet: OUTLET });
      assert.equal(shift.opening_minor, 200000);
    }));

    test('cash taken, the drawer closed one paisa short with a note, the report agreeing with the edge', (t) => withPage(t, stack, '/pos', async (page) => {
      const order = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_7', [[PANEER, 1], [CHAI, 2]]), 'served');
      await stack.edge.call(`/orders/${order.id}/payments`, {
        method: 'POST', token: auth, outlet: OUTLET, key: newKey(),
        body: { method: 'cash', amount_minor: order.total_minor, tendered_minor: order.total_minor, version: order.version },
      });
      const { shift } = await stack.edge.call('/cash-shifts/current', { token: auth, outlet: OUTLET });
      assert.equal(shift.expected_minor, 200000 + order.total_minor);

      await openReport(page, 'manager');
      await waitForText(page, '#cash-shift', money(shift.expected_minor));
      await page.click('#shift-action');
      assert.equal(await page.inputValue('#shift-amount'), '', 'the count starts blind');
      await page.fill('#shift-amount', (shift.expected_minor / 100).toFixed(2));
      await waitForText(page, '#shift-difference', '₹0.00');
      await page.fill('#shift-amount', ((shift.expected_minor - 1) / 100).toFixed(2));
      await waitForText(page, '#shift-difference', '-₹0.01');
      await page.click('#shift-submit');
      await waitForText(page, '#shift-error', 'Add a reconciliation note for the cash difference');
      await page.fill('#shift-notes', 'One paisa coin missing');
      await page.click('#shift-submit');
      await page.waitForFunction(() => /^Shift closed · Variance /.test(document.getElementById('toast')?.textContent ?? ''));
      assert.match(await page.textContent('#toast'), /^Shift closed · Variance -₹0\.01$/);
      await waitForText(page, '#shift-action', 'Open cash shift');

      // Every card and panel of the report shows what the edge computed for the day.
      const report = await stack.edge.call(`/reports/daily?date=${await page.inputValue('#report-date')}`, { token: auth, outlet: OUTLET });
      const cards = await statCards(page);
      assert.equal(cards['Gross sales'], money(report.gross_minor));
      assert.equal(cards.Collected, money(report.paid_minor));
      assert.equal(cards.Outstanding, money(report.due_minor));
      assert.equal(cards.Orders, String(report.order_count));
      const panels = await page.textContent('.report-panels');
      const counted = (n, noun) => `${n} ${n === 1 ? noun : `${noun}s`}`;
      for (const row of report.by_source) assert.ok(panels.includes(counted(row.count, 'order')) && panels.includes(money(row.total_minor)), panels);
      for (const row of report.by_payment_method ?? []) assert.ok(panels.includes(counted(row.count, 'payment')) && panels.includes(money(row.amount_minor)), panels);
      // The closed shift stays on the report with its count, note and variance.
      assert.equal(report.shifts.length, 1);
      await waitForText(page, '#report-shifts', 'Variance -₹0.01');
      const shifts = await page.textContent('#report-shifts');
      assert.ok(shifts.includes('Shift 1 · Closed') && shifts.includes('note: One paisa coin missing')
        && shifts.includes(`counted ${money(report.shifts[0].counted_minor)}`), shifts);
      assert.ok(panels.includes('01') && panels.includes(report.top_items[0].name), panels);
      await saveArtifacts(`${engine} daily report`, page, { fullPage: engine !== 'window' });
      await assertAccessible(page, 'daily report');

      // The same day as files in Downloads, read back: the CSV parsed, the PDF through pdftotext.
      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      const decimal = (minor) => `${minor < 0 ? '-' : ''}${Math.trunc(Math.abs(minor) / 100)}.${String(Math.abs(minor) % 100).padStart(2, '0')}`;
      const savedAs = async (button, extension) => {
        await page.click(button);
        await page.waitForFunction((ext) => new RegExp(`^Saved masala-lane-daily-report-.*\\.${ext} to Downloads$`)
          .test(document.getElementById('toast')?.textContent ?? ''), extension);
        const name = (await page.textContent('#toast')).match(/^Saved (.*) to Downloads$/)[1];
        assert.ok((await readdir(downloads)).includes(name), name);
        return path.join(downloads, name);
      };
      const csv = csvRows(await readFile(await savedAs('#report-csv', 'csv'), 'utf8'));
      assert.deepEqual(csv[0], ['Section', 'Item', 'Count', 'Amount', 'Note']);
      const cell = (section, item) => csv.find((row) => row[0] === section && row[1] === item);
      assert.equal(cell('Summary', 'Gross sales')[3], decimal(report.gross_minor));
      assert.equal(cell('Summary', 'Collected')[3], decimal(report.paid_minor));
      assert.equal(cell('Summary', 'Orders')[2], String(report.order_count));
      assert.equal(cell('Summary', 'Service charge')[3], decimal(report.service_charge_minor));
      for (const row of report.by_payment_method) {
        const method = { cash: 'Cash', card: 'Card', upi: 'UPI' }[row.method];
        assert.deepEqual(cell('Payments by method', method).slice(2, 4), [String(row.count), decimal(row.amount_minor)]);
      }
      assert.equal(cell('Cash shifts', 'Shift 1 · Closed')[3], decimal(report.shifts[0].variance_minor));
      const { text } = checkPdfFile(await savedAs('#report-pdf', 'pdf'));
      assert.match(text, /Daily report/);
      assert.match(text, /Outlet: Indiranagar/);
      for (const minor of [report.gross_minor, report.paid_minor]) {
        assert.ok(text.includes(money(minor).replace('₹', 'Rs ')), `${money(minor)} in\n${text}`);
      }
      assert.match(text, /Cash shifts/);
    }));

    test('a close refused as stale keeps its button off and shows the refreshed position', (t) => withPage(t, stack, '/pos', async (page) => {
      await stack.edge.call('/cash-shifts', { method: 'POST', token: auth, outlet: OUTLET, key: newKey(), body: { opening_minor: 50000 } });
      const { shift } = await stack.edge.call('/cash-shifts/current', { token: auth, outlet: OUTLET });
      await openReport(page, 'manager');
      await waitForText(page, '#shift-action', 'Count & close shift');
      await page.click('#shift-action');
      // Another device counts and closes the drawer first.
      await stack.edge.call(`/cash-shifts/${shift.id}/close`, {
        method: 'POST', token: auth, outlet: OUTLET, key: newKey(),
        body: { counted_minor: shift.expected_minor, version: shift.version, notes: '' },
      });
      await page.fill('#shift-amount', (shift.expected_minor / 100).toFixed(2));
      await page.click('#shift-submit');
      await waitForText(page, '#shift-error', ' Close this dialog and review the refreshed cash position.');
      assert.equal(await page.isEnabled('#shift-submit'), false);
      await page.click('.modal-close');
      await waitForText(page, '#shift-action', 'Open cash shift');
      assert.equal(await page.evaluate(() => [...document.querySelectorAll('.banner button')]
        .some((b) => b.textContent === 'Resolve cash action')), false);
    }));
  });
}
