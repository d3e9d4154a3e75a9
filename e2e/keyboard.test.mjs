// A shift at the counter with the keyboard alone: sign in, take an order,
// send it, and settle it in cash typing over the amount the dialog offers.
// Real key presses need Chromium; the window's automation cannot make them.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, stopStack, withPage, ACCOUNTS, DEMO_PASSWORD, WORKSPACE, toastSays } from './support/fixture.mjs';
import { OUTLET, advance } from './support/orders.mjs';
import { assertAccessible } from './support/axe.mjs';

const PANEER = 'itm_ind_1'; // 320.00

const focused = (page) => page.evaluate(() => {
  const el = document.activeElement;
  return el === document.body ? 'body' : `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}`;
});

// Presses Tab (Shift+Tab backwards) until the focus is on `selector`.
async function tabTo(page, selector, { back = false, most = 80 } = {}) {
  for (let i = 0; i < most; i += 1) {
    if (await page.evaluate((s) => document.activeElement?.matches(s) ?? false, selector)) return;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  throw new Error(`Tab never reached ${selector}; the focus is on ${await focused(page)}`);
}

describe('chromium', () => {
  let stack;
  before(async () => { stack = await startStack({ engine: 'chromium' }); });
  after(() => stopStack(stack));

  test('sign in, order, send and settle in cash without the mouse', (t) => withPage(t, stack, '/pos', async (page) => {
    // The first Tab reaches the skip link, which leads to the page's main part.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'skip-link');
    await page.keyboard.press('Enter');
    assert.equal(await focused(page), 'main#main-content');
    await tabTo(page, '#login-tenant');
    await page.keyboard.type(WORKSPACE);
    await page.keyboard.press('Tab');
    await page.keyboard.type(ACCOUNTS.cashier);
    await page.keyboard.press('Tab');
    await page.keyboard.type(DEMO_PASSWORD);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.frame[aria-busy="false"] #table-select');
    assert.equal(await focused(page), 'h1', 'the counter’s heading has the focus after sign-in');

    await tabTo(page, '#table-select');
    for (let i = 0; i < 20 && await page.inputValue('#table-select') !== 'tbl_ind_7'; i += 1) {
      await page.keyboard.press('ArrowDown');
    }
    assert.equal(await page.inputValue('#table-select'), 'tbl_ind_7');
    await tabTo(page, `#add-${PANEER}`);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('.cart-count')?.textContent === '2 items');
    await tabTo(page, '#submit-order');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.cart-empty');
    assert.equal(await focused(page), 'input#menu-search', 'the focus waits at the search for the next order');

    const cashier = (await stack.edge.login('cashier')).token;
    const { orders } = await stack.edge.call('/orders', { token: cashier, outlet: OUTLET });
    const order = orders.find((o) => o.table_id === 'tbl_ind_7');
    await advance(stack, cashier, order, 'served');

    await tabTo(page, '#nav-orders', { back: true });
    await page.keyboard.press('Enter');
    await page.waitForSelector('.frame[data-view="orders"]');
    assert.equal(await focused(page), 'h1', 'the orders screen’s heading has the focus');
    await tabTo(page, '#refresh-workspace');
    await page.keyboard.press('Enter');
    const card = `[data-order-id="${order.id}"]`;
    await page.waitForSelector(`${card} [data-action="settle"]`);

    // A dialog gives the focus back to the control that opened it.
    await tabTo(page, `${card} [data-action="details"]`);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.modal');
    await page.keyboard.press('Escape');
    await page.waitForSelector('.modal', { state: 'detached' });
    assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), `${card} [data-action="details"]`), true);

    await tabTo(page, `${card} [data-action="settle"]`);
    await page.keyboard.press('Enter');
    await page.waitForSelector('#payment-confirm');
    await assertAccessible(page, 'the settlement dialog');
    assert.equal(await page.inputValue('#cash-tendered'), '640.00');
    await tabTo(page, '#cash-tendered');
    await page.keyboard.type('1000');
    assert.equal(await page.inputValue('#cash-tendered'), '1000');
    assert.equal(await page.textContent('#cash-change'), '₹360.00');
    await tabTo(page, '#payment-confirm');
    await page.keyboard.press('Enter');
    await toastSays(page, `${order.number} settled · Return ₹360.00 change`);
  }, { viewport: { width: 1366, height: 768 } }));
});
