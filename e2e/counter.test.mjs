// The counter against the real host and demo edge: taking an order with
// options and preparation entries, sending it exactly once when its answer
// is lost, a definite refusal, and option groups made in settings.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts } from './support/fixture.mjs';

const OUTLET = 'out_indiranagar';
// Seeded: Dal Makhani (290.00) with Portion (Half +0 / Full +120.00, one
// required) and Extras (butter +30.00, cheese +40.00, gravy +50.00, up to 3).
const DAL = 'itm_ind_10';
const DAL_FULL_BUTTER = `${DAL}-ogr_ind_1_2-ogr_ind_2_1`;

async function edgeOrders(stack, role = 'cashier') {
  const { token } = await stack.edge.login(role);
  const { orders } = await stack.edge.call('/orders', { token, outlet: OUTLET });
  return orders;
}

async function toastText(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('toast')?.textContent ?? ''),
    pattern.source);
  return page.textContent('#toast');
}

// Keeps what the page sends to POST /orders: its key and its exact bytes.
async function recordOrderPosts(page) {
  await page.evaluate(() => {
    window.orderPosts = [];
    const original = window.fetch;
    window.fetch = (input, init = {}) => {
      if (String(input).endsWith('/api/v1/orders') && init.method === 'POST') {
        window.orderPosts.push({ key: new Headers(init.headers).get('idempotency-key'), body: init.body });
      }
      return original(input, init);
    };
  });
}

async function startCounter(page, role, table) {
  await signIn(page, role);
  await waitForFrame(page);
  if (role === 'captain') await page.click('#nav-counter');
  await page.waitForSelector('#table-select');
  await page.selectOption('#table-select', table);
}

async function addDalFullWithButter(page) {
  await page.click(`#add-${DAL}`);
  await page.waitForSelector('.option-picker');
  return page;
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('a cashier takes an order with options and preparation entries', (t) => withPage(t, stack, '/pos', async (page) => {
      await startCounter(page, 'cashier', 'tbl_ind_3');
      assert.equal(await page.textContent('.counter-heading h1'), 'What’s on the menu?');
      await page.click('#add-itm_ind_1');
      await page.click('#add-itm_ind_1');

      await addDalFullWithButter(page);
      assert.equal(await page.textContent('.option-base'), '₹290.00 base price');
      await page.click('#option-add');
      assert.equal(await page.textContent('#option-error'), 'Choose portion');
      await page.click('#option-0-0');
      await page.click('#option-0-1'); // a single-choice group swaps Half for Full
      await page.click('#option-1-0');
      assert.equal(await page.getAttribute('#option-0-0', 'aria-pressed'), 'false');
      assert.equal(await page.textContent('#option-add'), 'Add · ₹440.00');
      await saveArtifacts(`${engine}-counter-option-picker`, page);
      await page.click('#option-add');
      await page.waitForSelector(`#plus-${DAL_FULL_BUTTER}`);

      await page.click('#prep-toggle-itm_ind_1');
      await page.selectOption('#course-itm_ind_1', 'starter');
      await page.fill('#modifiers-itm_ind_1', 'less spicy\n\n extra lemon \n');
      await page.fill('#allergen-itm_ind_1', 'Peanut allergy');
      await page.fill('#note-itm_ind_1', 'for the child');
      await page.click(`#prep-toggle-${DAL_FULL_BUTTER}`);
      await page.selectOption(`#course-${DAL_FULL_BUTTER}`, 'main');
      await page.fill('#guest-name', 'Asha');
      await page.fill('#kitchen-notes', 'Birthday table');
      assert.equal(await page.textContent('.cart-totals .grand dd'), '₹1,080.00');
      assert.equal(await page.textContent('.cart-count'), '3 items');
      await saveArtifacts(`${engine}-counter-cart`, page);

      await page.click('#submit-order');
      const message = await toastText(page, /sent to the kitchen/);
      const [order] = await edgeOrders(stack);
      assert.equal(message, `${order.number} is confirmed and sent to the kitchen`);
      assert.equal(order.table_id, 'tbl_ind_3');
      assert.equal(order.source, 'pos');
      assert.equal(order.guest_name, 'Asha');
      assert.equal(order.notes, 'Birthday table');
      assert.equal(order.total_minor, 108000);
      const lines = order.items.map((line) => ({
        menu_item_id: line.menu_item_id, quantity: line.quantity, notes: line.notes, course: line.course,
        modifiers: line.modifiers, allergen_notes: line.allergen_notes, total_minor: line.total_minor,
        options: line.options.map((o) => `${o.group}: ${o.name} +${o.price_delta_minor}`),
      }));
      assert.deepEqual(lines, [
        {
          menu_item_id: 'itm_ind_1', quantity: 2, notes: 'for the child', course: 'starter',
          modifiers: ['less spicy', 'extra lemon'], allergen_notes: 'Peanut allergy', total_minor: 64000, options: [],
        },
        {
          menu_item_id: DAL, quantity: 1, notes: '', course: 'main', modifiers: [], allergen_notes: '',
          total_minor: 44000, options: ['Portion: Full +12000', 'Extras: Extra butter +3000'],
        },
      ]);
      // The draft is empty again and the table now shows its open ticket.
      await page.waitForSelector('.cart-empty');
      assert.equal(await page.inputValue('#guest-name'), '');
      await page.waitForSelector('.open-tickets');
    }));

    test('a lost answer keeps the draft locked until the same request is retried', (t) => withPage(t, stack, '/pos', async (page) => {
      await startCounter(page, 'cashier', 'tbl_ind_5');
      await page.click('#add-itm_ind_20');
      await page.click('#add-itm_ind_20');
      await recordOrderPosts(page);
      await stack.edge.fault({ method: 'POST', path_prefix: '/api/v1/orders', action: 'drop_after_commit' });
      await page.click('#submit-order');
      await page.waitForSelector('.pending-warning');
      assert.equal((await page.textContent('#submit-order')).trim(), 'Retry this order');
      assert.equal(await page.isEnabled('#add-itm_ind_1'), false);
      assert.equal(await page.isEnabled('#plus-itm_ind_20'), false);
      assert.equal(await page.isEnabled('#note-itm_ind_20'), false);
      await saveArtifacts(`${engine}-counter-pending`, page);

      await page.click('.sidebar .sign-out');
      assert.match(await toastText(page, /before signing out/), /Resolve the pending order/);
      assert.ok(await page.isVisible('.frame'), 'still signed in');

      await page.selectOption('#table-select', 'tbl_ind_6');
      await page.waitForSelector('.cart-empty');
      assert.equal(await page.isEnabled('#add-itm_ind_1'), true, 'another table has its own draft');
      await page.selectOption('#table-select', 'tbl_ind_5');
      await page.waitForSelector('.pending-warning');
      assert.equal(await page.isEnabled('#plus-itm_ind_20'), false);

      await page.click('#submit-order');
      await toastText(page, /sent to the kitchen/);
      const posts = await page.evaluate(() => window.orderPosts);
      assert.equal(posts.length, 2);
      assert.equal(posts[1].key, posts[0].key);
      assert.equal(posts[1].body, posts[0].body);
      const orders = (await edgeOrders(stack)).filter((o) => o.table_id === 'tbl_ind_5');
      assert.equal(orders.length, 1, 'the edge holds exactly one order');
      assert.equal(orders[0].items[0].quantity, 2);
      await page.waitForSelector('.cart-empty');
    }));

    test('a definite refusal unlocks the draft and the next send has a new key', (t) => withPage(t, stack, '/pos', async (page) => {
      await startCounter(page, 'cashier', 'tbl_ind_7');
      await addDalFullWithButter(page);
      await page.click('#option-0-1');
      await page.click('#option-add');
      await page.waitForSelector(`#plus-${DAL}-ogr_ind_1_2`);
      await recordOrderPosts(page);

      // Meanwhile the owner switches the portion group off: Full is no longer offered.
      const { token } = await stack.edge.login('owner');
      const { groups } = await stack.edge.call('/option-groups', { token, outlet: OUTLET });
      const portion = groups.find((g) => g.id === 'ogr_ind_1');
      const { id, version, name, kind, min_select, max_select, choices, menu_item_ids } = portion;
      await stack.edge.call(`/option-groups/${id}`, {
        method: 'PATCH', token, outlet: OUTLET,
        body: { name, kind, min_select, max_select, choices, menu_item_ids, version, active: false },
      });
      try {
        await page.click('#submit-order');
        await toastText(page, /^Dal Makhani: /);
        await page.waitForFunction(() => document.getElementById('submit-order')?.textContent.trim() === 'Send to kitchen');
        assert.equal(await page.isVisible('.pending-warning'), false);

        await page.click(`#remove-${DAL}-ogr_ind_1_2`);
        await page.click('#add-itm_ind_2');
        await page.click('#submit-order');
        await toastText(page, /sent to the kitchen/);
        const posts = await page.evaluate(() => window.orderPosts);
        assert.equal(posts.length, 2);
        assert.notEqual(posts[1].key, posts[0].key);
        const orders = (await edgeOrders(stack)).filter((o) => o.table_id === 'tbl_ind_7');
        assert.deepEqual(orders.map((o) => o.items.map((l) => l.menu_item_id)), [['itm_ind_2']]);
      } finally {
        const { groups: now } = await stack.edge.call('/option-groups', { token, outlet: OUTLET });
        const off = now.find((g) => g.id === 'ogr_ind_1');
        await stack.edge.call(`/option-groups/${id}`, {
          method: 'PATCH', token, outlet: OUTLET,
          body: { name, kind, min_select, max_select, choices: off.choices, menu_item_ids, version: off.version, active: true },
        });
      }
    }));

    test('the captain takes an order for a table from the same screen', (t) => withPage(t, stack, '/captain', async (page) => {
      await startCounter(page, 'captain', 'tbl_ind_8');
      assert.equal(await page.textContent('.counter-heading h1'), 'Make their table happy.');
      await page.click('#add-itm_ind_36');
      await page.click('#submit-order');
      await toastText(page, /sent to the kitchen/);
      const [order] = (await edgeOrders(stack)).filter((o) => o.table_id === 'tbl_ind_8');
      assert.equal(order.source, 'captain');
    }));

    test('a keystroke in the menu search redraws the dish list alone and keeps the caret', (t) => withPage(t, stack, '/pos', async (page) => {
      await startCounter(page, 'cashier', 'tbl_ind_4');
      await page.click('#add-itm_ind_1');
      await page.fill('#note-itm_ind_1', 'No onion');
      const before = await page.evaluate(() => {
        const regions = ['.sidebar', '.topbar', '.banners', '.counter-heading', '.counter-figures', '.target-bar',
          '.category-chips', '#menu-search', '.cart-panel'];
        window.kept = regions.map((selector) => [selector, document.querySelector(selector)]);
        window.list = document.querySelector('.menu-grid');
        return document.querySelectorAll('.menu-card').length;
      });
      await page.press('#menu-search', 'd');
      await page.press('#menu-search', 'a');
      await page.waitForFunction(() => document.querySelector('.menu-grid') !== window.list);
      const after = await page.evaluate(() => ({
        redrawn: window.kept.filter(([selector, node]) => document.querySelector(selector) !== node).map(([selector]) => selector),
        focus: document.activeElement?.id,
        caret: document.getElementById('menu-search').selectionStart,
        cards: [...document.querySelectorAll('.menu-card .menu-name')].map((name) => name.textContent),
        note: document.getElementById('note-itm_ind_1').value,
      }));
      assert.deepEqual(after.redrawn, []);
      assert.equal(after.focus, 'menu-search');
      assert.equal(after.caret, 2);
      assert.equal(after.note, 'No onion');
      assert.ok(after.cards.length > 0 && after.cards.length < before, `${after.cards.length} of ${before} dishes match "da"`);
      // Back to the whole menu; adding a dish then redraws the cart, not the search field.
      await page.press('#menu-search', 'Backspace');
      await page.press('#menu-search', 'Backspace');
      await page.waitForFunction((count) => document.querySelectorAll('.menu-card').length === count, before);
      await page.click('#add-itm_ind_1');
      await page.waitForFunction(() => document.querySelector('.cart-count')?.textContent === '2 items');
      assert.equal(await page.evaluate(() => document.getElementById('menu-search') === window.kept[7][1]), true);
      assert.equal(await page.inputValue('#note-itm_ind_1'), 'No onion');
    }));

    test('an owner creates an option group in settings and a cashier picks from it after a refresh', async (t) => {
      const ownerCreatesGroup = async (owner) => {
        await signIn(owner, 'owner');
        await waitForFrame(owner);
        await owner.click('#nav-settings');
        await owner.waitForSelector('.option-group-row');
        await owner.click('#og-new');
        await owner.fill('#og-name', '  Dips ');
        await owner.fill('#og-max', '2');
        await owner.fill('#og-choice-name-0', 'Mint chutney');
        await owner.fill('#og-choice-price-0', '20.555');
        await owner.click('#og-add-choice');
        await owner.fill('#og-choice-name-1', 'Garlic dip');
        await owner.fill('#og-dish-search', 'paneer tik');
        await owner.check('#og-dish-itm_ind_1');
        await owner.click('#og-save');
        assert.equal(await owner.textContent('#og-error'), 'Enter an amount with up to two decimal places');
        await owner.fill('#og-choice-price-0', '20');
        await saveArtifacts(`${engine}-option-group-form`, owner);
        await owner.click('#og-save');
        assert.equal(await toastText(owner, /saved$/), 'Dips saved');
        await owner.waitForFunction(() => [...document.querySelectorAll('.option-group-row strong')]
          .some((name) => name.textContent === 'Dips'));
        await saveArtifacts(`${engine}-option-groups-panel`, owner);
      };
      const cashierPicks = async (cashier) => {
        await cashier.click('#refresh-workspace');
        await cashier.waitForSelector('.frame[aria-busy="false"]');
        await cashier.click('#add-itm_ind_1');
        await cashier.waitForSelector('.option-picker');
        assert.equal(await cashier.textContent('.option-group legend'), 'DipsUp to 2');
        assert.equal(await cashier.textContent('#option-0-0 .option-price'), '+₹20.00');
        assert.equal(await cashier.textContent('#option-0-1 .option-price'), 'Included');
        await cashier.click('#option-0-0');
        assert.equal(await cashier.textContent('#option-add'), 'Add · ₹340.00');
        await cashier.click('#option-add');
        await cashier.waitForFunction(() => document.querySelector('.cart-line .line-sub')?.textContent
          .startsWith('Mint chutney (+₹20.00)'));
      };
      if (engine === 'window') {
        // One window: the owner's session ends before the cashier signs in.
        await withPage(t, stack, '/pos', ownerCreatesGroup);
        await withPage(t, stack, '/pos', async (cashier) => {
          await startCounter(cashier, 'cashier', 'tbl_ind_9');
          await cashierPicks(cashier);
        });
        return;
      }
      await withPage(t, stack, '/pos', async (cashier) => {
        await startCounter(cashier, 'cashier', 'tbl_ind_9');
        assert.equal(await cashier.isVisible('#nav-settings'), false, 'no settings for a cashier');
        await withPage(t, stack, '/pos', ownerCreatesGroup);
        await cashierPicks(cashier);
      });
    });
  });
}
