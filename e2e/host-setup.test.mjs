import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { closedPort, makeTestCa, startBrowser, startHealthyEdge, startHost, tempFolder } from './support/host.mjs';

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

let home;
let edge;
let host;
let browser;

before(async () => {
  home = tempFolder('setup');
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  const caDir = tempFolder('ca');
  cleanups.push(() => rmSync(caDir, { recursive: true, force: true }));
  const ca = makeTestCa(caDir);
  edge = await startHealthyEdge(ca);
  cleanups.push(edge.stop);

  // An invalid saved file: the host starts in setup and says why.
  mkdirSync(join(home, 'config', 'Tabrix'), { recursive: true });
  writeFileSync(join(home, 'config', 'Tabrix', 'connection.json'), '{"mode":"Edge"}');
  host = await startHost({ home, env: { SSL_CERT_FILE: ca.caFile, SSL_CERT_DIR: caDir } });
  cleanups.push(host.stop);
  browser = await startBrowser();
  cleanups.push(browser.stop);
});

test('the setup page explains, refuses an unreachable edge and connects to a healthy one', async () => {
  const { page } = browser;
  await page.goto(host.openUrl);
  await page.getByRole('heading', { name: 'Where should Tabrix connect?' }).waitFor();
  assert.equal(await page.locator('#reason').textContent(),
    'Saved connection settings are invalid. Review and save a corrected configuration.');
  assert.equal(await page.locator('#reason').isVisible(), true);
  assert.equal(await page.locator('#hosted').inputValue(), 'https://cloud.tabrix.example');

  await page.getByLabel('Provisioned outlet edge').check();
  assert.equal(await page.locator('#edge').isVisible(), true);
  assert.equal(await page.locator('#ha').isVisible(), false);

  await page.locator('#edge').fill(`https://127.0.0.1:${await closedPort()}`);
  await page.getByRole('button', { name: 'Validate and connect' }).click();
  const status = page.locator('#status');
  await status.filter({ hasText: 'No configured Tabrix edge' }).waitFor();
  assert.equal(await status.textContent(),
    'No configured Tabrix edge passed the trusted HTTPS health check. Settings were not saved.');
  assert.match(await status.getAttribute('class'), /error/);
  assert.equal(await page.getByRole('button', { name: 'Validate and connect' }).isEnabled(), true);

  await page.locator('#edge').fill(`  ${edge.origin}  `);
  await page.getByRole('button', { name: 'Validate and connect' }).click();
  await page.waitForURL(`${host.origin}/pos`);
  const saved = JSON.parse(readFileSync(join(home, 'config', 'Tabrix', 'connection.json'), 'utf8'));
  assert.deepEqual(saved, { version: 1, mode: 'edge', edge: edge.origin });
});
