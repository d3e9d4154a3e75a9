// A table's guest link that leaked: a manager issues a new one from the
// table QR dialog (the printed code stops at once), a cashier cancels the
// orders placed through it together; and password guessing at sign-in is
// told when it may try again.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays, restartEdge,
} from './support/fixture.mjs';

const OUTLET = 'out_indiranagar';
const TABLE = 'tbl_ind_6';
const PUBLIC_ORIGIN = 'https://outlet.example';
const SCREEN = { viewport: { width: 1366, height: 768 } };
const QR = `.table-card[data-table-id="${TABLE}"] [data-action="table-qr"]`;

function waitForText(page, selector, text) {
  return page.waitForFunction(([s, t]) => (document.querySelector(s)?.textContent ?? '').includes(t), [selector, text]);
}

async function openQr(page, role) {
  await signIn(page, role);
  await waitForFrame(page);
  await page.click('#nav-tables');
  await page.waitForSelector('.frame[data-view="tables"][aria-busy="false"]');
  await page.click(QR);
  // The host's first exchange with the restarted edge may find an old connection.
  await page.waitForSelector('#table-qr-image, #qr-retry');
  if (await page.isVisible('#qr-retry')) await page.click('#qr-retry');
  await page.waitForSelector('#table-qr-image');
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let manager;
    const guestStatus = async (token) => (await fetch(`${stack.edge.url}/api/v1/public/tables/${encodeURIComponent(token)}`)).status;
    const tableToken = async () => (await stack.edge.call('/tables', { token: manager, outlet: OUTLET }))
      .tables.find((table) => table.id === TABLE).guest_token;

    before(async () => {
      stack = await startStack({ engine });
      await restartEdge(stack, ['--public-origin', PUBLIC_ORIGIN]);
      manager = (await stack.edge.login('manager')).token;
    });
    after(() => stopStack(stack));

    test('a manager issues a table a new guest link: the old one stops, the new one is shown and works', (t) => withPage(t, stack, '/pos', async (page) => {
      const old = await tableToken();
      assert.equal(await guestStatus(old), 200);
      await openQr(page, 'manager');
      assert.equal(await page.textContent('#table-qr-link'), `${PUBLIC_ORIGIN}/order/${old}`);

      await page.click('#qr-new-link');
      await waitForText(page, '.qr-confirm-text', 'The printed QR code and the current link stop working at once');
      await saveArtifacts(`${engine} new guest link confirm`, page);
      // Going back issues nothing.
      await page.click('#qr-tools-back');
      await page.waitForSelector('#qr-new-link');
      assert.equal(await tableToken(), old);

      await page.click('#qr-new-link');
      await page.click('#qr-new-link-confirm');
      await toastSays(page, 'New guest link issued for Table 6. The old QR code no longer works.');
      await page.waitForFunction((before) => {
        const link = document.getElementById('table-qr-link');
        return link && !link.textContent.endsWith(before);
      }, old);
      const fresh = await tableToken();
      assert.notEqual(fresh, old);
      assert.equal(await page.textContent('#table-qr-link'), `${PUBLIC_ORIGIN}/order/${fresh}`);
      assert.match(await page.getAttribute('#table-qr-image', 'src'), /^data:image\/png;base64,iVBORw0KGgo/);
      assert.equal(await guestStatus(old), 404);
      assert.equal(await guestStatus(fresh), 200);
      // The floor's own guest menu link follows too.
      await page.click('.modal-close');
      assert.equal(await page.getAttribute(`.table-card[data-table-id="${TABLE}"] [data-action="guest-menu"]`, 'href'),
        `/order/${encodeURIComponent(fresh)}`);
    }, SCREEN));

    test('a cashier cancels the open orders of a table link together and cannot replace the link', (t) => withPage(t, stack, '/pos', async (page) => {
      const link = await tableToken();
      for (const [item, key] of [['itm_ind_2', 'guest-order-one'], ['itm_ind_18', 'guest-order-two']]) {
        await stack.edge.call(`/public/tables/${encodeURIComponent(link)}/orders`, {
          method: 'POST', key: `${engine}-${key}`, body: { items: [{ menu_item_id: item, quantity: 1, notes: '' }] },
        });
      }
      await openQr(page, 'cashier');
      assert.equal(await page.isVisible('#qr-new-link'), false);
      await page.click('#qr-cancel-guest');
      await waitForText(page, '.qr-confirm-text', 'Cancel 2 open guest orders placed through the guest link of Table 6?');
      assert.equal(await page.textContent('#guest-cancel-confirm'), 'Cancel 2 orders');
      // A reason is needed for the record.
      await page.click('#guest-cancel-confirm');
      await waitForText(page, '#qr-tools-error', 'Give a reason of at least 3 characters.');
      await page.fill('#guest-cancel-reason', 'Link shared outside the restaurant');
      await saveArtifacts(`${engine} cancel guest orders confirm`, page);
      await page.click('#guest-cancel-confirm');
      await toastSays(page, 'Cancelled 2 guest orders at Table 6.');
      await page.waitForSelector('#qr-cancel-guest');

      const { orders } = await stack.edge.call('/orders', { token: manager, outlet: OUTLET });
      const guest = orders.filter((order) => order.table_id === TABLE && order.source === 'qr');
      assert.equal(guest.length, 2);
      for (const order of guest) assert.equal(order.status, 'cancelled');

      // Nothing left to cancel says so instead of asking.
      await page.click('#qr-cancel-guest');
      await waitForText(page, '.qr-tools', 'No open guest orders at Table 6.');
    }, SCREEN));

    test('after too many wrong passwords sign-in says when to try again', (t) => withPage(t, stack, '/pos', async (page) => {
      // Ten failures of one account are allowed; the next is held back.
      for (let attempt = 1; attempt <= 11; attempt += 1) {
        await signIn(page, 'captain', { password: `wrong-${attempt}` });
        await page.waitForFunction(() => document.getElementById('login-error')?.textContent !== ''
          && document.getElementById('login-submit')?.disabled === false);
        const line = await page.textContent('#login-error');
        if (attempt <= 10) assert.doesNotMatch(line, /Too many attempts/, `attempt ${attempt}`);
        else assert.match(line, /^Too many attempts\. Try again at ([01]\d|2[0-3]):[0-5]\d\.$/);
      }
      await saveArtifacts(`${engine} sign-in limit`, page);
      // The button stays usable; the edge says whether the wait is over.
      assert.equal(await page.isEnabled('#login-submit'), true);
      await signIn(page, 'captain');
      await page.waitForFunction(() => document.getElementById('login-submit')?.disabled === false
        && /Too many attempts/.test(document.getElementById('login-error')?.textContent ?? ''));
    }, SCREEN));
  });
}
