// A GST day at the till: the owner switches billing to GST, an order is
// billed with a tax invoice, discounted, a line voided, settled, and part of
// it refunded with a credit note; a refund whose answer is lost is never
// recorded twice.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays,
} from './support/fixture.mjs';
import { OUTLET, placeOrder, advance } from './support/orders.mjs';

const PANEER = ['itm_ind_1', 32000];
const NAAN = ['itm_ind_18', 7000];
const LEGAL_NAME = 'Spice Route Foods Private Limited';
const GSTIN = '29ABCDE1234F1Z5';
const FSSAI = '11224333000444';
const OUTLET_ADDRESS = '12, 100 Feet Road, Indiranagar, Bengaluru 560038';

async function edgeOrder(stack, auth, id) {
  const { orders } = await stack.edge.call('/orders', { token: auth, outlet: OUTLET });
  return orders.find((order) => order.id === id);
}

function waitForText(page, selector, text) {
  return page.waitForFunction(([s, t]) => (document.querySelector(s)?.textContent ?? '').includes(t), [selector, text]);
}

async function capturePrint(page) {
  await page.evaluate(() => {
    window.__printed = 0;
    // Answered at once, as the window's host answers a print once it is over.
    window.print = () => { window.__printed += 1; window.dispatchEvent(new Event('tabrix-print-done')); };
  });
}

async function printedText(page) {
  await page.waitForFunction(() => window.__printed > 0);
  // Laid out for a moment so that its text keeps the ticket's lines.
  const text = await page.evaluate(() => {
    const root = document.getElementById('print-root');
    root.style.display = 'block';
    const lines = root.innerText;
    root.style.display = '';
    return lines;
  });
  await page.evaluate(() => { window.__printed = 0; });
  return text;
}

function assertIncludes(text, parts, what) {
  for (const part of parts) assert.ok(text.includes(part), `${what} shows ${part}:\n${text}`);
}

// The page's requests to one path, with their keys and bodies.
async function recordRequests(page, fragment) {
  await page.evaluate((part) => {
    window.__sent = [];
    const original = window.fetch;
    window.fetch = (input, init = {}) => {
      const url = String(input?.url ?? input);
      if (!url.includes(part)) return original(input, init);
      const entry = { key: new Headers(init.headers).get('Idempotency-Key'), body: String(init.body), status: 0 };
      window.__sent.push(entry);
      return original(input, init).then((answer) => {
        entry.status = answer.status;
        return answer;
      });
    };
  }, fragment);
}

const money = (minor) => `₹${(minor / 100).toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
const card = (id) => `.order-card[data-order-id="${id}"]`;

async function openDetail(page, id) {
  await page.click(`${card(id)} [data-action="details"]`);
  await page.waitForSelector(`.order-detail[data-order-id="${id}"]`);
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let auth;
    before(async () => {
      stack = await startStack({ engine });
      auth = (await stack.edge.login('owner')).token;
    });
    after(() => stopStack(stack));
    afterEach(() => stack.edge.clearFaults());

    test('the owner switches billing to GST with a default rate', (t) => withPage(t, stack, '/pos', async (page) => {
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-settings');
      await waitForText(page, '#billing-badge', 'Without tax');
      // A bad GSTIN is refused under the form and nothing is sent.
      await page.click('#tax-mode-gst');
      await page.waitForSelector('#billing-gstin');
      await page.fill('#billing-legal-name', LEGAL_NAME);
      await page.fill('#billing-gstin', '29ABCDE1234F1Y5');
      await page.click('#billing-save');
      await waitForText(page, '#billing-error', 'Enter a valid 15-character GSTIN');
      await page.fill('#billing-gstin', GSTIN.toLowerCase());
      await page.selectOption('#billing-default-rate', { label: 'GST 5% · 5%' });
      await page.fill('#billing-fssai', '1122 4333 0004 44');
      await page.click('#billing-save');
      await toastSays(page, 'Billing switched to with tax · applies to new orders');
      await waitForText(page, '#billing-badge', 'With tax');
      const { settings } = await stack.edge.call('/invoicing/settings', { token: auth, outlet: OUTLET });
      assert.equal(settings.tax_mode, 'gst');
      assert.equal(settings.gstin, GSTIN);
      assert.equal(settings.fssai_number, FSSAI);
      assert.equal(settings.legal_name, LEGAL_NAME);

      // A new rate, then a dish moved onto it with its HSN code.
      await page.click('#rate-add');
      await page.fill('#rate-name', 'GST 12%');
      await page.fill('#rate-percent', '50.5');
      await page.click('#rate-save');
      await waitForText(page, '.modal .form-error', 'Percentage must be at most 50%');
      await page.fill('#rate-percent', '12');
      await page.click('#rate-save');
      await toastSays(page, 'Tax rate saved');
      await waitForText(page, '.billing-rates', 'GST 12%');
      await page.click('#billing-items-toggle');
      await page.selectOption(`#item-rate-${PANEER[0]}`, { label: 'GST 12% · 12%' });
      await page.fill(`#item-hsn-${PANEER[0]}`, ' 996331 ');
      await page.click(`.item-tax-row[data-item-id="${PANEER[0]}"] button`);
      await toastSays(page, 'Paneer Tikka tax saved');
      const after = await stack.edge.call('/invoicing/settings', { token: auth, outlet: OUTLET });
      const twelve = after.tax_rates.find((rate) => rate.name === 'GST 12%');
      assert.equal(twelve.rate_bp, 1200);
      assert.deepEqual(after.items.find((item) => item.menu_item_id === PANEER[0]), {
        menu_item_id: PANEER[0], name: 'Paneer Tikka', tax_rate_id: twelve.id, hsn_sac: '996331',
      });
      // Back on the outlet default for the bills of the next test.
      await page.selectOption(`#item-rate-${PANEER[0]}`, { label: 'Outlet default' });
      await page.fill(`#item-hsn-${PANEER[0]}`, '9963');
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      await page.click(`.item-tax-row[data-item-id="${PANEER[0]}"] button`);
      await toastSays(page, 'Paneer Tikka tax saved');
      await page.evaluate(() => document.getElementById('settings-billing').scrollIntoView());
      await saveArtifacts(`${engine} billing settings`, page);
    }));

    test('a GST bill is discounted, voided, settled, invoiced and refunded with a credit note', (t) => withPage(t, stack, '/pos', async (page) => {
      const placed = await placeOrder(stack, auth, 'tbl_ind_2', [[PANEER, 2], [NAAN, 1]]);
      assert.equal(placed.billing.invoice_kind, 'tax_invoice');
      const order = await advance(stack, auth, placed, 'served');
      await signIn(page, 'manager');
      await waitForFrame(page);
      await page.click('#nav-orders');
      await page.waitForSelector(card(order.id));

      // Discount: ten percent off, with a reason.
      await openDetail(page, order.id);
      await page.click('#detail-discount');
      await page.selectOption('#discount-kind', 'percent');
      await page.fill('#discount-value', '10');
      await page.click('#discount-apply');
      await waitForText(page, '.modal .form-error', 'Give a short reason for the audit trail');
      await page.fill('#discount-reason', 'Regular guest');
      await page.click('#discount-apply');
      let stored = await (async () => {
        await page.waitForFunction(() => (document.getElementById('toast')?.textContent ?? '').startsWith('New total '));
        return edgeOrder(stack, auth, order.id);
      })();
      assert.equal(await page.textContent('#toast'), `New total ${money(stored.total_minor)}`);
      assert.equal(stored.billing.discount_kind, 'percent');
      assert.equal(stored.billing.discount_value, 1000);

      // Void the naan: the detail came back with the discounted bill.
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"] #detail-void-lines`);
      await page.click('#detail-void-lines');
      const naanLine = stored.items.find((line) => line.menu_item_id === NAAN[0]);
      const paneerLine = stored.items.find((line) => line.menu_item_id === PANEER[0]);
      await page.fill(`#void-${paneerLine.id}`, '2');
      await page.fill(`#void-${naanLine.id}`, '1');
      await page.fill('#void-reason', 'Sent back');
      await page.click('#void-lines-confirm');
      await waitForText(page, '.modal .form-error', 'That would void every item. Cancel the ticket instead.');
      await page.fill(`#void-${paneerLine.id}`, '0');
      await page.click('#void-lines-confirm');
      await page.waitForFunction(() => (document.getElementById('toast')?.textContent ?? '').startsWith('Items voided · new total '));
      stored = await edgeOrder(stack, auth, order.id);
      assert.equal(await page.textContent('#toast'), `Items voided · new total ${money(stored.total_minor)}`);
      await waitForText(page, '.correction-history', `1 × ${naanLine.name} · −`);
      await saveArtifacts(`${engine} corrected bill`, page);

      // Settle in cash, then print the tax invoice.
      await page.click('.modal-close');
      await page.click(`${card(order.id)} [data-action="settle"]`);
      await page.waitForSelector('#payment-confirm');
      await page.fill('#cash-tendered', String(Math.ceil(stored.total_minor / 100)));
      await page.click('#payment-confirm');
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"] #print-receipt`);
      stored = await edgeOrder(stack, auth, order.id);
      assert.equal(stored.payment_status, 'paid');
      const invoice = stored.billing.invoice_number;
      assert.match(invoice, /^INV\/\d{4}\/\d{6}$/);
      await capturePrint(page);
      await page.click('#print-receipt');
      const taxInvoice = await printedText(page);
      assertIncludes(taxInvoice, ['TAX INVOICE', LEGAL_NAME, `GSTIN: ${GSTIN}`, `FSSAI Lic. No: ${FSSAI}`, `Invoice no: ${invoice}`,
        'HSN/SAC 9963', 'Taxable value', 'CGST @ 2.5%', 'SGST @ 2.5%', 'Discount (10%) · Regular guest', 'TOTAL', money(stored.total_minor)], 'the tax invoice');
      assertIncludes(taxInvoice, [OUTLET_ADDRESS, 'State: Karnataka (29)', 'Place of supply: Karnataka (29)', 'Reverse charge: No',
        'This is a computer-generated invoice.'], 'the tax invoice');
      assert.ok(!taxInvoice.includes(naanLine.name), `the voided naan is off the invoice:\n${taxInvoice}`);

      // Refund part of it: a credit note against the invoice.
      await page.click('#detail-refund');
      assert.equal(await page.inputValue('#refund-amount'), (stored.billing.paid_minor / 100).toFixed(2));
      await page.fill('#refund-amount', '50');
      await page.fill('#refund-reason', 'Dish returned');
      await page.click('#refund-confirm');
      await page.waitForFunction(() => / · ₹50\.00 refunded$/.test(document.getElementById('toast')?.textContent ?? ''));
      stored = await edgeOrder(stack, auth, order.id);
      const note = stored.billing.refunds.at(-1);
      assert.equal(note.kind, 'credit_note');
      assert.match(note.number, /^CN\/\d{4}\/\d{6}$/);
      assert.equal(note.taxable_minor + note.cgst_minor + note.sgst_minor, 5000);
      assert.equal(await page.textContent('#toast'), `${note.number} · ₹50.00 refunded`);
      await waitForText(page, '.correction-history', 'Refunds · ₹50.00');
      await page.click('.correction-history [data-action="print-refund"]');
      const creditNote = await printedText(page);
      assertIncludes(creditNote, ['CREDIT NOTE', `No: ${note.number}`, `Against invoice ${invoice}`, `GSTIN: ${GSTIN}`,
        'Taxable value', 'CGST', 'SGST', 'REFUNDED', '₹50.00', 'Returned by Cash', 'Reason: Dish returned',
        'Keep this slip with your original bill.'], 'the credit note');
      const [year, month, day] = stored.billing.invoice_date.split('-');
      assertIncludes(creditNote, [OUTLET_ADDRESS, 'State: Karnataka (29)', `Against invoice ${invoice} dated ${day}-${month}-${year}`,
        'SAC 9963 · GST 5%', 'CGST @ 2.5%', 'SGST @ 2.5%', 'This is a computer-generated credit note.'], 'the credit note');
      await saveArtifacts(`${engine} refunded bill`, page);
      // The closing note shows these two as text.
      t.diagnostic(`tax invoice:\n${taxInvoice}`);
      t.diagnostic(`credit note:\n${creditNote}`);
    }));

    test('a business is named on the bill and its tax invoice prints it', (t) => withPage(t, stack, '/pos', async (page) => {
      const order = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_3', [[PANEER, 1]]), 'served');
      await signIn(page, 'cashier');
      await waitForFrame(page);
      await page.click('#nav-orders');
      await page.waitForSelector(card(order.id));
      await openDetail(page, order.id);
      await page.click('#detail-bill-to');
      await page.fill('#bill-to-name', 'Acme Traders Pvt Ltd');
      await page.fill('#bill-to-gstin', '29aaacr5055k1z4');
      await page.fill('#bill-to-address', '4 Residency Road, Bengaluru');
      await page.click('#bill-to-save');
      await waitForText(page, '#bill-to-error', 'The GSTIN’s check character is wrong: it should be 3');
      assert.equal((await edgeOrder(stack, auth, order.id)).billing.bill_to, undefined);
      await page.fill('#bill-to-gstin', '29aaacr5055k1z3');
      await page.click('#bill-to-save');
      await page.waitForFunction(() => (document.getElementById('toast')?.textContent ?? '') === 'Invoice made out to Acme Traders Pvt Ltd');
      let stored = await edgeOrder(stack, auth, order.id);
      assert.deepEqual(stored.billing.bill_to, {
        name: 'Acme Traders Pvt Ltd', gstin: '29AAACR5055K1Z3', address: '4 Residency Road, Bengaluru', state: 'Karnataka (29)',
      });

      await page.click('.modal-close');
      await page.click(`${card(order.id)} [data-action="settle"]`);
      await page.waitForSelector('#payment-confirm');
      await page.fill('#cash-tendered', String(Math.ceil(stored.total_minor / 100)));
      await page.click('#payment-confirm');
      await page.waitForSelector(`.order-detail[data-order-id="${order.id}"] #print-receipt`);
      assert.equal(await page.evaluate(() => document.getElementById('detail-bill-to') === null), true, 'a settled bill names nobody new');
      stored = await edgeOrder(stack, auth, order.id);
      await capturePrint(page);
      await page.click('#print-receipt');
      const invoice = await printedText(page);
      assertIncludes(invoice, ['TAX INVOICE', LEGAL_NAME, OUTLET_ADDRESS, `GSTIN: ${GSTIN}`, 'State: Karnataka (29)',
        `Invoice no: ${stored.billing.invoice_number}`, 'Place of supply: Karnataka (29)', 'Reverse charge: No',
        'Bill to', 'Acme Traders Pvt Ltd', '4 Residency Road, Bengaluru', 'GSTIN: 29AAACR5055K1Z3',
        'This is a computer-generated invoice.'], 'the business invoice');
      t.diagnostic(`business tax invoice:\n${invoice}`);
    }));

    test('a part payment taken by mistake is voided and the bill is due again', (t) => withPage(t, stack, '/pos', async (page) => {
      const order = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_5', [[NAAN, 2]]), 'served');
      const part = await stack.edge.call(`/orders/${order.id}/payments`, {
        method: 'POST', token: auth, outlet: OUTLET, key: `e2e-billing-${process.pid}-part`,
        body: { method: 'upi', amount_minor: 5000, version: order.version, reference: 'UPI-1' },
      });
      await signIn(page, 'manager');
      await waitForFrame(page);
      await page.click('#nav-orders');
      await page.waitForSelector(card(order.id));
      await openDetail(page, order.id);
      // Money is recorded, so neither a discount nor a void of items is offered.
      assert.equal(await page.isVisible('#detail-discount'), false);
      assert.equal(await page.isVisible('#detail-void-lines'), false);
      await page.click('.payment-list [data-action="void-payment"]');
      await waitForText(page, '.modal-title', 'Void UPI payment?');
      await page.fill('#void-payment-reason', 'Wrong terminal');
      await page.click('#void-payment-confirm');
      await toastSays(page, `Payment voided · ${money(part.total_minor)} due`);
      await waitForText(page, `.order-detail[data-order-id="${order.id}"] .payment-list`, 'VOIDED');
      const stored = await edgeOrder(stack, auth, order.id);
      assert.equal(stored.billing.paid_minor, 0);
      assert.equal(stored.billing.due_minor, stored.total_minor);
      assert.ok(stored.payments[0].voided_at);
    }));

    test('a refund whose answer is lost is refused on the next attempt and recorded once', (t) => withPage(t, stack, '/pos', async (page) => {
      const order = await advance(stack, auth, await placeOrder(stack, auth, 'tbl_ind_6', [[NAAN, 2]]), 'served');
      const paid = await stack.edge.call(`/orders/${order.id}/payments`, {
        method: 'POST', token: auth, outlet: OUTLET, key: `e2e-billing-${process.pid}-pay`,
        body: { method: 'card', amount_minor: order.total_minor, version: order.version, reference: 'TID-9' },
      });
      assert.equal(paid.payment_status, 'paid');
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-orders');
      await page.click('.segment[data-filter="paid"]');
      await page.waitForSelector(card(order.id));
      await openDetail(page, order.id);
      await recordRequests(page, '/refunds');
      await stack.edge.fault({ method: 'POST', path_prefix: `/api/v1/orders/${order.id}/refunds`, action: 'drop_after_commit' });
      await page.click('#detail-refund');
      assert.equal(await page.inputValue('#refund-method'), 'card');
      await page.fill('#refund-amount', '20');
      await page.fill('#refund-reason', 'Overcharged');
      await page.click('#refund-confirm');
      await page.waitForFunction(() => (document.querySelector('.modal .form-error')?.textContent ?? '') !== '');
      await stack.edge.clearFaults();
      // Sent again from the same dialog: a new key with the same version.
      await page.click('#refund-confirm');
      await page.waitForFunction(() => window.__sent.length === 2
        && !document.getElementById('refund-confirm')?.disabled);
      await saveArtifacts(`${engine} refund refused`, page);
      const sent = await page.evaluate(() => window.__sent);
      assert.notEqual(sent[1].key, sent[0].key);
      assert.equal(sent[1].body, sent[0].body);
      assert.equal(JSON.parse(sent[0].body).version, paid.version);
      assert.equal(sent[1].status, 409);
      const stored = await edgeOrder(stack, auth, order.id);
      assert.equal(stored.billing.refunds.length, 1);
      assert.equal(stored.billing.refunded_minor, 2000);
    }));
  });
}
