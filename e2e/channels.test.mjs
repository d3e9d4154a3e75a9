// Delivery channels from the owner's settings: the sandbox's whole flow to
// the kitchen and its "Food ready" callback, and a Swiggy order posted from
// outside after mapping its items by hand and by a pasted catalogue, with a
// dish switched off for Swiggy and the Swiggy menu exported to Downloads; a
// Zomato order refused for a required option until the owner picks the
// choice channel orders take; the webhook URL only on the public origin.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { SECRET, postSigned } from './support/webhook.mjs';
import { mkdir, readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays, restartEdge,
} from './support/fixture.mjs';
import { WEBHOOK_NO_ORIGIN } from '../assets/rules/aggregators.js';

const OUTLET = 'out_indiranagar';
const PUBLIC_ORIGIN = 'https://outlet.example';
const SMALL = { viewport: { width: 1024, height: 768 } };

async function owner(stack) {
  const { token } = await stack.edge.login('owner');
  return { token, outlet: OUTLET };
}

async function toastMatches(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('toast')?.textContent ?? ''),
    pattern.source);
  return page.textContent('#toast');
}


async function openPanel(page) {
  await signIn(page, 'owner');
  await waitForFrame(page);
  await page.click('#nav-settings');
  await page.waitForSelector('#settings-aggregators .channel-row[data-provider="sandbox"]');
}

const row = (provider) => `#settings-aggregators .channel-row[data-provider="${provider}"]`;

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('the owner sets up the sandbox, sends a test order and sees it through the kitchen to "Food ready"', (t) => withPage(t, stack, '/pos', async (page) => {
      await openPanel(page);
      assert.match(await page.textContent(row('sandbox')), /Not set up · No secret/);
      await page.click(`${row('sandbox')} [data-action="settings"]`);
      await page.waitForSelector('#channel-secret');
      assert.equal(await page.getAttribute('#channel-secret', 'type'), 'password');
      await page.click('#channel-enabled');
      await page.click('#channel-generate');
      const secret = await page.inputValue('#channel-secret');
      assert.match(secret, /^[A-HJ-NP-Za-km-z2-9]{48}$/);
      await saveArtifacts(`${engine} channel settings`, page);
      await page.click('#channel-save');
      await toastSays(page, 'Sandbox saved');
      await page.waitForFunction((sel) => /Taking orders · Secret set/.test(document.querySelector(sel)?.textContent ?? ''), row('sandbox'));

      // This edge has no public origin: the section says so and offers no
      // address, and the secret never comes back.
      await page.click(`${row('sandbox')} [data-action="settings"]`);
      await page.waitForSelector('#channel-webhook-missing');
      assert.equal(await page.textContent('#channel-webhook-missing'), WEBHOOK_NO_ORIGIN);
      assert.equal(await page.evaluate(() => document.querySelector('#channel-webhook-url') === null), true);
      assert.doesNotMatch(await page.textContent('.modal'), /\/hooks\//);
      await saveArtifacts(`${engine} channel webhook without public origin`, page);
      assert.equal(await page.inputValue('#channel-secret'), '');
      assert.equal(await page.getAttribute('#channel-secret', 'placeholder'), 'Saved — leave blank to keep it');
      await page.click('.modal-close');

      await page.click(`${row('sandbox')} [data-action="test-order"]`);
      const sent = await toastMatches(page, /^Sandbox order SBX-[0-9a-f]+ is order \d+$/);
      const [, external, number] = sent.match(/^Sandbox order (\S+) is order (\d+)$/);

      await page.click('#nav-orders');
      const badge = `Sandbox · #${external}`;
      await page.waitForFunction((text) => [...document.querySelectorAll('.order-card .aggregator-badge')]
        .some((tag) => tag.textContent === text), badge);
      const { orders } = await stack.edge.call('/orders', await owner(stack));
      const order = orders.find((o) => o.number === number);
      assert.equal(order.source, 'sandbox');
      const cardText = await page.textContent(`.order-card[data-order-id="${order.id}"]`);
      assert.match(cardText, new RegExp(`Token ${order.service.token_number}`));

      await page.click('#nav-kitchen');
      const tickets = `[data-ticket] .tag-aggregator`;
      await page.waitForFunction(([sel, text]) => [...document.querySelectorAll(sel)].some((tag) => tag.textContent === text),
        [tickets, badge]);
      await saveArtifacts(`${engine} channel order in kitchen`, page);
      const own = await page.evaluate((text) => [...document.querySelectorAll('[data-ticket]')]
        .filter((card) => card.querySelector('.tag-aggregator')?.textContent === text).map((card) => card.dataset.ticket), badge);
      assert.equal(own.length, 2);
      for (const id of own) {
        await page.click(`[data-ticket="${id}"] button[data-action="bump"]`);
        await page.waitForSelector(`[data-ticket="${id}"] button[data-action="bump"]`, { state: 'detached' });
      }

      await page.click('#nav-settings');
      await page.click('#aggregators-outbox');
      await page.waitForSelector('#callback-list .callback-row[data-event="food_ready"]');
      const readyRow = await page.textContent('#callback-list .callback-row[data-event="food_ready"]');
      assert.match(readyRow, new RegExp(`Food ready · #${external}`));
      assert.match(readyRow, /Delivered/);
      assert.match(await page.textContent('#callback-list .callback-row[data-event="accepted"]'), /Accepted · #.*Delivered/s);
      await saveArtifacts(`${engine} status callbacks`, page);
    }));

    test('an outside Swiggy order waits for its items to be mapped, then reaches the counter; availability and menu export', (t) => withPage(t, stack, '/pos', async (page) => {
      const staff = await owner(stack);
      const { items: menu } = await stack.edge.call('/menu', staff);
      const plain = menu.filter((item) => item.available && item.option_groups.length === 0 && item.max_servings === undefined);
      const [first, second, third] = plain;
      await stack.edge.call('/aggregators/swiggy', {
        ...staff, method: 'PATCH', body: { version: 0, enabled: true, accepting: true, secret: SECRET },
      });
      const { providers } = await stack.edge.call('/aggregators', staff);
      const webhook = providers.find((p) => p.provider === 'swiggy').webhook_path;

      const body = {
        external_order_id: 'SW-4410', customer_name: 'Ravi', notes: '',
        items: [{ external_item_id: 'sw-house-special', name: 'House Special', quantity: 1, notes: '' },
          { external_item_id: 'sw-2', name: first.name, quantity: 2, notes: 'No onion' }],
      };
      const refused = await postSigned(stack, webhook, body, 'evt-sw-1');
      assert.equal(refused.status, 422);
      assert.deepEqual((await refused.json()).error.items, [{ external_item_id: 'sw-house-special', name: 'House Special' }]);

      await openPanel(page);
      assert.match(await page.textContent(row('swiggy')), /Taking orders · Secret set · 1 unmapped item(?!s)/);
      await page.click(`${row('swiggy')} [data-action="mapping"]`);
      await page.waitForSelector('#mapping-list select[data-item="sw-house-special"]');
      // The item needing a dish comes first.
      assert.equal(await page.getAttribute('#mapping-list .mapping-row:first-child select', 'data-item'), 'sw-house-special');
      await page.selectOption('#mapping-list select[data-item="sw-house-special"]', second.id);
      await toastSays(page, 'Mapping saved');
      await page.waitForFunction(() => /Set by hand/.test(document.getElementById('mapping-list').textContent));
      await page.fill('#mapping-catalogue', 'bad line without separator');
      await page.click('#mapping-auto');
      await page.waitForFunction(() => document.getElementById('mapping-error').textContent === 'Check line 1: use "item id, item name".');
      await page.fill('#mapping-catalogue', `sw-3,${third.name.toUpperCase()}\n\nsw-9\tNot On Our Menu`);
      await page.click('#mapping-auto');
      await toastSays(page, '2 matched · 1 still to map');
      await page.waitForSelector('#mapping-list select[data-item="sw-9"]');
      await saveArtifacts(`${engine} channel mapping`, page);
      await page.click('.modal-close');

      // The platform retries the same event: one order, at the counter.
      const accepted = await postSigned(stack, webhook, body, 'evt-sw-1');
      assert.equal(accepted.status, 200);
      const placed = await accepted.json();
      assert.equal((await postSigned(stack, webhook, body, 'evt-sw-1')).status, 200);
      await page.click('#nav-orders');
      // Staff see it on the next poll; the test does not wait the 15 seconds.
      await page.click('#refresh-workspace');
      await page.waitForSelector(`.order-card[data-order-id="${placed.order_id}"] .aggregator-badge`);
      assert.equal(await page.textContent(`.order-card[data-order-id="${placed.order_id}"] .aggregator-badge`), 'Swiggy · #SW-4410');
      const { orders } = await stack.edge.call('/orders', staff);
      assert.equal(orders.filter((o) => o.aggregator?.external_order_id === 'SW-4410').length, 1);

      await page.click('#nav-settings');
      await page.click(`${row('swiggy')} [data-action="availability"]`);
      const box = `#availability-list input[data-item="${first.id}"]`;
      await page.waitForSelector(box);
      await page.click(box);
      await toastSays(page, `${first.name} off for Swiggy`);
      assert.equal(await page.isChecked(box), false);
      await page.click('.modal-close');

      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      await page.click(`${row('swiggy')} [data-action="menu"]`);
      await toastSays(page, 'Swiggy menu exported');
      assert.deepEqual(await readdir(downloads), ['demo-swiggy-menu.json']);
      const exported = JSON.parse(await readFile(path.join(downloads, 'demo-swiggy-menu.json'), 'utf8'));
      const ids = exported.categories.flatMap((c) => c.items.map((i) => i.id));
      assert.equal(exported.provider, 'swiggy');
      assert.ok(!ids.includes(first.id));
      assert.ok(ids.includes(second.id));
      const listed = exported.categories.flatMap((c) => c.items).find((i) => i.id === second.id);
      assert.equal(listed.price_minor, second.price_minor);
    }));
    test('a dish given a required option is flagged on the mapping screen until the owner picks the choice channel orders take', (t) => withPage(t, stack, '/pos', async (page) => {
      const staff = await owner(stack);
      const { items: menu } = await stack.edge.call('/menu', staff);
      const dish = menu.filter((item) => item.available && item.option_groups.length === 0 && item.max_servings === undefined)[5];
      const { groups } = await stack.edge.call('/option-groups', {
        ...staff, method: 'POST',
        body: {
          name: 'Spice level', kind: 'addon', min_select: 1, max_select: 1, menu_item_ids: [dish.id],
          choices: [{ name: 'Mild', price_delta_minor: 0 }, { name: 'Extra hot', price_delta_minor: 2000 }],
        },
      });
      const spice = groups.find((g) => g.name === 'Spice level');
      const hot = spice.choices.find((c) => c.name === 'Extra hot');
      await stack.edge.call('/aggregators/zomato', {
        ...staff, method: 'PATCH', body: { version: 0, enabled: true, accepting: true, secret: SECRET },
      });
      const { providers } = await stack.edge.call('/aggregators', staff);
      const webhook = providers.find((p) => p.provider === 'zomato').webhook_path;
      const body = {
        external_order_id: 'ZM-77', customer_name: 'Meera', notes: '',
        items: [{ external_item_id: 'zm-spicy', name: dish.name, quantity: 1, notes: '' }],
      };
      const refused = await postSigned(stack, webhook, body, 'evt-zm-1');
      assert.equal(refused.status, 400);
      assert.equal((await refused.json()).error.message, `${dish.name}: choose 1 for Spice level.`);

      await openPanel(page);
      assert.match(await page.textContent(row('zomato')), /1 dish needs a choice/);
      await page.click(`${row('zomato')} [data-action="mapping"]`);
      const item = '#mapping-list [data-row="zm-spicy"]';
      await page.waitForSelector(`${item} .mapping-flag`);
      assert.equal(await page.textContent(`${item} .mapping-flag`),
        'Needs a choice for Spice level: its channel orders are refused until one is chosen.');
      await saveArtifacts(`${engine} channel mapping needs a choice`, page);
      await page.selectOption(`${item} select[data-group="${spice.id}"]`, hot.id);
      await toastSays(page, 'Spice level for channel orders saved');
      await page.waitForSelector(`${item} .mapping-flag`, { state: 'detached' });
      assert.equal(await page.inputValue(`${item} select[data-group="${spice.id}"]`), hot.id);
      await saveArtifacts(`${engine} channel mapping choice chosen`, page);
      await page.click('.modal-close');
      await page.waitForFunction((sel) => !/needs a choice/.test(document.querySelector(sel)?.textContent ?? ''), row('zomato'));
      // The availability list, which holds every dish, offers the same choice.
      await page.click(`${row('zomato')} [data-action="availability"]`);
      const listed = `#availability-list [data-dish="${dish.id}"] select[data-group="${spice.id}"]`;
      await page.waitForSelector(listed);
      assert.equal(await page.inputValue(listed), hot.id);
      await page.evaluate((sel) => document.querySelector(sel).scrollIntoView({ block: 'center' }), listed);
      await saveArtifacts(`${engine} channel availability with a choice`, page);
      await page.click('.modal-close');

      // The platform sends the order again: accepted, with the chosen extra.
      const accepted = await postSigned(stack, webhook, body, 'evt-zm-2');
      assert.equal(accepted.status, 200);
      const placed = await accepted.json();
      assert.equal(placed.total_minor, dish.price_minor + 2000);
      const { orders } = await stack.edge.call('/orders', staff);
      const line = orders.find((o) => o.id === placed.order_id).items[0];
      assert.deepEqual(line.options.map((o) => [o.group, o.name, o.price_delta_minor]), [['Spice level', 'Extra hot', 2000]]);
    }, SMALL));

    test('on an edge with a public origin the webhook URL is built on it', (t) => withPage(t, stack, '/pos', async (page) => {
      await restartEdge(stack, ['--public-origin', PUBLIC_ORIGIN]);
      t.after(() => restartEdge(stack));
      await openPanel(page);
      await page.click(`${row('sandbox')} [data-action="settings"]`);
      await page.waitForSelector('#channel-webhook-url');
      assert.match(await page.textContent('#channel-webhook-url'), /^https:\/\/outlet\.example\/hooks\/sandbox\/[A-Za-z0-9_-]{32}$/);
      assert.equal(await page.evaluate(() => document.querySelector('#channel-webhook-missing') === null), true);
      await saveArtifacts(`${engine} channel webhook on public origin`, page);
    }, { viewport: { width: 1366, height: 768 } }));
  });
}
