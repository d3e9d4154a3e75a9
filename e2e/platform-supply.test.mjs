// Orders through a delivery platform under GST: the owner records the
// platform's GSTIN in its channel settings (a wrong check character is
// refused on the page), an order posted by the platform carries no tax of
// the outlet, and the daily report lists it apart, by platform.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { SECRET, postSigned } from './support/webhook.mjs';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays,
} from './support/fixture.mjs';

const OUTLET = 'out_indiranagar';
const PLATFORM_GSTIN = '29AAACR5055K1Z3';

const row = '#settings-aggregators .channel-row[data-provider="zomato"]';

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('a platform\'s GSTIN is checked on the page, its order carries no outlet tax and the report lists it apart', (t) => withPage(t, stack, '/pos', async (page) => {
      const staff = { token: (await stack.edge.login('owner')).token, outlet: OUTLET };
      const { settings } = await stack.edge.call('/invoicing/settings', staff);
      await stack.edge.call('/invoicing/settings', {
        ...staff, method: 'PATCH',
        body: { ...settings, tax_mode: 'gst', default_tax_rate_id: 'gst5', legal_name: 'Spice Route Foods Private Limited', gstin: '29ABCDE1234F1Z5' },
      });
      await stack.edge.call('/aggregators/zomato', {
        ...staff, method: 'PATCH', body: { version: 0, enabled: true, accepting: true, secret: SECRET },
      });

      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-settings');
      await page.waitForSelector(row);
      await page.click(`${row} [data-action="settings"]`);
      await page.waitForSelector('#channel-platform-gstin');
      await page.fill('#channel-platform-gstin', '29AAACR5055K1Z4');
      await page.click('#channel-save');
      await page.waitForFunction(() => /check character is wrong: it should be 3/.test(document.getElementById('channel-error')?.textContent ?? ''));
      await page.fill('#channel-platform-gstin', ' 29aaacr5055k1z3 ');
      await page.click('#channel-save');
      await toastSays(page, 'Zomato saved');
      const { providers } = await stack.edge.call('/aggregators', staff);
      const zomato = providers.find((p) => p.provider === 'zomato');
      assert.equal(zomato.platform_gstin, PLATFORM_GSTIN);

      const { items: menu } = await stack.edge.call('/menu', staff);
      const dish = menu.find((item) => item.available && item.option_groups.length === 0 && item.max_servings === undefined);
      const placed = await postSigned(stack, zomato.webhook_path, {
        external_order_id: 'ZO-77', customer_name: 'Meera', notes: '',
        items: [{ external_item_id: 'zo-1', name: dish.name, quantity: 2, notes: '' }],
      }, 'evt-zo-77');
      assert.equal(placed.status, 200);
      const { order_id: orderId } = await placed.json();
      const { orders } = await stack.edge.call('/orders', staff);
      const order = orders.find((o) => o.id === orderId);
      assert.equal(order.billing.tax_minor, 0);
      assert.equal(order.total_minor, 2 * dish.price_minor);
      assert.match(order.billing.platform_supply.statement, /paid by Zomato \(GSTIN 29AAACR5055K1Z3\) under section 9\(5\)/);

      await page.click('#nav-report');
      await page.waitForSelector('#report-platforms');
      const listed = await page.textContent('#report-platforms');
      assert.match(listed, /Zomato/);
      assert.match(listed, /GSTIN 29AAACR5055K1Z3 · 1 order/);
      const panelText = await page.evaluate(() => document.getElementById('report-platforms').closest('section').textContent);
      assert.match(panelText, /Supplies through delivery platforms \(tax paid by the platform\)/);
      await page.evaluate(() => document.getElementById('report-platforms').scrollIntoView());
      await saveArtifacts(`${engine} platform supplies in the daily report`, page);
    }));
  });
}
