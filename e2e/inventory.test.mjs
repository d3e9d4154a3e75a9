// Inventory & supplies against the real host and demo edge: a new
// ingredient with a recipe selling out at the counter, the purchase list
// from a cashier's request to a manager's receipts bringing a dish back, and
// a receipt whose answer was lost retried once with its first key, and the
// dialogs that keep a refusal and what was typed until the change succeeds.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';
import { outOfViewFaults, overflowFaults, assertNoFaults } from './support/layout.mjs';

const OUTLET = 'out_indiranagar';
const MISSI_ROTI = 'itm_ind_22';  // no recipe in the seed
const GAJAR_HALWA = 'itm_ind_34';  // 200 g carrot a serving; five servings in the seed
const KORAMANGALA = 'out_koramangala';

async function openInventory(page, role) {
  await signIn(page, role);
  await waitForFrame(page);
  await page.click('#nav-inventory');
  // The first read brings ingredients, requests and every recipe at once.
  await page.waitForSelector('.inventory-summary', { timeout: 30000 });
}

async function tab(page, name) {
  await page.click(`#inventory-tab-${name}`);
  await page.waitForSelector(`#inventory-tab-${name}.active`);
}

async function text(page, selector) {
  return page.evaluate((s) => document.querySelector(s)?.textContent ?? '', selector);
}

const absent = (page, selector) => page.evaluate((s) => document.querySelector(s) === null, selector);

// The counter card of a dish: its stock notice and its add button's text.
async function dishCard(page, id) {
  return page.evaluate((dish) => {
    const add = document.getElementById(`add-${dish}`);
    const card = add?.closest('.menu-card');
    return { notice: card?.querySelector('.stock-notice')?.textContent ?? '', add: add?.textContent ?? '', enabled: add ? !add.disabled : false };
  }, id);
}

async function refreshCounter(page) {
  await page.click('#refresh-workspace');
  await waitForFrame(page);
}

async function sellOne(page, dish) {
  await page.click(`#add-${dish}`);
  await page.click('#submit-order');
  await page.waitForSelector('.cart-empty');
  await refreshCounter(page);
}

async function ingredient(stack, token, id) {
  const { ingredients } = await stack.edge.call('/inventory/ingredients', { token, outlet: OUTLET });
  return ingredients.find((entry) => entry.id === id);
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let manager;
    before(async () => {
      stack = await startStack({ engine });
      manager = (await stack.edge.login('manager')).token;
    });
    after(() => stopStack(stack));

    test('a new ingredient and recipe sell a dish down to "Sold out"', (t) => withPage(t, stack, '/pos', async (page) => {
      await openInventory(page, 'manager');
      await tab(page, 'stock');
      await page.click('#inventory-add-ingredient');
      await page.fill('#ingredient-name', 'Ajwain');
      await page.selectOption('#ingredient-unit', 'g');
      await page.fill('#ingredient-threshold', '20');
      await page.click('.inventory-conversion summary');
      await page.fill('#ingredient-purchase-unit', 'jar');
      await page.fill('#ingredient-purchase-amount', '250');
      await page.click('#ingredient-form-submit');
      await toastSays(page, 'Ingredient created');
      const { ingredients } = await stack.edge.call('/inventory/ingredients', { token: manager, outlet: OUTLET });
      const ajwain = ingredients.find((entry) => entry.name === 'Ajwain');
      assert.deepEqual(ajwain.conversions, [{ unit: 'jar', numerator: 250, denominator: 1 }]);
      const card = `[data-ingredient-id="${ajwain.id}"]`;
      await page.waitForSelector(card);
      assert.match(await text(page, card), /Base unit: g · Purchase as 1 jar = 250 g/);

      await page.click(`${card} .ingredient-record`);
      await page.selectOption('#movement-kind', 'opening');
      await page.fill('#movement-quantity', '0');
      await page.fill('#movement-reason', 'First count');
      await page.click('#movement-form-submit');
      assert.equal(await text(page, '#movement-form .form-error'), 'Quantity must be greater than zero.');
      await page.fill('#movement-quantity', '30');
      await page.click('#movement-form-submit');
      await toastSays(page, 'Stock recorded');
      await page.waitForFunction((s) => /Usable30 g/.test(document.querySelector(s)?.textContent ?? ''), card);

      await tab(page, 'recipes');
      await page.click(`[data-dish-id="${MISSI_ROTI}"] .recipe-edit`);
      await page.selectOption('#recipe-form .recipe-ingredient', ajwain.id);
      assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#recipe-form .recipe-unit option')].map((o) => o.value)),
        ['g', 'kg'], 'a recipe line is typed in g or kg, never in jars');
      await page.fill('#recipe-form .recipe-quantity', '10');
      await page.click('#recipe-form-submit');
      await toastSays(page, 'Recipe v1 activated');
      await page.waitForFunction((s) => /Active recipe v1 · 1 ingredient/.test(document.querySelector(s)?.textContent ?? ''),
        `[data-dish-id="${MISSI_ROTI}"]`);
      await saveArtifacts(`${engine}-inventory-recipes`, page);
      await assertAccessible(page, 'inventory recipes');

      // Three servings: the second leaves 10 g (at the 20 g threshold).
      await page.click('#nav-counter');
      await page.waitForSelector('#table-select');
      await page.selectOption('#table-select', 'tbl_ind_8');
      await refreshCounter(page);
      assert.deepEqual(await dishCard(page, MISSI_ROTI), { notice: '', add: '+', enabled: true });
      await sellOne(page, MISSI_ROTI);
      assert.equal((await dishCard(page, MISSI_ROTI)).notice, 'Only 2 servings left');
      await sellOne(page, MISSI_ROTI);
      assert.equal((await dishCard(page, MISSI_ROTI)).notice, 'Only 1 serving left');
      await sellOne(page, MISSI_ROTI);
      assert.deepEqual(await dishCard(page, MISSI_ROTI), { notice: 'Unavailable · ingredient stock', add: 'Sold out', enabled: false });
      await saveArtifacts(`${engine}-inventory-sold-out`, page);
      const stock = await ingredient(stack, manager, ajwain.id);
      assert.deepEqual([stock.on_hand_micros, stock.reserved_micros, stock.available_micros], [30_000_000, 30_000_000, 0]);
    }));

    test('a cashier requests supplies; a manager receives them and the dish comes back', async (t) => {
      const cashier = (await stack.edge.login('cashier')).token;
      for (let n = 0; n < 5; n += 1) {
        await stack.edge.call('/orders', {
          method: 'POST', token: cashier, outlet: OUTLET, key: `halwa-${engine}-${n}`,
          body: { table_id: 'tbl_ind_9', source: 'pos', guest_name: '', notes: '', items: [{ menu_item_id: GAJAR_HALWA, quantity: 1, notes: '' }] },
        });
      }
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'cashier');
        assert.equal(await page.isEnabled('#inventory-request'), true);
        await page.click('#inventory-request');
        await page.selectOption('#request-ingredient', 'ing_ind_carrot');
        await page.selectOption('#request-unit', 'kg');
        await page.fill('#request-quantity', '2');
        await page.fill('#request-notes', 'Red Delhi carrots');
        await page.click('#request-form-submit');
        await toastSays(page, 'Supply request added');
        await page.waitForSelector('[data-request-id]');
        assert.match(await text(page, '[data-request-id]'), /2 kg requested by .*0 kg received of 2 kg/);
        assert.equal(await page.isVisible('[data-request-id] .request-purchase'), false, 'a cashier changes no state');
      });
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'manager');
        const card = '[data-request-id]';
        await page.click(`${card} .request-purchase`);
        await toastSays(page, 'Marked purchased');
        await page.waitForSelector(`${card} .request-receive`);
        await page.click(`${card} .request-receive`);
        await page.fill('#receipt-quantity', '0.5');
        await page.click('#receipt-form-submit');
        await toastSays(page, 'Receipt recorded');
        await page.waitForFunction((s) => /Partially Received[\s\S]*0\.5 kg received of 2 kg/i.test(document.querySelector(s)?.textContent ?? ''), card);
        await page.click(`${card} .request-receive`);
        await page.fill('#receipt-quantity', '1.5');
        await page.click('#receipt-form-submit');
        await toastSays(page, 'Receipt recorded');
        await page.waitForFunction((s) => /2 kg received of 2 kg/.test(document.querySelector(s)?.textContent ?? ''), card);
        assert.equal(await page.isVisible(`${card} .request-receive`), false);
        await saveArtifacts(`${engine}-inventory-requests`, page);

        await page.click('#nav-counter');
        await page.waitForSelector('#table-select');
        await refreshCounter(page);
        assert.deepEqual(await dishCard(page, GAJAR_HALWA), { notice: '', add: '+', enabled: true });
      });
      const carrot = await ingredient(stack, manager, 'ing_ind_carrot');
      assert.deepEqual([carrot.on_hand_micros, carrot.reserved_micros], [3_000_000_000, 1_000_000_000]);
    });

    test('a lost receipt answer locks the screen until the same receipt is retried', async (t) => {
      const created = await stack.edge.call('/supplies/purchase-requests', {
        method: 'POST', token: manager, outlet: OUTLET, key: `milk-${engine}`,
        body: { ingredient_id: 'ing_ind_milk', quantity_micros: 2_000_000, unit: 'litre', notes: '' },
      });
      const request = created.purchase_request;
      await stack.edge.call(`/supplies/purchase-requests/${request.id}`, {
        method: 'PATCH', token: manager, outlet: OUTLET, key: `milk-bought-${engine}`, body: { status: 'purchased', version: request.version },
      });
      const before = await ingredient(stack, manager, 'ing_ind_milk');
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'manager');
        const card = `[data-request-id="${request.id}"]`;
        await page.waitForSelector(`${card} .request-receive`);
        await page.evaluate(() => {
          window.receiptPosts = [];
          const original = window.fetch;
          window.fetch = (input, init = {}) => {
            if (/\/receipts$/.test(String(input))) {
              window.receiptPosts.push({ key: new Headers(init.headers).get('idempotency-key'), body: init.body });
            }
            return original(input, init);
          };
        });
        await stack.edge.fault({ method: 'POST', path_prefix: `/api/v1/supplies/purchase-requests/${request.id}/receipts`, action: 'drop_after_commit' });
        await page.click(`${card} .request-receive`);
        await page.fill('#receipt-quantity', '2');
        await page.click('#receipt-form-submit');
        await page.waitForSelector('#inventory-pending');
        assert.equal(await text(page, '#inventory-pending p'), 'Receipt recorded is awaiting confirmation.');
        // The lists are read again before the uncertain outcome is shown.
        await page.waitForFunction(() => /may already have completed/.test(document.getElementById('inventory-error')?.textContent ?? ''));
        for (const control of ['#inventory-request', `${card} .request-archive`]) {
          assert.equal(await page.isEnabled(control), false, control);
        }
        await saveArtifacts(`${engine}-inventory-pending`, page);

        await page.click('.sidebar .sign-out');
        await page.waitForFunction(() => /before signing out/.test(document.getElementById('toast')?.textContent ?? ''));
        assert.ok(await page.isVisible('.frame'), 'still signed in');

        await page.click('#inventory-retry');
        await toastSays(page, 'Receipt recorded');
        await page.waitForFunction(() => !document.getElementById('inventory-pending'));
        const posts = await page.evaluate(() => window.receiptPosts);
        assert.equal(posts.length, 2);
        assert.equal(posts[1].key, posts[0].key);
        assert.equal(posts[1].body, posts[0].body);
      });
      const after = await ingredient(stack, manager, 'ing_ind_milk');
      assert.equal(after.on_hand_micros - before.on_hand_micros, 2_000_000_000, 'two litres added once');
    });

    test('stock reads in kg and an ingredient opens its ledger history', async (t) => {
      const write = (path, body, key) => stack.edge.call(path, { method: 'POST', token: manager, outlet: OUTLET, body, key });
      await write('/inventory/ingredients', { name: 'Ghee', base_unit: 'g', reorder_threshold_micros: 0, conversions: [] }, `ghee-${engine}`);
      const ghee = (await stack.edge.call('/inventory/ingredients', { token: manager, outlet: OUTLET }))
        .ingredients.find((entry) => entry.name === 'Ghee');
      const moves = `/inventory/ingredients/${ghee.id}/adjustments`;
      await write(moves, { kind: 'opening', quantity_base_micros: 12_500_000_000, reason: 'Opening count' }, `ghee-open-${engine}`);
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'manager');
        await tab(page, 'stock');
        const card = `[data-ingredient-id="${ghee.id}"]`;
        await page.waitForSelector(card);
        assert.match(await text(page, card), /Usable12\.5 kg/);
        await page.click(`${card} .ingredient-record`);
        await page.selectOption('#movement-kind', 'waste');
        await page.selectOption('#movement-unit', 'kg');
        await page.fill('#movement-quantity', '0.25');
        assert.equal(await text(page, '#movement-base'), '= 250 g');
        await page.fill('#movement-reason', 'Spilled at the pass');
        await page.click('#movement-form-submit');
        await toastSays(page, 'Waste recorded');
        await page.waitForFunction((s) => /Usable12\.25 kg/.test(document.querySelector(s)?.textContent ?? ''), card);
        await page.click(`${card} .ingredient-history`);
        await page.waitForSelector('#movement-history [data-movement-id]');
        const rows = await page.evaluate(() => [...document.querySelectorAll('#movement-history tbody tr')]
          .map((row) => [...row.cells].slice(1).map((cell) => cell.textContent)));
        assert.deepEqual(rows, [
          ['Waste', '-250 g', 'Spilled at the pass', 'Priya Nair'],
          ['Opening', '+12.5 kg', 'Opening count', 'Priya Nair'],
        ]);
        assert.equal(await page.isVisible('#history-older'), false, 'one page holds both movements');
        await saveArtifacts(`${engine}-inventory-history`, page);
      });
    });
    test('a refused transfer keeps its open dialog and what was typed; the corrected amount closes it', async (t) => {
      const owner = (await stack.edge.login('owner')).token;
      const butter = await ingredient(stack, owner, 'ing_ind_butter');
      const tooMuch = String(butter.available_micros / 1e9 + 1);
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'owner');
        await tab(page, 'stock');
        const card = '[data-ingredient-id="ing_ind_butter"]';
        await page.click(`${card} .ingredient-transfer`);
        await page.selectOption('#transfer-outlet', KORAMANGALA);
        await page.selectOption('#transfer-unit', 'kg');
        await page.fill('#transfer-quantity', tooMuch);
        assert.equal(await text(page, '#transfer-base'), `= ${((butter.available_micros + 1e9) / 1e6).toLocaleString('en-IN')} g`);
        await page.fill('#transfer-reason', 'Weekend stock for Koramangala');
        // A slow answer: the dialog stays, its submit says so and takes no second press.
        await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/inventory/transfers', action: 'delay', delay_ms: 800 });
        await page.click('#transfer-form-submit');
        await page.waitForFunction(() => document.getElementById('transfer-form-submit')?.textContent === 'Saving…');
        assert.equal(await page.isDisabled('#transfer-form-submit'), true);
        await page.press('#transfer-reason', 'Escape');
        assert.equal(await page.isVisible('#transfer-form'), true, 'Escape leaves a running change open');

        await page.waitForFunction(() => document.getElementById('transfer-form-error')?.textContent);
        assert.equal(await text(page, '#transfer-form-error'),
          `Only ${butter.available_micros / 1e9} kg of Butter is usable; stock held for open orders cannot be moved.`);
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'transfer-form-error');
        assert.deepEqual(await page.evaluate(() => ['transfer-outlet', 'transfer-quantity', 'transfer-unit', 'transfer-reason']
          .map((id) => document.getElementById(id).value)), [KORAMANGALA, tooMuch, 'kg', 'Weekend stock for Koramangala']);
        assert.equal(await text(page, '#transfer-form-submit'), 'Transfer stock');
        assert.equal(await page.isEnabled('#transfer-form-submit'), true);
        assert.equal(await absent(page, '#inventory-error'), true, 'no banner behind the dialog');
        assertNoFaults('the refused transfer at 1024×768', [
          ...await outOfViewFaults(page, ['#transfer-form-error', '#transfer-quantity', '#transfer-form-submit'], { minHeight: 20 }),
          ...await overflowFaults(page),
        ]);
        await saveArtifacts(`${engine}-inventory-transfer-refused`, page);
        await assertAccessible(page, 'refused transfer dialog');

        await page.fill('#transfer-quantity', '1.5');
        assert.equal(await text(page, '#transfer-base'), '= 1,500 g');
        await page.click('#transfer-form-submit');
        await toastSays(page, 'Transferred Butter to Koramangala');
        assert.equal(await absent(page, '#transfer-form'), true, 'success closes the dialog');
      }, { viewport: { width: 1024, height: 768 } });
      const after = await ingredient(stack, owner, 'ing_ind_butter');
      assert.equal(butter.on_hand_micros - after.on_hand_micros, 1_500_000_000, 'only the corrected amount left');
    });

    test('a supply request typed in tins shows and stores its base amount', async (t) => {
      await stack.edge.call('/inventory/ingredients', {
        method: 'POST', token: manager, outlet: OUTLET, key: `oil-${engine}`,
        body: { name: 'Mustard oil', base_unit: 'ml', reorder_threshold_micros: 0, conversions: [{ unit: 'tin', numerator: 15_000, denominator: 1 }] },
      });
      const oil = (await stack.edge.call('/inventory/ingredients', { token: manager, outlet: OUTLET }))
        .ingredients.find((entry) => entry.name === 'Mustard oil');
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'manager');
        await page.click('#inventory-request');
        await page.selectOption('#request-ingredient', oil.id);
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#request-unit option')].map((o) => o.textContent)),
          ['ml', 'l', 'tin (1 tin = 15 l)']);
        await page.selectOption('#request-unit', 'tin');
        await page.fill('#request-quantity', '2.5');
        assert.equal(await text(page, '#request-base'), '= 37.5 l');
        await saveArtifacts(`${engine}-inventory-request-tins`, page);
        await page.click('#request-form-submit');
        await toastSays(page, 'Supply request added');
        assert.equal(await absent(page, '#request-form'), true);
        const { purchase_requests: requests } = await stack.edge.call('/supplies/purchase-requests', { token: manager, outlet: OUTLET });
        const stored = requests.find((entry) => entry.ingredient_id === oil.id);
        assert.deepEqual([stored.quantity_micros, stored.unit, stored.requested_base_micros], [2_500_000, 'tin', 37_500_000_000]);
        const card = `[data-request-id="${stored.id}"]`;
        await page.waitForSelector(card);
        assert.match(await text(page, card), /2\.5 tin \(37\.5 l\) requested by /);
      }, { viewport: { width: 1366, height: 768 } });
    });
    test('a reorder threshold typed as 2 kg is stored as 2000 g and reads back as 2 kg', async (t) => {
      const stored = async () => (await stack.edge.call('/inventory/ingredients', { token: manager, outlet: OUTLET }))
        .ingredients.find((entry) => entry.name === 'Jeera');
      const values = (page) => page.evaluate(() => ['ingredient-threshold', 'ingredient-threshold-unit']
        .map((id) => document.getElementById(id).value));
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'manager');
        await tab(page, 'stock');
        await page.click('#inventory-add-ingredient');
        await page.fill('#ingredient-name', 'Jeera');
        await page.click('.inventory-conversion summary');
        await page.fill('#ingredient-purchase-unit', 'bag');
        await page.fill('#ingredient-purchase-amount', '5');
        await page.selectOption('#ingredient-purchase-measure', 'kg');
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#ingredient-threshold-unit option')].map((o) => o.textContent)),
          ['g', 'kg', 'bag (1 bag = 5 kg)'], 'the purchase unit being set up is offered at once');
        await page.selectOption('#ingredient-threshold-unit', 'kg');
        await page.fill('#ingredient-threshold', '2');
        assert.equal(await text(page, '#ingredient-threshold-base'), '= 2,000 g');
        await saveArtifacts(`${engine}-inventory-threshold`, page);
        await page.click('#ingredient-form-submit');
        await toastSays(page, 'Ingredient created');
        const jeera = await stored();
        assert.equal(jeera.reorder_threshold_micros, 2_000_000_000, 'the edge keeps 2000 g');
        const card = `[data-ingredient-id="${jeera.id}"]`;
        await page.waitForSelector(card);
        assert.match(await text(page, card), /Reorder at2 kg/);

        await page.click(`${card} .ingredient-edit`);
        assert.deepEqual(await values(page), ['2', 'kg'], 'reopened in kg');
        await page.selectOption('#ingredient-threshold-unit', 'bag');
        await page.fill('#ingredient-threshold', '0.5');
        assert.equal(await text(page, '#ingredient-threshold-base'), '= 2.5 kg');
        assertNoFaults('the ingredient dialog at 1024×768', [
          ...await outOfViewFaults(page, ['#ingredient-threshold', '#ingredient-threshold-unit', '#ingredient-form-submit'], { minHeight: 20 }),
          ...await overflowFaults(page),
        ]);
        await assertAccessible(page, 'ingredient dialog');
        await page.click('#ingredient-form-submit');
        await toastSays(page, 'Ingredient updated');
        assert.equal((await stored()).reorder_threshold_micros, 2_500_000_000, 'half a 5 kg bag is 2500 g');
        await page.waitForFunction((s) => /Reorder at2\.5 kg/.test(document.querySelector(s)?.textContent ?? ''), card);
        await page.click(`${card} .ingredient-edit`);
        assert.deepEqual(await values(page), ['2.5', 'kg']);
      }, { viewport: { width: 1024, height: 768 } });
    });

    // Last, as it archives every ingredient of the outlet.
    test('with no active ingredient the screen says what to do first', async (t) => {
      const { ingredients } = await stack.edge.call('/inventory/ingredients', { token: manager, outlet: OUTLET });
      for (const entry of ingredients.filter((one) => one.active)) {
        await stack.edge.call(`/inventory/ingredients/${entry.id}`, {
          method: 'PATCH', token: manager, outlet: OUTLET, key: `archive-${entry.id}-${engine}`, body: { active: false, version: entry.version },
        });
      }
      await withPage(t, stack, '/pos', async (page) => {
        await openInventory(page, 'manager');
        assert.equal(await page.isDisabled('#inventory-request'), true);
        assert.equal(await text(page, '#inventory-request-why'), 'Restore or add an ingredient first.');
        assert.equal(await page.getAttribute('#inventory-request', 'aria-describedby'), 'inventory-request-why');
        await tab(page, 'recipes');
        assert.match(await text(page, '#inventory-recipes-why'), /^Restore or add an ingredient first\. A recipe is made of/);
        assert.equal(await page.isDisabled(`[data-dish-id="${MISSI_ROTI}"] .recipe-edit`), true);
        await saveArtifacts(`${engine}-inventory-ingredient-first`, page);
        await page.click('#inventory-first-ingredient');
        await page.waitForSelector('#ingredient-form');
        assert.equal(await page.isVisible('#inventory-tab-stock.active'), true);
      }, { viewport: { width: 1024, height: 768 } });
    });
  });
}
