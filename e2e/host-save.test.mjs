import { test, after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { startBrowser, startHost, tempFolder } from './support/host.mjs';

// The first bytes of a PNG file and a little more.
const PNG = [137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82];

const cleanups = [];
after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
});

let home;
let host;
let browser;

before(async () => {
  home = tempFolder('save');
  cleanups.push(() => rmSync(home, { recursive: true, force: true }));
  mkdirSync(join(home, 'Downloads'));
  // A temporary edge ends setup; nothing here talks to it.
  host = await startHost({ home, args: ['--dev-loopback', '--edge', 'http://127.0.0.1:9'] });
  cleanups.push(host.stop);
  browser = await startBrowser();
  cleanups.push(browser.stop);
});

test('a PNG saved from the page lands in Downloads under a free name', async () => {
  const { page } = browser;
  await page.goto(host.openUrl);
  const save = (bytes) => page.evaluate(async (data) => {
    const { saveFile } = await import('/web/save-file.js');
    return saveFile(new Blob([new Uint8Array(data)], { type: 'image/png' }), 'Table 7 QR.png');
  }, bytes);

  assert.deepEqual(await save(PNG), { saved: true, name: 'Table 7 QR.png', where: 'Downloads' });
  assert.deepEqual(await save(PNG.slice(0, 8)), { saved: true, name: 'Table 7 QR (2).png', where: 'Downloads' });
  const downloads = join(home, 'Downloads');
  assert.deepEqual(readdirSync(downloads).sort(), ['Table 7 QR (2).png', 'Table 7 QR.png']);
  assert.deepEqual([...readFileSync(join(downloads, 'Table 7 QR.png'))], PNG);

  const refused = await page.evaluate(async () => {
    const { saveFile } = await import('/web/save-file.js');
    return saveFile(new Blob(['a,b']), 'menu.csv').catch((error) => error.message);
  });
  assert.equal(refused, 'Content type does not match the file name');
});
