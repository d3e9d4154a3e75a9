// Insights on the seeded demo against the real host and demo edge: a dearer
// ingredient moving a dish to another menu class, reorder suggestions added
// to the purchase list once each although an answer was lost, waste logged
// with its reason, and every tab downloaded as a PDF that qpdf and pdftotext
// accept.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir } from 'node:fs/promises';
import path from 'node:path';

import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, toastSays, saveArtifacts,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';
import { checkPdfFile } from '../tests/client/support/pdf-check.mjs';

const OUTLET = 'out_indiranagar';
const PANEER_DISHES = ['Paneer Tikka', 'Paneer Butter Masala', 'Palak Paneer'];
const PARTS = { costing: 'dish-costing', reorder: 'reorder', budget: 'food-cost', wastage: 'wastage' };
const TABS = [
  ['costing', 'Dish costing report', /Menu matrix/],
  ['reorder', 'Reorder list', /Purchase order by vendor/],
  ['budget', 'Budget & food cost report', /Food consumed/],
  ['wastage', 'Wastage report', /Waste by reason/],
];

async function dishClass(page, name) {
  return page.evaluate((dish) => document.querySelector(`tr[data-dish="${dish}"] td:last-child`)?.textContent ?? '', name);
}

async function openTab(page, tab) {
  await page.click(`#insights-tab-${tab}`);
  await page.waitForSelector(`#insights-${tab}`);
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let owner;
    before(async () => {
      stack = await startStack({ engine });
      owner = (await stack.edge.login('owner')).token;
    });
    after(() => stopStack(stack));
    const call = (apiPath, options = {}) => stack.edge.call(apiPath, { token: owner, outlet: OUTLET, ...options });

    test('costing, reorder, waste and a PDF of every tab', (t) => withPage(t, stack, '/pos', async (page) => {
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-insights');
      await page.waitForSelector('#insights-costing', { timeout: 30000 });

      // A paneer dish that earns more than the average margin loses it when paneer costs ₹5,000 a kilo.
      const { dishes } = await call('/insights/costing?days=30');
      const dish = dishes.find((d) => PANEER_DISHES.includes(d.name) && (d.class === 'star' || d.class === 'puzzle'));
      assert.ok(dish, 'the demo has a profitable paneer dish');
      assert.equal(await dishClass(page, dish.name), dish.class === 'star' ? 'Star' : 'Puzzle');
      await page.click('button.plan-edit[data-ingredient="ing_ind_paneer"]');
      await page.fill('#plan-cost', '5000');
      await page.click('#plan-form-submit');
      await toastSays(page, 'Ingredient price saved');
      const lower = dish.class === 'star' ? 'Plowhorse' : 'Dog';
      await page.waitForFunction(([name, expected]) => document.querySelector(`tr[data-dish="${name}"] td:last-child`)?.textContent === expected,
        [dish.name, lower]);
      await saveArtifacts(`${engine} insights costing`, page);
      await assertAccessible(page, 'insights costing');

      // Every due suggestion becomes one request, though the first answer is lost on the way back.
      await openTab(page, 'reorder');
      const { lines } = await call('/insights/reorder?lookback=14');
      const due = lines.filter((l) => (l.status === 'order_now' || l.status === 'order_soon') && l.suggested_base_micros > 0);
      assert.ok(due.length >= 2, 'the demo has suggestions to add');
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/supplies/purchase-requests', action: 'drop_after_commit' });
      await page.click('#reorder-add-all');
      await page.waitForSelector('#reorder-pending');
      await page.waitForFunction(() => /Check Supplies before retrying/.test(document.getElementById('insights-error')?.textContent ?? ''));
      assert.equal(await page.isEnabled('#reorder-add-all'), false);
      await page.click('#reorder-retry');
      await toastSays(page, `${due.length} items added to the supply list`);
      await page.waitForFunction(() => !document.getElementById('reorder-pending'));
      const { purchase_requests: requests } = await call('/supplies/purchase-requests');
      const smart = requests.filter((r) => r.notes.startsWith('Smart reorder'));
      assert.deepEqual(smart.map((r) => r.ingredient_id).sort(), due.map((l) => l.ingredient_id).sort(), 'one request per line');

      // Waste keeps its reason without a note.
      await openTab(page, 'wastage');
      const before = (await call('/insights/wastage?days=28')).reasons_minor.Spilled ?? 0;
      await page.click('#insights-log-waste');
      await page.selectOption('#waste-ingredient', 'ing_ind_tomato');
      await page.fill('#waste-quantity', '250');
      await page.selectOption('#waste-reason', 'Spilled');
      await page.click('#waste-form-submit');
      await toastSays(page, 'Waste logged');
      const after = (await call('/insights/wastage?days=28')).reasons_minor.Spilled;
      assert.equal(after - before, 250 * 45 / 10, '250 g of tomato at ₹45 a kilo');

      // Each tab as a PDF in Downloads, read back by independent tools.
      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      for (const [tab, title, section] of TABS) {
        await openTab(page, tab);
        await page.click('#insights-pdf');
        await page.waitForFunction((name) => new RegExp(`^Saved masala-lane-${name}-.*\\.pdf to Downloads$`).test(document.getElementById('toast')?.textContent ?? ''),
          PARTS[tab]);
        const saved = (await readdir(downloads)).filter((f) => f.includes(PARTS[tab]));
        assert.equal(saved.length, 1, tab);
        const { text } = checkPdfFile(path.join(downloads, saved[0]));
        assert.match(text, new RegExp(title), tab);
        assert.match(text, section, tab);
        assert.match(text, /Outlet: Indiranagar/, tab);
      }
      assert.match(checkPdfFile(path.join(downloads, (await readdir(downloads)).find((f) => f.includes('dish-costing')))).text,
        new RegExp(`${dish.name}[^\\n]*${lower}`));
    }));
  });
}
