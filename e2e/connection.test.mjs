// The frame's connection status and billing-paused banner follow the edge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startStack, stopStack, withPage, signIn, waitForFrame, startEdge } from './support/fixture.mjs';

let stack;
before(async () => { stack = await startStack(); });
after(async () => { await stopStack(stack); });

const PAUSED = /^Billing paused on this device: the outlet server cannot be reached over the LAN\./;

test('an unreachable edge shows the banner and status; they clear on the next answer', (t) => withPage(t, stack, '/pos', async (page) => {
  await signIn(page, 'cashier');
  await waitForFrame(page);
  assert.equal(await page.textContent('#connection-status'), 'Outlet API connected');
  assert.equal(await page.locator('.banner-danger').count(), 0);

  const { port, dataDir } = stack.edge;
  await stack.edge.stop();
  await page.click('#refresh-workspace');
  const paused = await page.waitForSelector('.banner-danger');
  assert.match(await paused.textContent(), PAUSED);
  assert.equal(await page.textContent('#connection-status'), 'Outlet API unreachable');
  assert.match(await page.getAttribute('#connection-status', 'title'), /^API last reached /);

  // Same port and data: the host's configured edge comes back as it was.
  stack.edge = await startEdge({ port, dataDir });
  await page.click('#refresh-workspace');
  await waitForFrame(page);
  assert.match(await page.getAttribute('#connection-status', 'class'), /status-online/);
  assert.equal(await page.locator('.banner-danger').count(), 0);
  assert.equal(await page.textContent('#connection-status'), 'Outlet API connected');
}));
