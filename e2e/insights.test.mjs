// Insights on the seeded demo against the real host and demo edge: a dearer
// ingredient moving a dish to another menu class, reorder suggestions added
// to the purchase list once each although an answer was lost, waste logged
// with its reason, every tab downloaded as a PDF that qpdf and pdftotext
// accept, and a chosen period's table saved as CSV in the order shown.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import path from 'node:path';

import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, toastSays, saveArtifacts,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';
import { checkPdfFile } from '../tests/client/support/pdf-check.mjs';
import { csvRows } from '../assets/rules/csv.js';
import { decimalAmount } from '../assets/rules/report-export.js';
import { presetRange, periodLabel } from '../assets/rules/insights.js';
import { outletDate } from '../assets/rules/scope.js';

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

// Saves with the button and answers the file the toast names, read back.
async function savedFile(page, downloads, selector, pattern) {
  await page.evaluate(() => { document.getElementById('toast').textContent = ''; });
  await page.click(selector);
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('toast')?.textContent ?? ''), pattern.source);
  const name = (await page.textContent('#toast')).match(/^Saved (.*) to Downloads$/)[1];
  return { name, text: await readFile(path.join(downloads, name), 'utf8') };
}

// Nothing wider than the window: a wide table scrolls inside its own box.
async function noSidewaysScroll(page, what) {
  assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true, `${what}: no sideways scroll`);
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
        // Dated by the outlet's clock and named for the period shown, which the page states too.
        const period = await page.evaluate(() => [document.getElementById('insights-from').value, document.getElementById('insights-to').value]);
        assert.ok(saved[0].includes(period[0] === period[1] ? period[0] : `${period[0]}-to-${period[1]}`), saved[0]);
        assert.match(text, new RegExp(`Period: ${periodLabel(...period).replace('\u2013', '-')}`), tab);
        assert.match(text, /Generated by Tabrix - \d{4}-\d{2}-\d{2} \d{2}:\d{2} Asia\/Kolkata/, tab);
      }
      assert.match(checkPdfFile(path.join(downloads, (await readdir(downloads)).find((f) => f.includes('dish-costing')))).text,
        new RegExp(`${dish.name}[^\\n]*${lower}`));
    }));

    test('a chosen period: the heading follows, a sorted table saved as CSV equals the edge\'s answer', (t) => withPage(t, stack, '/pos', async (page) => {
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-insights');
      await page.waitForSelector('#insights-costing', { timeout: 30000 });
      const today = outletDate(new Date(), 'Asia/Kolkata');

      // The last seven days of the outlet's calendar, from a preset.
      const week = presetRange('last7', today);
      await page.click('#insights-preset-last7');
      await page.waitForFunction((text) => document.getElementById('insights-period-costing')?.textContent === text,
        `Dish costs and sales, ${periodLabel(week.from, week.to)}`);
      assert.equal(await page.getAttribute('#insights-preset-last7', 'aria-pressed'), 'true');
      assert.deepEqual([await page.inputValue('#insights-from'), await page.inputValue('#insights-to')], [week.from, week.to]);
      const { dishes } = await call(`/insights/costing?from=${week.from}&to=${week.to}`);

      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      const file = `masala-lane-dish-costs-${week.from}-to-${week.to}`;
      const first = await savedFile(page, downloads, '#csv-dish-costs', new RegExp(`^Saved ${file}.*\\.csv to Downloads$`));
      const rows = csvRows(first.text);
      assert.deepEqual(rows[0], ['Dish', 'Category', 'Price', 'Recipe cost', 'Food cost', 'Margin', 'Sold', 'Takings', 'Class']);
      const asEdge = (list) => list.map((d) => [d.name, d.category, decimalAmount(d.price_minor), String(d.sold_quantity), decimalAmount(d.revenue_minor)]);
      const asFile = (list) => list.map((r) => [r[0], r[1], r[2], r[6], r[7]]);
      assert.deepEqual(asFile(rows.slice(1, -1)), asEdge(dishes), 'one row per dish, as the edge answered the week');
      const sold = dishes.reduce((sum, d) => sum + d.sold_quantity, 0);
      assert.deepEqual([rows.at(-1)[0], rows.at(-1)[6]], ['Total', String(sold)]);

      // Sorted by sales, most first: the file follows the screen.
      await page.click('#table-dish-costs th button[data-sort="sold"]');
      await page.click('#table-dish-costs th button[data-sort="sold"]');
      await page.waitForSelector('#table-dish-costs th[aria-sort="descending"] button[data-sort="sold"]');
      const second = await savedFile(page, downloads, '#csv-dish-costs', new RegExp(`^Saved ${file}.*\\.csv to Downloads$`));
      const sorted = csvRows(second.text);
      const bySales = dishes.map((d, i) => [d, i]).sort(([a, i], [b, j]) => b.sold_quantity - a.sold_quantity || i - j).map(([d]) => d);
      assert.deepEqual(asFile(sorted.slice(1, -1)), asEdge(bySales));
      assert.notDeepEqual(sorted.map((r) => r[0]), rows.map((r) => r[0]), 'sorting changed the order of the file');
      const shown = await page.evaluate(() => [...document.querySelectorAll('#table-dish-costs tbody tr')].map((tr) => tr.dataset.dish));
      assert.deepEqual(shown, bySales.map((d) => d.name));
      t.diagnostic(`${second.name}:\n${second.text.split('\r\n').slice(0, 4).join('\n')}`);
      await noSidewaysScroll(page, 'dish costs');
      await saveArtifacts(`${engine} insights dish costs sorted`, page);

      // Last month on the budget tab: its heading names the month's days, never "this month".
      await openTab(page, 'budget');
      const month = presetRange('last_month', today);
      await page.click('#insights-preset-last_month');
      await page.waitForFunction((text) => document.getElementById('insights-period-budget')?.textContent === text,
        `Food cost, ${periodLabel(month.from, month.to)}`);
      assert.doesNotMatch(`${await page.textContent('#insights-period-budget')} ${await page.textContent('#insights-budget .figures')}`, /this month/i);
      const food = await call(`/insights/food-cost?from=${month.from}&to=${month.to}`);
      assert.match(await page.textContent('#insights-budget .figures'), new RegExp(`${food.order_count} orders?`));
      await noSidewaysScroll(page, 'budget');
      await saveArtifacts(`${engine} insights budget last month`, page);

      // Typed dates on the wastage tab: one day; a day after the last is refused on the page.
      await openTab(page, 'wastage');
      await page.fill('#insights-from', today);
      await page.fill('#insights-to', presetRange('last7', today).from);
      await page.click('#insights-range-apply');
      await page.waitForSelector('#insights-range-error');
      await page.fill('#insights-to', today);
      await page.click('#insights-range-apply');
      await page.waitForFunction((text) => document.getElementById('insights-period-wastage')?.textContent === text,
        `Waste, ${periodLabel(today, today)}`);
      await assertAccessible(page, 'insights wastage with a period');
      await noSidewaysScroll(page, 'wastage');
      await saveArtifacts(`${engine} insights wastage one day`, page);

      // 89.95 kg of paneer logged as waste: far more than the week sold, and the food cost says what to check.
      await call('/insights/ingredients/ing_ind_paneer', { method: 'PUT', body: { category: 'dairy', cost_minor: 500000,
        cost_is_estimate: false, lead_time_days: 1, par_days: 3, shelf_life_days: 3, vendor: '' } });
      await page.click('#insights-log-waste');
      await page.selectOption('#waste-ingredient', 'ing_ind_paneer');
      await page.selectOption('#waste-unit', 'kg');
      await page.fill('#waste-quantity', '89.95');
      assert.equal(await page.textContent('#waste-base'), '= 89,950 g');
      await saveArtifacts(`${engine} insights waste in kg`, page);
      await page.selectOption('#waste-reason', 'Spilled');
      await page.click('#waste-form-submit');
      await toastSays(page, 'Waste logged');
      await openTab(page, 'budget');
      await page.click('#insights-preset-last7');
      await page.waitForFunction((text) => document.getElementById('insights-period-budget')?.textContent === text,
        `Food cost, ${periodLabel(week.from, week.to)}`);
      const spilt = await call(`/insights/food-cost?from=${week.from}&to=${week.to}`);
      assert.ok(spilt.food_cost_bp > 10000, `food cost ${spilt.food_cost_bp} bp`);
      await page.waitForSelector('#food-cost-warning');
      const note = await page.textContent('#food-cost-warning');
      assert.match(note, /^Actual food cost [\d.]+%\. Above 100 %: .*Check the waste log/);
      t.diagnostic(note);
      await noSidewaysScroll(page, 'budget with a note');
      await saveArtifacts(`${engine} insights food cost above 100`, page);
    }, { viewport: { width: 1024, height: 768 } }));
  });
}
