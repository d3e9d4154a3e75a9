// The month's GST return from the report: a business bill and a consumer
// bill placed, the return prepared for the month, its totals shown, and the
// JSON and the B2C CSV saved to Downloads and read back against the edge.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ENGINES, startStack, stopStack, withPage, signIn, waitForFrame } from './support/fixture.mjs';
import { OUTLET, newKey, placeOrder } from './support/orders.mjs';
import { readFile, readdir, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { csvRows } from '../assets/rules/csv.js';

const PANEER = ['itm_ind_1', 32000];

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => {
      stack = await startStack({ engine });
    });
    after(() => stopStack(stack));

    test('the month\'s return is saved and reads back as the edge answers it', (t) => withPage(t, stack, '/pos', async (page) => {
      const owner = (await stack.edge.login('owner')).token;
      const { settings } = await stack.edge.call('/invoicing/settings', { token: owner, outlet: OUTLET });
      await stack.edge.call('/invoicing/settings', {
        method: 'PATCH', token: owner, outlet: OUTLET,
        body: { ...settings, tax_mode: 'gst', default_tax_rate_id: 'gst5', legal_name: 'Spice Route Foods Private Limited', gstin: '29ABCDE1234F1Z5' },
      });
      const cashier = (await stack.edge.login('cashier')).token;
      await placeOrder(stack, cashier, 'tbl_ind_2', [[PANEER, 1]]);
      const business = await placeOrder(stack, cashier, 'tbl_ind_3', [[PANEER, 2]]);
      await stack.edge.call(`/orders/${business.id}/bill-to`, {
        method: 'POST', token: cashier, outlet: OUTLET, key: newKey(),
        body: { name: 'Acme Traders Pvt Ltd', gstin: '29AAACR5055K1Z3', address: '4 Residency Road, Bengaluru', version: business.version },
      });
      const day = await stack.edge.call('/reports/daily', { token: owner, outlet: OUTLET });
      const month = day.date.slice(0, 7);
      const expected = await stack.edge.call(`/reports/gstr1?month=${month}`, { token: owner, outlet: OUTLET });
      assert.equal(expected.b2b[0].ctin, '29AAACR5055K1Z3');

      await signIn(page, 'manager');
      await waitForFrame(page);
      await page.click('#nav-report');
      await page.waitForSelector('#gst-return-load');
      await page.click('#gst-return-load');
      await page.waitForSelector('#gst-return-totals');
      const totals = await page.textContent('#gst-return-totals');
      assert.ok(totals.includes('B2B invoices') && totals.includes('Taxable ₹640.00 · Tax ₹32.00'), totals);
      assert.ok(totals.includes('B2C (small) by rate') && totals.includes('Taxable ₹320.00 · Tax ₹16.00'), totals);

      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      const savedAs = async (button) => {
        await page.click(button);
        await page.waitForFunction(() => /^Saved gstr1-.* to Downloads$/.test(document.getElementById('toast')?.textContent ?? ''));
        const name = (await page.textContent('#toast')).match(/^Saved (.*) to Downloads$/)[1];
        assert.ok((await readdir(downloads)).includes(name), name);
        return path.join(downloads, name);
      };
      const json = JSON.parse(await readFile(await savedAs('#gst-return-json'), 'utf8'));
      assert.deepEqual(json, expected);
      assert.equal(json.gstin, '29ABCDE1234F1Z5');
      assert.equal(json.fp, `${month.slice(5, 7)}${month.slice(0, 4)}`);
      await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
      const csv = csvRows(await readFile(await savedAs('#gst-return-csv-b2cs'), 'utf8'));
      assert.deepEqual(csv, [
        ['Type', 'Place of supply', 'Rate', 'Taxable value', 'CGST', 'SGST'],
        ['INTRA', '29', '5', '320.00', '8.00', '8.00'],
      ]);
    }));
  });
}
