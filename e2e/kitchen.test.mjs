// The kitchen display against the real host and demo edge: routing to
// stations, start, bump and recall, and exactly-once kitchen writes.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, fetchThroughHost,
} from './support/fixture.mjs';
import { assertAccessible } from './support/axe.mjs';

const OUTLET = 'out_indiranagar';
const NAAN = 'itm_ind_18'; // Butter Naan, routed to the tandoor
const CHICKEN = 'itm_ind_8'; // Butter Chicken, routed to the curry line
const THALI = 'itm_ind_thali'; // curry line; its meal drink is made cold
const MANGO_LASSI = 'ogr_ind_3_4';
const ALLERGEN = 'Severe peanut allergy <b>no nuts</b>\nUse a clean pan';

async function staffSession(stack, role) {
  const session = await stack.edge.login(role);
  return { token: session.token, outlet: OUTLET };
}

let keys = 0;
async function placeOrder(stack, cashier, items, table = 'tbl_ind_1') {
  return stack.edge.call('/orders', {
    method: 'POST', ...cashier, key: `kitchen-e2e-${Date.now()}-${keys += 1}`,
    body: { table_id: table, source: 'pos', guest_name: '', notes: 'Birthday table', items },
  });
}

async function ticketsOf(stack, who, order) {
  const { tickets } = await stack.edge.call('/kds/tickets?view=expediter', who);
  const { tickets: done } = await stack.edge.call('/kds/tickets?view=completed', who);
  const byId = new Map([...tickets, ...done].map((t) => [t.id, t]));
  return [...byId.values()].filter((t) => t.order_id === order.id);
}

async function orderStatus(stack, cashier, order) {
  const { orders } = await stack.edge.call('/orders', cashier);
  return orders.find((o) => o.id === order.id);
}

const RETRY = '.banners .banner-warning button';
const card = (ticket) => `[data-ticket="${ticket.id}"]`;
const cardButton = (ticket, action) => `${card(ticket)} button[data-action="${action}"]`;

async function waitForIdle(page) {
  await page.waitForSelector('.kitchen-live:not(.busy)');
}

// Every kitchen write the page sends, with its key and body, in order, and
// the path of every request.
async function recordKitchenWrites(page) {
  await page.evaluate(() => {
    window.kitchenWrites = [];
    window.requestPaths = [];
    const original = window.fetch;
    window.fetch = (input, init = {}) => {
      const url = typeof input === 'string' ? input : input.url;
      window.requestPaths.push(new URL(url, location.href).pathname);
      if (url.includes('/kds/') && init.method && init.method !== 'GET') {
        const headers = new Headers(init.headers);
        window.kitchenWrites.push({ url, key: headers.get('idempotency-key'), body: String(init.body) });
      }
      return original(input, init);
    };
  });
}

const readsOrders = (page) => page.evaluate(() => window.requestPaths.includes('/api/v1/orders'));

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let cashier;
    let cook;
    before(async () => {
      stack = await startStack({ engine });
      cashier = await staffSession(stack, 'cashier');
      cook = await staffSession(stack, 'kitchen');
    });
    after(() => stopStack(stack));

    test('an order reaches each station with its allergen note and is cooked to ready, then recalled', (t) => withPage(t, stack, '/kitchen', async (page) => {
      const order = await placeOrder(stack, cashier, [
        { menu_item_id: NAAN, quantity: 2, notes: 'Well done' },
        {
          menu_item_id: CHICKEN, quantity: 1, notes: '', modifiers: ['Less spicy', 'Extra gravy'],
          allergen_notes: ALLERGEN,
        },
      ]);
      const [naan, chicken] = await ticketsOf(stack, cook, order);
      assert.equal(naan.station_id, 'tandoor');
      assert.equal(chicken.station_id, 'curry');

      await signIn(page, 'kitchen');
      await waitForFrame(page);
      await page.waitForSelector(card(chicken));
      assert.equal(await page.textContent('.page-heading h1'), 'Keep the kitchen in rhythm.');
      assert.ok(await page.isVisible(card(naan)));
      // The note shows as written, markup characters included, line break kept.
      assert.equal(await page.textContent(`${card(chicken)} .ticket-allergen-text`), ALLERGEN);
      assert.equal(await page.textContent(`${card(chicken)} .ticket-allergen-title`), '⚠ Allergen note');
      assert.equal(await page.textContent(`${card(chicken)} .ticket-requests ul`), 'Less spicyExtra gravy');
      assert.equal(await page.textContent(`${card(naan)} .ticket-dish`), '2 × Butter Naan');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.ticket-allergen b').length), 0);
      const height = await page.evaluate(() => document.querySelector('[data-ticket] button[data-action="bump"]')
        .getBoundingClientRect().height);
      assert.ok(height >= 48, `touch target ${height}px`);
      await saveArtifacts(`kitchen-all-stations-1440-${engine}`, page);
      await assertAccessible(page, 'kitchen all stations 1440');

      // Each station sees only its own ticket.
      await page.selectOption('#kitchen-station', 'tandoor');
      await page.waitForSelector(card(naan));
      await waitForIdle(page);
      assert.equal(await page.isVisible(card(chicken)), false);
      assert.equal(await page.textContent('.page-heading h1'), 'Tandoor service.');
      await page.selectOption('#kitchen-station', 'curry');
      await page.waitForSelector(card(chicken));
      await waitForIdle(page);
      assert.equal(await page.isVisible(card(naan)), false);
      await page.selectOption('#kitchen-station', '');
      await page.waitForSelector(card(naan));
      await waitForIdle(page);

      await page.click(cardButton(naan, 'start'));
      await page.waitForSelector(`${card(naan)}.ticket-preparing`);
      await waitForIdle(page);
      await page.click(cardButton(naan, 'bump'));
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Butter Naan · Ready confirmed');
      await waitForIdle(page);
      assert.equal(await page.isVisible(card(naan)), false, 'a ready item leaves the active view');
      await page.click(cardButton(chicken, 'bump'));
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Butter Chicken · Ready confirmed');
      await waitForIdle(page);

      // Every item ready: the order is ready and waits to be served by the floor.
      const ready = await orderStatus(stack, cashier, order);
      assert.equal(ready.status, 'ready');
      assert.equal(ready.kitchen_status, 'ready');

      await page.click('#kitchen-view-ready');
      await page.waitForSelector(`${card(chicken)}.ticket-ready`);
      await waitForIdle(page);
      assert.ok(await page.isVisible(`${card(naan)}.ticket-ready`));
      await page.click(cardButton(chicken, 'recall'));
      await page.waitForSelector('#confirm-recall');
      assert.match(await page.textContent('.kitchen-confirm'), /1 × Butter Chicken/);
      await page.click('#confirm-recall');
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Butter Chicken · Preparing confirmed');
      const recalled = (await ticketsOf(stack, cook, order)).find((x) => x.id === chicken.id);
      assert.equal(recalled.status, 'preparing');
      const back = await orderStatus(stack, cashier, order);
      assert.equal(back.kitchen_status, 'preparing');
      assert.equal(back.status, 'preparing', 'a recall takes the order back to preparing');
    }));

    test('a lost bump answer stays pending, blocks other kitchen changes and is applied once on retry', (t) => withPage(t, stack, '/kitchen', async (page) => {
      const order = await placeOrder(stack, cashier, [
        { menu_item_id: NAAN, quantity: 1, notes: '' }, { menu_item_id: CHICKEN, quantity: 1, notes: '' },
      ], 'tbl_ind_2');
      const [naan, chicken] = await ticketsOf(stack, cook, order);
      await signIn(page, 'kitchen');
      await waitForFrame(page);
      // The expediter view keeps the item in sight whatever its status turns out to be.
      await page.waitForSelector('#kitchen-view-expediter');
      await page.click('#kitchen-view-expediter');
      await page.waitForSelector(cardButton(chicken, 'start'));
      await waitForIdle(page);
      await recordKitchenWrites(page);

      await stack.edge.fault({ method: 'POST', path_prefix: `/api/v1/kds/tickets/${naan.id}/actions`, action: 'drop_after_commit' });
      await page.click(cardButton(naan, 'bump'));
      await page.waitForSelector(`${card(naan)} .ticket-awaiting`);
      await waitForIdle(page);
      assert.match(await page.textContent('.banners'), /Kitchen confirmation pending: Bump Butter Naan · \d+\. Retry the original request before another kitchen change\./);
      assert.equal(await page.isEnabled(cardButton(chicken, 'start')), false, 'no other kitchen change meanwhile');
      assert.equal(await page.isEnabled(RETRY), true);
      await saveArtifacts(`kitchen-pending-${engine}`, page);

      // The edge did bump it once; the page does not know yet.
      const applied = (await ticketsOf(stack, cook, order)).find((x) => x.id === naan.id);
      assert.equal(applied.status, 'ready');
      assert.equal(applied.version, 2);

      await page.click(RETRY);
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Butter Naan · Ready confirmed');
      await waitForIdle(page);
      assert.equal(await page.isVisible(`${card(naan)} .ticket-awaiting`), false);
      assert.doesNotMatch(await page.textContent('.banners'), /Kitchen confirmation pending/);
      const writes = await page.evaluate(() => window.kitchenWrites);
      assert.equal(writes.length, 2);
      assert.equal(writes[1].key, writes[0].key);
      assert.equal(writes[1].body, writes[0].body);
      assert.equal(writes[0].body, '{"action":"bump","version":1}');
      const after = (await ticketsOf(stack, cook, order)).find((x) => x.id === naan.id);
      assert.equal(after.version, 2, 'applied once');
      assert.equal(await page.isEnabled(cardButton(chicken, 'start')), true);
      assert.equal(await readsOrders(page), false, 'the kitchen role never reads the full orders');
    }));

    test('another device bumped first: the conflict is shown and the queue re-read', (t) => withPage(t, stack, '/kitchen', async (page) => {
      const order = await placeOrder(stack, cashier, [{ menu_item_id: CHICKEN, quantity: 3, notes: '' }], 'tbl_ind_3');
      const [chicken] = await ticketsOf(stack, cook, order);
      await signIn(page, 'kitchen');
      await waitForFrame(page);
      await page.waitForSelector(cardButton(chicken, 'start'));
      await waitForIdle(page);

      await stack.edge.call(`/kds/tickets/${chicken.id}/actions`, {
        method: 'POST', ...cook, key: `other-device-${Date.now()}`, body: { action: 'bump', version: chicken.version },
      });
      await page.click(cardButton(chicken, 'start'));
      await page.waitForFunction(() => /The latest kitchen state is being refreshed\. Review it before another change\./
        .test(document.querySelector('.banners')?.textContent ?? ''));
      await waitForIdle(page);
      assert.match(await page.textContent('.banners'), /This kitchen ticket changed on another device\./);
      assert.doesNotMatch(await page.textContent('.banners'), /Kitchen confirmation pending/);
      // The re-read queue no longer shows it as active; the ready view has it.
      assert.equal(await page.isVisible(card(chicken)), false);
      await page.click('#kitchen-view-ready');
      await page.waitForSelector(`${card(chicken)}.ticket-ready`);
    }));

    test('a manager adds a station and routes a dish there; older tickets keep their station', (t) => withPage(t, stack, '/kitchen', async (page) => {
      const older = await placeOrder(stack, cashier, [{ menu_item_id: CHICKEN, quantity: 1, notes: '' }], 'tbl_ind_4');
      const [olderTicket] = await ticketsOf(stack, cook, older);
      await signIn(page, 'manager');
      await waitForFrame(page);
      await page.waitForSelector('#kitchen-config-toggle');
      await waitForIdle(page);
      await page.click('#kitchen-config-toggle');
      assert.equal(await page.textContent('.page-heading h1'), 'Stations & routing.');

      await page.click('#add-station');
      await page.fill('#station-name', '  Grill  ');
      await page.fill('#station-order', '1000');
      await page.click('#save-station');
      assert.ok(await page.isVisible('#station-name'), 'an order of 1000 is not saved');
      await page.fill('#station-order', '4');
      await page.click('#save-station');
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Kitchen configuration saved');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-station] strong')].some((el) => el.textContent === 'Grill'));
      await waitForIdle(page);
      const { stations } = await stack.edge.call('/kds/stations', cook);
      const grill = stations.find((s) => s.name === 'Grill');
      assert.ok(grill);

      await page.click(`[data-route="${CHICKEN}"] button`);
      await page.selectOption('#route-station', grill.id);
      await page.selectOption('#route-course', 'main');
      await saveArtifacts(`kitchen-routing-form-${engine}`, page);
      await page.click('#save-routing');
      await page.waitForFunction(() => /Grill · Main/.test(document.querySelector('[data-route="itm_ind_8"]')?.textContent ?? ''));
      await waitForIdle(page);
      await saveArtifacts(`kitchen-configuration-${engine}`, page);
      await assertAccessible(page, 'kitchen configuration');

      await page.click('#kitchen-config-toggle');
      await page.selectOption('#kitchen-station', grill.id);
      await page.waitForSelector('.kitchen-empty');
      await waitForIdle(page);
      await recordKitchenWrites(page);

      // Sent after the station was chosen: the next automatic refresh brings it.
      const newer = await placeOrder(stack, cashier, [{ menu_item_id: CHICKEN, quantity: 1, notes: '' }], 'tbl_ind_5');
      const [newerTicket] = await ticketsOf(stack, cook, newer);
      await page.waitForSelector(card(newerTicket), { timeout: 25000 });
      await waitForIdle(page);
      assert.equal(await page.isVisible(card(olderTicket)), false);
      assert.match(await page.textContent(`${card(newerTicket)} .ticket-tags`), /Grill/);

      // A manager's action also brings the cached orders up to date.
      await page.click(cardButton(newerTicket, 'bump'));
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Butter Chicken · Ready confirmed');
      await page.waitForFunction(() => window.requestPaths.includes('/api/v1/orders'));

      await page.selectOption('#kitchen-station', 'curry');
      await page.waitForSelector(card(olderTicket));
      assert.match(await page.textContent(`${card(olderTicket)} .ticket-tags`), /Curry/);
    }));

    test('a thali\'s lassi is the cold station\'s own ticket, for its thali, and bumped there', (t) => withPage(t, stack, '/kitchen', async (page) => {
      const order = await placeOrder(stack, cashier, [
        { menu_item_id: THALI, quantity: 1, notes: '', options: [MANGO_LASSI] },
      ], 'tbl_ind_7');
      const [thali, lassi] = await ticketsOf(stack, cook, order);
      assert.equal(thali.station_id, 'curry');
      assert.equal(lassi.station_id, 'cold');

      await signIn(page, 'kitchen');
      await waitForFrame(page);
      await page.waitForSelector(card(lassi));
      await waitForIdle(page);
      await page.selectOption('#kitchen-station', 'cold');
      await page.waitForSelector(card(lassi));
      await waitForIdle(page);
      assert.equal(await page.isVisible(card(thali)), false);
      assert.equal(await page.textContent(`${card(lassi)} .ticket-dish`), '1 × Mango Lassi');
      assert.equal(await page.textContent(`${card(lassi)} .ticket-combo`), 'for 1 × Veg Thali');
      await saveArtifacts(`kitchen-combo-cold-1024-${engine}`, page);
      await page.click(cardButton(lassi, 'bump'));
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Mango Lassi · Ready confirmed');
      await waitForIdle(page);
      assert.equal((await orderStatus(stack, cashier, order)).status, 'preparing', 'the thali is still to make');

      // The curry line still sees the lassi as the thali's choice, and where it is made.
      await page.selectOption('#kitchen-station', 'curry');
      await page.waitForSelector(card(thali));
      await waitForIdle(page);
      assert.match(await page.textContent(`${card(thali)} .ticket-options`), /Mango Lassi/);
      assert.equal(await page.textContent(`${card(thali)} .ticket-components`), 'Mango Lassi · made at Cold & Desserts · Ready');
      await saveArtifacts(`kitchen-combo-curry-1024-${engine}`, page);
      await page.click(cardButton(thali, 'bump'));
      await page.waitForFunction(() => document.getElementById('toast')?.textContent === 'Veg Thali · Ready confirmed');
      assert.equal((await orderStatus(stack, cashier, order)).status, 'ready');
    }, { viewport: { width: 1024, height: 768 } }));

    test('on a 1280×800 wall tablet the queue reads at a glance', (t) => withPage(t, stack, '/kitchen', async (page) => {
      await placeOrder(stack, cashier, [
        { menu_item_id: 'itm_ind_1', quantity: 2, notes: 'Extra char', course: 'starter' },
        { menu_item_id: 'itm_ind_36', quantity: 4, notes: '' },
      ], 'tbl_ind_6');
      await signIn(page, 'kitchen');
      await waitForFrame(page);
      await page.waitForSelector('.ticket');
      await waitForIdle(page);
      await page.click('#kitchen-view-expediter');
      await page.waitForSelector('.expediter-group');
      await waitForIdle(page);
      assert.equal(await page.isEnabled('#kitchen-station'), false);
      assert.match(await page.textContent('.expediter-group .expediter-counts'), /\d+ \/ \d+ ready/);
      await saveArtifacts(`kitchen-expediter-1280-${engine}`, page);
      await assertAccessible(page, 'kitchen expediter 1280');
    }, { viewport: { width: 1280, height: 800 } }));
  });
}

// Chromium only: the edge's answer is rewritten so that one item has waited
// past the 15-minute mark.
describe('chromium: lateness', () => {
  let stack;
  before(async () => { stack = await startStack({ engine: 'chromium' }); });
  after(() => stopStack(stack));

  test('an item past 15 minutes turns late on the card and in the summary', (t) => withPage(t, stack, '/kitchen', async (page) => {
    const cashier = await staffSession(stack, 'cashier');
    await placeOrder(stack, cashier, [
      { menu_item_id: CHICKEN, quantity: 1, notes: '', allergen_notes: 'Shellfish' },
      { menu_item_id: NAAN, quantity: 3, notes: '' },
    ]);
    await page.route('**/api/v1/kds/tickets?view=expediter*', async (route) => {
      const answer = await fetchThroughHost(route);
      const body = await answer.json();
      for (const ticket of body.tickets) if (ticket.name === 'Butter Chicken') ticket.elapsed_seconds = 905;
      await route.fulfill({ response: answer, json: body });
    });
    await signIn(page, 'kitchen');
    await waitForFrame(page);
    await page.waitForSelector('.ticket-late');
    assert.match(await page.textContent('.ticket-late .ticket-dish'), /Butter Chicken/);
    assert.equal(await page.textContent('.ticket-late .ticket-clock'), '15mOver 15m');
    assert.equal(await page.textContent('.figure-late strong'), '1');
    assert.equal(await page.evaluate(() => document.querySelectorAll('.ticket-late').length), 1);
    await saveArtifacts('kitchen-late-1280', page);
  }, { viewport: { width: 1280, height: 800 } }));
});
