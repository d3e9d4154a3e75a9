// Counter service at the desktop: a cashier's token order at a counter
// point reaches the pickup board, and the owner's service points panel.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, restartEdge,
} from './support/fixture.mjs';

const OUTLET = 'out_indiranagar';

async function toastText(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source).test(document.getElementById('toast')?.textContent ?? ''),
    pattern.source);
  return page.textContent('#toast');
}

async function pointsOf(stack) {
  const { token } = await stack.edge.login('owner');
  return stack.edge.call('/service-points', { token, outlet: OUTLET });
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    test('a cashier takes a takeaway token order at the counter and the board shows it', (t) => withPage(t, stack, '/pos', async (page) => {
      const { points, boards } = await pointsOf(stack);
      const counter = points.find((p) => p.kind === 'counter');
      await signIn(page, 'cashier');
      await waitForFrame(page);
      await page.waitForFunction((id) => Boolean(document.querySelector(`#table-select option[value="${id}"]`)), counter.id);
      assert.equal(await page.textContent(`#table-select option[value="${counter.id}"]`), `${counter.label} · token order`);
      await page.selectOption('#table-select', counter.id);
      await page.waitForSelector('#service-takeaway[aria-checked="true"]');
      await page.click('#add-itm_ind_20');
      await saveArtifacts(`${engine}-counter-token-order`, page);
      await page.click('#submit-order');
      const text = await toastText(page, /sent to the kitchen/);
      const number = Number(text.match(/Token (\d+) · Takeaway · sent to the kitchen/)?.[1]);
      assert.ok(number >= 1, text);

      const board = await fetch(`${stack.edge.url}/api/v1/public/boards/${boards[0].token}`).then((r) => r.json());
      assert.deepEqual(board.preparing.map((token) => [token.number, token.type]), [[number, 'takeaway']]);
    }));

    test('a token order is paid as it is placed, shown by its token in the kitchen, then collected', (t) => withPage(t, stack, '/pos', async (page) => {
      const counter = (await pointsOf(stack)).points.find((p) => p.kind === 'counter');
      await signIn(page, 'cashier');
      await waitForFrame(page);
      await page.waitForFunction((id) => Boolean(document.querySelector(`#table-select option[value="${id}"]`)), counter.id);
      await page.selectOption('#table-select', counter.id);
      await page.waitForSelector('#service-takeaway[aria-checked="true"]');
      await page.click('#add-itm_ind_20');
      await page.click('#submit-order');
      const text = await toastText(page, /sent to the kitchen/);
      const token = Number(text.match(/Token (\d+) · Takeaway/)?.[1]);

      // Pay first: the toast's own button opens the bill; the exact amount and Enter settle it.
      await page.click('#toast [data-action="toast-action"]');
      await page.waitForSelector('#payment-confirm');
      await page.click('.pay-quick button:first-child');
      await page.press('#cash-tendered', 'Enter');
      await toastText(page, /settled/);
      await page.click('.modal-close');  // the settled order's details
      const cashier = await stack.edge.login('cashier');
      const auth = { token: cashier.token, outlet: OUTLET };
      const placed = (await stack.edge.call('/orders', auth)).orders.find((o) => o.service?.token_number === token);
      assert.equal(placed.payment_status, 'paid');
      assert.equal(placed.status, 'new', 'paid before the kitchen starts');

      // The kitchen reads the order by its number with the token, as the printed ticket does.
      await page.click('#nav-kitchen');
      const cardSelector = `[data-ticket] .ticket-token`;
      await page.waitForSelector(cardSelector);
      const card = await page.evaluate((number) => [...document.querySelectorAll('[data-ticket]')]
        .find((c) => c.querySelector('.ticket-number')?.textContent === number)?.innerText ?? '', placed.number);
      assert.match(card, new RegExp(`Token ${token} · Takeaway`));
      t.diagnostic(`the token order's kitchen card: ${card.replace(/\s*\n\s*/g, ' | ')}`);
      await saveArtifacts(`${engine}-token-order-kitchen-card`, page);

      // Bumped in the kitchen, the order is ready and the counter hands it over.
      const cook = await stack.edge.login('kitchen');
      const { tickets } = await stack.edge.call('/kds/tickets?view=expediter', { token: cook.token, outlet: OUTLET });
      for (const ticket of tickets.filter((x) => x.order_id === placed.id)) {
        await stack.edge.call(`/kds/tickets/${ticket.id}/actions`, {
          method: 'POST', token: cook.token, outlet: OUTLET, key: `bump-${ticket.id}`, body: { action: 'bump', version: ticket.version },
        });
      }
      await page.click('#nav-orders');
      await page.click('#refresh-workspace');
      const collect = `.order-card[data-order-id="${placed.id}"] [data-action="collected"]`;
      await page.waitForSelector(collect);
      assert.match(await page.textContent(`.order-card[data-order-id="${placed.id}"] .order-ident`), new RegExp(`^${placed.number}$`));
      await page.click(collect);
      await toastText(page, new RegExp(`Token ${token} collected`));
      const done = (await stack.edge.call('/orders', auth)).orders.find((o) => o.id === placed.id);
      assert.equal(done.status, 'ready');
      assert.ok(done.service.collected_at);
    }));

    test('a kiosk’s counter QR is the edge’s scan link, drawn by the edge', (t) => withPage(t, stack, '/pos', async (page) => {
      await restartEdge(stack, ['--public-origin', 'https://outlet.example:8443']);
      t.after(() => restartEdge(stack));
      const kiosk = (await pointsOf(stack)).points.find((p) => p.kind === 'kiosk');
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-settings');
      await page.click(`[data-point="${kiosk.id}"] [data-action="counter-qr"]`);
      // The host's first exchange with the restarted edge may find an old connection.
      await page.waitForSelector('#table-qr-image, #qr-retry');
      if (await page.isVisible('#qr-retry')) await page.click('#qr-retry');
      await page.waitForSelector('#table-qr-image');
      assert.equal(await page.textContent('#table-qr-link'), kiosk.scan_url);
      assert.match(kiosk.scan_url, /^https:\/\/outlet\.example:8443\/scan\//);
      assert.equal(await page.getAttribute('#table-qr-image', 'alt'), `Counter QR for ${kiosk.label}`);
      await saveArtifacts(`${engine}-counter-qr`, page);
    }));

    test('the owner sees counters, kiosks and boards and turns a kiosk off', (t) => withPage(t, stack, '/pos', async (page) => {
      await signIn(page, 'owner');
      await waitForFrame(page);
      await page.click('#nav-settings');
      await page.waitForSelector('#settings-service-points .point-row');
      const rows = await page.evaluate(() => [...document.querySelectorAll('#settings-service-points .point-row')]
        .map((row) => row.querySelector('.point-kind').textContent));
      assert.deepEqual(rows, ['Counter / takeaway · Active', 'Self-order kiosk · Active', 'Pickup board · Active']);
      // This edge has no public origin: no address a device could not reach is offered.
      assert.match(await page.textContent('#settings-service-points'), /Device links need an administrator-configured public HTTPS origin/);
      await saveArtifacts(`${engine}-service-points-panel`, page);
      const kiosk = (await pointsOf(stack)).points.find((p) => p.kind === 'kiosk');
      await page.click(`[data-point="${kiosk.id}"] >> text=Turn off`);
      await toastText(page, /^Saved$/);
      await page.waitForSelector(`[data-point="${kiosk.id}"] >> text=Turn on`);
      assert.equal((await pointsOf(stack)).points.find((p) => p.id === kiosk.id).active, false);
      const gone = await fetch(`${stack.edge.url}/api/v1/public/self-order/${kiosk.token}`);
      assert.equal(gone.status, 404);
    }));
  });
}
