// Several outlets against the real host and demo edge: an owner adds an
// outlet, switches to it and copies the menu in; the copied branch shows its
// own prices with "Use source"; stock moves between outlets once even when
// the answer is lost; a cashier given a second outlet is signed out; and the
// overview compares the outlets with the edge's own figures.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';
import { formatQuantity } from '../assets/rules/quantities.js';

const FIRST = 'out_indiranagar';
const SECOND = 'out_koramangala';

async function openSettings(page) {
  await signIn(page, 'owner');
  await waitForFrame(page);
  await page.click('#nav-settings');
  await page.waitForSelector(`#settings-outlets [data-outlet-id="${SECOND}"]`);
}

async function switchTo(page, id) {
  await page.selectOption('#outlet-picker', id);
  await page.waitForFunction((outlet) => document.querySelector('#outlet-picker')?.value === outlet &&
    !document.querySelector('.frame')?.getAttribute('aria-busy')?.includes('true'), id);
}

async function text(page, selector) {
  return page.evaluate((s) => document.querySelector(s)?.textContent ?? '', selector);
}

async function onHand(stack, token, outlet, name) {
  const { ingredients } = await stack.edge.call('/inventory/ingredients', { token, outlet });
  return ingredients.filter((i) => i.name === name).reduce((sum, i) => sum + i.on_hand_micros, 0);
}

// Every overview row has its bar and its button in the same place, the
// current outlet's button included.
async function assertRowsLineUp(page) {
  const rows = await page.evaluate(() => [...document.querySelectorAll('#outlets-overview .overview-row')].map((row) => {
    const bar = row.querySelector('.overview-bar').getBoundingClientRect();
    const action = row.querySelector('[data-action="open-outlet"]');
    const box = action?.getBoundingClientRect();
    return {
      bar: [Math.round(bar.left), Math.round(bar.right)], button: box ? [Math.round(box.left), Math.round(box.right)] : null,
      label: action?.textContent ?? '', disabled: action?.disabled ?? null, name: row.querySelector('strong').textContent,
    };
  }));
  assert.ok(rows.length >= 2, 'several outlets compared');
  for (const row of rows) {
    assert.deepEqual(row.bar, rows[0].bar, `${row.name}'s bar`);
    assert.deepEqual(row.button, rows[0].button, `${row.name}'s button`);
  }
  const current = rows.filter((row) => row.disabled);
  assert.deepEqual(current.map((row) => row.label), ['Current outlet']);
  assert.ok(rows.filter((row) => !row.disabled).every((row) => row.label === 'Open'));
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

    test('an owner adds an outlet, switches to it and copies the menu in', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      await page.click('#outlets-add');
      assert.match(await text(page, '#outlet-new-notice'), /6 tables, a kitchen station/);
      assert.equal(await page.inputValue('#outlet-timezone'), 'Asia/Kolkata');
      await page.fill('#outlet-name', 'Whitefield');
      await page.fill('#outlet-gstin', '29abcde1234f1z5');
      await page.fill('#outlet-fssai', '12345');
      await page.click('#outlet-submit');
      assert.equal(await text(page, '.modal .form-error'), 'The FSSAI number has 14 digits.');
      await page.fill('#outlet-fssai', '1234567 1234567');
      await page.click('#outlet-submit');
      await toastSays(page, 'Outlet created with default tables and billing settings');
      const { outlets } = await stack.edge.call('/outlets', { token: owner, outlet: FIRST });
      const added = `#settings-outlets [data-outlet-id="${outlets.find((o) => o.name === 'Whitefield').id}"]`;
      await page.waitForSelector(added);
      assert.match(await text(page, added), /GSTIN 29ABCDE1234F1Z5 · 6 tables · 0 dishes/);
      // The new outlet reaches the picker; "Switch" moves the workspace there.
      await page.click('[aria-label="Switch to Whitefield"]');
      await page.waitForSelector(`${added} .tag-owner`);
      await page.waitForFunction(() => !document.querySelector('#settings-menu .menu-admin-list'));

      await page.waitForSelector('#outlets-copy:not([disabled])');
      await page.click('#outlets-copy');
      await page.selectOption('#copy-from', FIRST);
      await page.selectOption('#copy-to', outlets.find((o) => o.name === 'Whitefield').id);
      await page.check('#copy-recipes');
      await page.click('#copy-submit');
      const dishes = (await stack.edge.call('/menu', { token: owner, outlet: FIRST })).items.length;
      await toastSays(page, `Menu copied: ${dishes} new, 0 refreshed`);
      await page.waitForFunction((n) => document.querySelectorAll('#settings-menu .menu-admin-list > li').length === n, dishes);
      await saveArtifacts(`${engine}-outlets-panel`, page);
      await assertAccessible(page, 'outlets panel');
    }));

    test('a copied branch keeps its own prices until "Use source"', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      await switchTo(page, SECOND);
      const paneer = '#settings-menu [data-item="itm_kor_1"]';
      await page.waitForSelector(`${paneer} .override-tags`);
      assert.match(await text(page, paneer), /Outlet price/);
      const sourcePrice = (await stack.edge.call('/menu', { token: owner, outlet: FIRST })).items.find((i) => i.id === 'itm_ind_1').price_minor;
      assert.equal(await text(page, `${paneer} .override-source`), `Source ₹${(sourcePrice / 100).toFixed(2)}`);
      await page.waitForSelector('#outlets-copy:not([disabled])');
      await page.click('#outlets-copy');
      await page.selectOption('#copy-from', FIRST);
      await page.selectOption('#copy-to', SECOND);
      await page.click('#copy-submit');
      const dishes = (await stack.edge.call('/menu', { token: owner, outlet: FIRST })).items.length;
      await toastSays(page, `Menu copied: 0 new, ${dishes} refreshed, 2 outlet prices kept`);
      await page.waitForSelector(`${paneer} .override-tags`);

      await page.click(`${paneer} .link-button`);
      assert.equal(await text(page, '.modal p'), 'Use the source outlet’s price for Paneer Tikka?');
      await page.click('#override-reset-confirm');
      await toastSays(page, 'Dish now follows the source outlet');
      await page.waitForFunction((s) => !document.querySelector(`${s} .override-tags`), paneer);
      const source = (await stack.edge.call('/menu', { token: owner, outlet: FIRST })).items.find((i) => i.id === 'itm_ind_1');
      const copied = (await stack.edge.call('/menu', { token: owner, outlet: SECOND })).items.find((i) => i.id === 'itm_kor_1');
      assert.equal(copied.price_minor, source.price_minor);
    }));

    test('a lost transfer answer is retried with its key and moves the stock once', async (t) => {
      const before1 = await onHand(stack, owner, FIRST, 'Paneer');
      const before2 = await onHand(stack, owner, SECOND, 'Paneer');
      await withPage(t, stack, '/pos', async (page) => {
        await signIn(page, 'owner');
        await waitForFrame(page);
        await page.click('#nav-inventory');
        await page.waitForSelector('.inventory-summary', { timeout: 30000 });
        await page.click('#inventory-tab-stock');
        const card = '[data-ingredient-id="ing_ind_paneer"]';
        await page.evaluate(() => {
          window.transferPosts = [];
          const original = window.fetch;
          window.fetch = (input, init = {}) => {
            if (/\/inventory\/transfers$/.test(String(input))) {
              window.transferPosts.push({ key: new Headers(init.headers).get('idempotency-key'), body: init.body });
            }
            return original(input, init);
          };
        });
        await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/inventory/transfers', action: 'drop_after_commit' });
        await page.click(`${card} .ingredient-transfer`);
        assert.match(await text(page, '.modal .panel-note'), /Usable here: /);
        await page.selectOption('#transfer-outlet', SECOND);
        await page.fill('#transfer-quantity', '5000');
        await page.fill('#transfer-reason', 'Friday opening at Koramangala');
        await page.click('#transfer-form-submit');
        await page.waitForSelector('#inventory-pending');
        await page.waitForFunction(() => /may already have completed/.test(document.getElementById('inventory-error')?.textContent ?? ''));
        await page.click('#inventory-retry');
        await toastSays(page, 'Transferred Paneer to Koramangala');
        await page.waitForFunction(() => !document.getElementById('inventory-pending'));
        const posts = await page.evaluate(() => window.transferPosts);
        assert.equal(posts.length, 2);
        assert.deepEqual(posts[1], posts[0]);

        // The receiving outlet's card shows the stock that arrived.
        await switchTo(page, SECOND);
        await page.waitForSelector('.inventory-summary', { timeout: 30000 });
        await page.click('#inventory-tab-stock');
        const arrived = '[data-ingredient-id="ing_kor_paneer"]';
        await page.waitForSelector(arrived);
        assert.match(await text(page, arrived), new RegExp(`On hand${formatQuantity(before2 + 5_000_000_000, 'g')}`));
      });
      assert.equal(await onHand(stack, owner, FIRST, 'Paneer'), before1 - 5_000_000_000);
      assert.equal(await onHand(stack, owner, SECOND, 'Paneer'), before2 + 5_000_000_000);
    });

    test('giving a cashier a second outlet ends the cashier\'s session', (t) => withPage(t, stack, '/pos', async (page) => {
      const cashier = (await stack.edge.login('cashier')).token;
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-settings');
      const card = '#settings-staff [data-staff-id="usr_cashier"]';
      await page.waitForSelector(`${card} .staff-access:not([disabled])`);
      await page.click(`${card} .staff-access`);
      assert.match(await text(page, '.modal'), /Changing outlet access revokes the account’s sessions/);
      assert.match(await text(page, '.modal'), /An account keeps at least one outlet\./);
      await page.selectOption('#access-assign', SECOND);
      await page.click('#access-assign-submit');
      await toastSays(page, 'Staff permissions updated; affected sessions revoked');
      await page.waitForFunction((s) => /Koramangala/.test(document.querySelector(s)?.textContent ?? ''), card);
      await assert.rejects(stack.edge.call('/session', { token: cashier }), /401/);
    }));

    test('the overview compares the outlets with the edge\'s own figures', (t) => withPage(t, stack, '/pos', async (page) => {
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-report');
      await page.waitForSelector('#outlets-overview .overview-row');
      const to = await page.inputValue('#overview-to');
      const from = await page.inputValue('#overview-from');
      const [y, m, d] = to.split('-').map(Number);
      assert.equal(from, new Date(Date.UTC(y, m - 1, d - 6)).toISOString().slice(0, 10));
      const start = new Date(Date.UTC(y, m - 1, d - 9)).toISOString().slice(0, 10);
      await page.fill('#overview-from', start);
      const report = await stack.edge.call(`/reports/consolidated?from=${start}&to=${to}`, { token: owner, outlet: FIRST });
      await page.waitForFunction((orders) => document.querySelector('#outlets-overview .stat-card:nth-child(2) .stat-value')?.textContent === orders,
        String(report.order_count));
      const rows = await page.evaluate(() => [...document.querySelectorAll('#outlets-overview .overview-row')]
        .map((row) => row.querySelector('strong').textContent));
      assert.deepEqual(rows, report.outlets.map((o) => o.outlet_name));
      assert.ok(report.outlets.filter((o) => o.order_count > 0).length >= 2, 'both seeded outlets sold');
      assert.match(await text(page, '#outlets-overview'), /Top dishes across outlets/);
      await assertRowsLineUp(page);
      await saveArtifacts(`${engine}-outlets-overview`, page);
      await assertAccessible(page, 'outlets overview');
      const small = { width: 1024, height: 768 };
      await (page.setViewport ? page.setViewport(small) : page.setViewportSize(small));
      await assertRowsLineUp(page);
      await saveArtifacts(`${engine}-outlets-overview-1024`, page);
      await page.fill('#overview-from', '2020-01-01');
      await page.waitForFunction(() => document.getElementById('overview-error')?.textContent === 'Choose a range of at most 93 days.');
    }));
  });
}
