// The workspace settings view: identity, tables, the menu with photos, the
// CSV tools and bulk photos, against the real host and a demo edge.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, readFile, readdir } from 'node:fs/promises';
import path from 'node:path';

import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts, toastSays,
} from './support/fixture.mjs';
import { buildZip } from '../tests/client/support/zip.mjs';
import { placeOrder } from './support/orders.mjs';

const OUTLET = 'out_indiranagar';

async function openSettings(page, role = 'owner') {
  await signIn(page, role);
  await waitForFrame(page);
  await page.click('#nav-settings');
  await page.waitForSelector('#settings-menu .admin-row');
}

// Puts files into a file input the way a picker does, in any engine.
async function pickFiles(page, selector, files) {
  await page.evaluate(({ selector: target, files: picked }) => {
    const input = document.querySelector(target);
    const transfer = new DataTransfer();
    for (const file of picked) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name, { type: file.type }));
    input.files = transfer.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
  }, { selector, files });
}

const textFile = (name, text, type = 'text/csv') => ({ name, type, bytes: [...Buffer.from(text, 'utf8')] });

// A PNG drawn in the page, as bytes: a coloured field with a transparent corner.
function drawPng(page, width, height, color) {
  return page.evaluate(async ({ width: w, height: hgt, color: fill }) => {
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = hgt;
    const context = canvas.getContext('2d');
    context.fillStyle = fill;
    context.fillRect(w / 4, 0, w * 0.75, hgt);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    return [...new Uint8Array(await blob.arrayBuffer())];
  }, { width, height, color });
}

async function menuItem(stack, token, name) {
  const { items } = await stack.edge.call('/menu', { token, outlet: OUTLET });
  return items.find((item) => item.name === name);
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

    test('the owner renames the brand, changes its colour and the frame follows', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      assert.equal(await page.textContent('.view-settings h1'), 'Your workspace, your way.');
      await page.fill('#brand-name', 'Dosa Republic');
      await page.evaluate(() => {
        const input = document.getElementById('brand-color');
        input.value = '#1a5fb4';
        input.dispatchEvent(new Event('input', { bubbles: true }));
      });
      // The preview follows before anything is saved.
      assert.equal(await page.evaluate(() => document.querySelector('.brand-preview').style.getPropertyValue('--preview')), '#1a5fb4');
      await page.click('#brand-save');
      await toastSays(page, 'Restaurant identity updated');
      const frame = await page.evaluate(() => ({
        brand: getComputedStyle(document.documentElement).getPropertyValue('--brand').trim(),
        title: document.title,
        sidebar: document.querySelector('.sidebar-brand strong')?.textContent,
      }));
      assert.deepEqual(frame, { brand: '#1a5fb4', title: 'Dosa Republic · Workspace', sidebar: 'Dosa Republic' });
      await saveArtifacts(`${engine}-settings-identity`, page);
    }));

    test('a manager sees the brand form disabled', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page, 'manager');
      assert.equal(await page.isEnabled('#brand-name'), false);
      assert.equal(await page.isEnabled('#brand-save'), false);
      assert.equal(await page.textContent('.panel-footnote'), 'Only the workspace owner can change the brand.');
      assert.equal(await page.textContent('.page-heading .subtitle'), 'Manage the brand, menu, and tables for this restaurant.');
    }));

    test('an added table is on the floor with its own guest link', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      await page.click('#add-table');
      assert.equal(await page.inputValue('#table-number'), '13');
      await page.fill('#table-label', 'Table 13 / Garden');
      await page.fill('#table-seats', '6');
      await page.click('#table-save');
      await toastSays(page, 'Table added');
      await page.waitForFunction(() => [...document.querySelectorAll('#settings-tables .admin-row')]
        .some((row) => row.textContent.includes('Table 13 / Garden') && row.textContent.includes('6 seats')));
      const { tables } = await stack.edge.call('/tables', { token: owner, outlet: OUTLET });
      const added = tables.find((table) => table.label === 'Table 13 / Garden');
      assert.equal(added.number, 13);
      assert.ok(added.guest_token.length >= 32);

      // The same number again is refused in the dialog, which stays open.
      await page.click('#add-table');
      await page.fill('#table-number', '13');
      await page.fill('#table-label', 'Duplicate');
      await page.click('#table-save');
      await page.waitForFunction(() => document.querySelector('.modal .form-error')?.textContent === 'Table 13 already exists at this outlet.');
      assert.equal(await page.isEnabled('#table-save'), true);
    }));

    test('a table is edited, taken out of service and brought back; one with an open order stays', (t) => withPage(t, stack, '/pos', async (page) => {
      const tableRow = (id) => `#settings-tables .admin-row[data-table-id="${id}"]`;
      await placeOrder(stack, owner, 'tbl_ind_7', [[['itm_ind_1'], 1]]);
      await openSettings(page);
      await page.click('button[aria-label="Edit Table 9 / Terrace 1"]');
      assert.equal(await page.inputValue('#table-label'), 'Table 9 / Terrace 1');
      await page.fill('#table-label', 'Table 9 / Rooftop');
      await page.fill('#table-seats', '8');
      await page.click('#table-save');
      await toastSays(page, 'Table saved');
      await page.waitForFunction((row) => document.querySelector(row)?.textContent.includes('Table 9 / Rooftop8 seats'), tableRow('tbl_ind_9'));

      await page.click('button[aria-label="Take Table 9 / Rooftop out of service"]');
      await page.click('#confirm-save');
      await toastSays(page, 'Table 9 / Rooftop is out of service');
      await page.waitForSelector('#tables-out-of-service [data-table-id="tbl_ind_9"]');
      const { tables, out_of_service: resting } = await stack.edge.call('/tables', { token: owner, outlet: OUTLET });
      assert.equal(tables.some((table) => table.id === 'tbl_ind_9'), false);
      assert.deepEqual(resting.map((table) => [table.id, table.label, table.seats]), [['tbl_ind_9', 'Table 9 / Rooftop', 8]]);

      // The refusal is shown in the dialog, which stays open.
      const busy = (await stack.edge.call('/tables', { token: owner, outlet: OUTLET })).tables.find((table) => table.id === 'tbl_ind_7');
      await page.click(`button[aria-label="Take ${busy.label} out of service"]`);
      await page.click('#confirm-save');
      await page.waitForFunction(() => /has an open order/.test(document.querySelector('.modal .form-error')?.textContent ?? ''));
      assert.equal(await page.isEnabled('#confirm-save'), true);
      await page.click('.modal .button.ghost');

      await page.click('button[aria-label="Bring back Table 9 / Rooftop"]');
      await page.click('#confirm-save');
      await toastSays(page, 'Table 9 / Rooftop is back on the floor');
      await page.waitForSelector(`${tableRow('tbl_ind_9')} button[aria-label="Edit Table 9 / Rooftop"]`);
      await page.waitForSelector('#tables-out-of-service', { state: 'detached' });
    }));

    test('the catalogue is searched and filtered by category', (t) => withPage(t, stack, '/pos', async (page) => {
      const names = () => page.evaluate(() => [...document.querySelectorAll('#settings-menu .admin-row .admin-row-name')].map((el) => el.textContent));
      const { items } = await stack.edge.call('/menu', { token: owner, outlet: OUTLET });
      await openSettings(page);
      await page.fill('#catalog-search', 'DOSA');
      await page.waitForFunction(() => document.getElementById('catalog-count')?.textContent.includes(' of '));
      assert.deepEqual(await names(), items.filter((item) => /dosa/i.test(`${item.name} ${item.description} ${item.category}`)).map((item) => item.name));
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'catalog-search');

      await page.fill('#catalog-search', '');
      await page.selectOption('#catalog-category', 'Breads');
      await page.waitForFunction(() => document.querySelectorAll('#settings-menu .admin-row').length > 0
        && [...document.querySelectorAll('#settings-menu .admin-row .admin-row-meta')].every((el) => el.textContent === 'Breads'));
      assert.deepEqual(await names(), items.filter((item) => item.category === 'Breads').map((item) => item.name));
      await page.fill('#catalog-search', 'no such dish');
      await page.waitForFunction(() => document.querySelector('#settings-menu .empty h3')?.textContent === 'No dish matches');
    }));

    test('a retired dish leaves the menu and comes back when restored', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      await page.click('button[aria-label="Retire Hara Bhara Kabab"]');
      await page.click('#confirm-save');
      await toastSays(page, 'Hara Bhara Kabab retired');
      await page.waitForSelector('#menu-retired button[aria-label="Restore Hara Bhara Kabab"]');
      const menu = await stack.edge.call('/menu', { token: owner, outlet: OUTLET });
      assert.equal(menu.items.some((item) => item.name === 'Hara Bhara Kabab'), false);
      assert.deepEqual(menu.retired.map((item) => item.name), ['Hara Bhara Kabab']);
      assert.equal(await page.evaluate(() => document.querySelector('#settings-menu .menu-admin-list').textContent.includes('Hara Bhara Kabab')), false);

      await page.click('button[aria-label="Restore Hara Bhara Kabab"]');
      await page.click('#confirm-save');
      await toastSays(page, 'Hara Bhara Kabab is back on the menu');
      await page.waitForSelector('#settings-menu button[aria-label="Retire Hara Bhara Kabab"]');
      await page.waitForSelector('#menu-retired', { state: 'detached' });
    }));

    test('a new dish gets a photo that is shrunk, uploaded and shown', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      await page.click('#add-menu-item');
      assert.equal(await page.inputValue('#menu-dietary'), 'veg');
      assert.equal(await page.textContent('.modal .panel-note'), 'After saving, open the dish again to add a photo.');
      await page.fill('#menu-name', 'Ghee Roast Dosa');
      await page.fill('#menu-category', 'South Indian');
      await page.fill('#menu-price', '0');
      await page.click('#menu-save');
      assert.equal(await page.textContent('.modal .form-error'), 'Enter a price above zero.');
      await page.fill('#menu-price', '189.50');
      await page.click('#menu-save');
      await toastSays(page, 'Menu updated');
      const row = '#settings-menu .admin-row:has(button[aria-label="Edit Ghee Roast Dosa"])';
      await page.waitForSelector(row);
      assert.equal((await menuItem(stack, owner, 'Ghee Roast Dosa')).price_minor, 18950);

      await page.click(`${row} button`);
      assert.equal(await page.inputValue('#menu-price'), '189.50');
      assert.equal(await page.textContent('.photo-empty'), 'No photo yet');
      await pickFiles(page, '#photo-file', [{ name: 'ghee roast.png', type: 'image/png', bytes: await drawPng(page, 4000, 3000, '#c77d1a') }]);
      await page.waitForFunction(() => document.querySelector('.photo-status')?.textContent.startsWith('Saved'), null, { timeout: 20000 });
      assert.equal(await page.textContent('.photo-status'), 'Saved (1600×1200)');
      assert.equal(await page.textContent('.file-button'), 'Change photo');
      await saveArtifacts(`${engine}-settings-dish-photo`, page);

      const dish = await menuItem(stack, owner, 'Ghee Roast Dosa');
      assert.match(dish.image_url, /^\/api\/v1\/photos\/[0-9a-f]{32}\.jpg$/);
      await page.click('.modal-close');
      // The thumbnail loads through the host's proxy with nothing but the page's own cookie.
      await page.waitForFunction((selector) => {
        const img = document.querySelector(`${selector} img.dish-thumb`);
        return img?.complete && img.naturalWidth === 1600;
      }, row);
      const served = await page.evaluate(async (url) => {
        const answer = await fetch(url, { credentials: 'same-origin' });
        const bytes = new Uint8Array(await answer.arrayBuffer());
        return { type: answer.headers.get('content-type'), start: [bytes[0], bytes[1]] };
      }, dish.image_url);
      assert.deepEqual(served, { type: 'image/jpeg', start: [0xff, 0xd8] });
      await saveArtifacts(`${engine}-settings-menu`, page);

      // A small photo keeps its size; removing it leaves the dish without one.
      await page.click(`${row} button`);
      await pickFiles(page, '#photo-file', [{ name: 'small.png', type: 'image/png', bytes: await drawPng(page, 800, 600, '#2a7b4f') }]);
      await page.waitForFunction(() => document.querySelector('.photo-status')?.textContent === 'Saved (800×600)');
      await page.click('#photo-remove');
      await page.waitForFunction(() => document.querySelector('.photo-status')?.textContent === 'Photo removed');
      assert.equal((await menuItem(stack, owner, 'Ghee Roast Dosa')).image_url, undefined);
    }));

    test('the template and the export are saved to Downloads', (t) => withPage(t, stack, '/pos', async (page) => {
      const downloads = path.join(stack.host.home, 'Downloads');
      await mkdir(downloads, { recursive: true });
      await openSettings(page);
      await page.evaluate(() => document.getElementById('settings-menu').scrollIntoView());
      await saveArtifacts(`${engine}-settings-catalog`, page);
      await page.click('#csv-template');
      await toastSays(page, 'Saved menu-template.csv to Downloads');
      await page.click('#export-csv');
      await page.waitForFunction(() => /^Exported \d+ dishes$/.test(document.getElementById('toast')?.textContent ?? ''));
      const files = await readdir(downloads);
      assert.ok(files.includes('menu-template.csv'), files.join(', '));
      assert.ok(files.includes('demo-menu.csv'), files.join(', '));
      const template = (await readFile(path.join(downloads, 'menu-template.csv'), 'utf8')).trim().split('\n');
      assert.equal(template[0], 'category,name,price,dietary,description,available,tax_rate,hsn_sac');
      assert.equal(template.length, 8);
      const exported = await readFile(path.join(downloads, 'demo-menu.csv'), 'utf8');
      assert.match(exported, /^category,name,price,dietary,description,available,tax_rate,hsn_sac\r\n/);
      assert.match(exported, /South Indian,Masala Dosa,160,vegan,/);
    }));

    test('a CSV import is previewed first and applied only without errors', (t) => withPage(t, stack, '/pos', async (page) => {
      const header = 'category,name,price,dietary,description,available,tax_rate,hsn_sac';
      const bad = [header, 'Mains,Kadai Paneer,340,veg,,yes,,', 'Breads,Butter Naan,75,veg,,yes,,', 'Mains,Free Papad,0,veg,,yes,,'].join('\n');
      await openSettings(page);
      await page.click('#import-csv');
      assert.equal(await page.textContent('#import-submit'), 'Import');
      await pickFiles(page, '#import-file', [textFile('menu.csv', bad)]);
      await page.waitForSelector('.import-row');
      const rows = await page.evaluate(() => [...document.querySelectorAll('.import-row')].map((row) => [
        row.querySelector('.import-line').textContent, row.querySelector('.import-name').textContent,
        row.querySelector('.import-message').textContent]));
      assert.deepEqual(rows, [
        ['Line 4', 'Free Papad', 'Enter a price above zero.'],
        ['Line 2', 'Kadai Paneer', 'New dish'],
        ['Line 3', 'Butter Naan', 'Will be updated'],
      ]);
      assert.equal(await page.evaluate(() => document.querySelector('.import-results').innerText.includes('null')), false);
      assert.equal(await page.textContent('#import-submit'), 'Fix errors to import');
      assert.equal(await page.isEnabled('#import-submit'), false);
      await saveArtifacts(`${engine}-settings-import-preview`, page);
      assert.equal(await menuItem(stack, owner, 'Kadai Paneer'), undefined);
      assert.equal((await menuItem(stack, owner, 'Butter Naan')).price_minor, 7000);

      // Without updates the existing dish is kept; the box asks again.
      await page.click('#import-update');
      await page.waitForFunction(() => [...document.querySelectorAll('.import-row')]
        .some((row) => row.textContent.includes('Already on the menu; kept as it is.')));

      // A file over 1 MiB never leaves the page.
      await pickFiles(page, '#import-file', [textFile('huge.csv', `${header}\n${'x'.repeat(1024 * 1024)}`)]);
      await page.waitForFunction(() => document.querySelector('.import-form .form-error')?.textContent === 'Choose a CSV under 1 MB');

      await page.click('#import-update');
      await pickFiles(page, '#import-file', [textFile('fixed.csv', bad.replace('Free Papad,0', 'Free Papad,15'))]);
      await page.waitForFunction(() => document.getElementById('import-submit')?.textContent === 'Import 3 changes');
      await page.click('#import-submit');
      await toastSays(page, 'Menu imported · 2 new, 1 updated');
      assert.equal((await menuItem(stack, owner, 'Kadai Paneer')).price_minor, 34000);
      assert.equal((await menuItem(stack, owner, 'Butter Naan')).price_minor, 7500);
      await page.waitForSelector('#settings-menu button[aria-label="Edit Free Papad"]');
    }));

    test('the section index shows one section and the view opens on it again', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      const shown = () => page.evaluate(() => [...document.querySelectorAll('.settings-panel')]
        .filter((section) => !section.hidden).map((section) => section.id));
      assert.ok((await shown()).length > 5, 'every section to begin with');
      await page.click('.settings-index [data-section="settings-billing"]');
      assert.deepEqual(await shown(), ['settings-billing']);
      assert.equal(await page.getAttribute('.settings-index [data-section="settings-billing"]', 'aria-current'), 'true');
      assert.ok(await page.evaluate(() => document.getElementById('settings-billing').getBoundingClientRect().top < innerHeight / 2),
        'the section starts on the first screen');
      await page.click('#nav-counter');
      await page.waitForSelector('#table-select');
      await page.click('#nav-settings');
      await page.waitForSelector('#settings-billing');
      assert.deepEqual(await shown(), ['settings-billing']);
      await page.click('.settings-index [data-section=""]');
      assert.ok((await shown()).length > 5);
    }));

    test('a row with empty cells shows what it clears, and a menu changed after the preview is previewed again', (t) => withPage(t, stack, '/pos', async (page) => {
      const header = 'category,name,price,dietary,description,available,tax_rate,hsn_sac';
      const tikka = await menuItem(stack, owner, 'Paneer Tikka');
      await openSettings(page);
      await page.click('#import-csv');
      await pickFiles(page, '#import-file', [textFile('one.csv', `${header}\nStarters,Paneer Tikka,330,veg,,yes,,\n`)]);
      await page.waitForSelector('.import-group-update .import-row');
      const preview = await page.evaluate(() => ({
        groups: [...document.querySelectorAll('.import-group-title')].map((title) => title.textContent),
        warnings: document.querySelector('.import-row .import-warnings')?.textContent,
        changes: [...document.querySelectorAll('.import-row .import-changes li')].map((li) => li.textContent),
        chips: document.querySelector('.import-preview .chips').textContent,
      }));
      assert.deepEqual(preview.groups, ['Changes (1)']);
      assert.equal(preview.warnings, 'Warning: clears the description, clears the HSN/SAC');
      assert.equal(preview.changes[0], `Price: ₹${tikka.price_minor / 100} → ₹330`);
      assert.match(preview.changes[1], /^Description: Cottage cheese .*… → \(empty\)$/);
      assert.equal(preview.changes[2], 'HSN/SAC: 9963 → (empty)');
      assert.match(preview.chips, /2 Warnings/);
      await saveArtifacts(`${engine}-settings-import-clears`, page);
      assert.equal((await menuItem(stack, owner, 'Paneer Tikka')).description, tikka.description);

      // Someone else edits the dish before Import is pressed.
      await stack.edge.call(`/menu/${tikka.id}`, {
        token: owner, outlet: OUTLET, method: 'PATCH',
        body: { name: tikka.name, category: tikka.category, description: tikka.description, price_minor: 31000, dietary: tikka.dietary, available: true },
      });
      await page.click('#import-submit');
      await page.waitForFunction(() => document.querySelector('.import-form .form-error')?.textContent.startsWith('The menu changed after this preview'));
      await page.waitForFunction(() => [...document.querySelectorAll('.import-changes li')].some((li) => li.textContent === 'Price: ₹310 → ₹330'));
      assert.equal((await menuItem(stack, owner, 'Paneer Tikka')).description, tikka.description);
      await page.click('#import-submit');
      await toastSays(page, 'Menu imported · 0 new, 1 updated');
      const after = await menuItem(stack, owner, 'Paneer Tikka');
      assert.equal(after.price_minor, 33000);
      assert.equal(after.description, '');
    }));

    test('an outlet switch on the settings view loads its panels again', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      // A panel that counts its loads stands in for the panels of other areas.
      await page.evaluate(async () => {
        const { registerSettingsPanel } = await import('/app/ground/registry.js');
        const { h } = await import('/app/ground/dom.js');
        window.panelLoads = 0;
        registerSettingsPanel({
          id: 'probe', order: 99, load: () => { window.panelLoads += 1; }, render: () => h('p', {}, 'probe'),
        });
      });
      await page.selectOption('#outlet-picker', 'out_koramangala');
      await page.waitForFunction(() => window.panelLoads === 1);
      await page.waitForSelector('#settings-tables .admin-row');
      // The floor is the new outlet's: the table added at Indiranagar is not on it.
      assert.equal(await page.evaluate(() => document.getElementById('settings-tables').textContent.includes('Table 13 / Garden')), false);
    }));

    test('a ZIP of photos uploads the matched ones and skips the rest', (t) => withPage(t, stack, '/pos', async (page) => {
      await openSettings(page);
      const zip = buildZip([
        { name: 'photos/' },
        { name: 'photos/Masala Dosa.PNG', data: Buffer.from(await drawPng(page, 900, 600, '#d98e04')), method: 8 },
        { name: 'photos/idli-sambar copy.png', data: Buffer.from(await drawPng(page, 600, 600, '#f2f2f2')) },
        { name: 'photos/Chocolate Lava Cake.png', data: Buffer.from(await drawPng(page, 600, 400, '#4a2c1a')), method: 8 },
        { name: '__MACOSX/photos/._Masala Dosa.PNG', data: 'resource fork' },
      ]);
      await page.click('#bulk-photos');
      await pickFiles(page, '#bulk-file', [{ name: 'Dish Photos.zip', type: 'application/zip', bytes: [...zip] }]);
      await page.waitForSelector('.photo-row');
      assert.equal(await page.textContent('#bulk-upload'), 'Upload 2 photos');
      await page.click('#bulk-upload');
      await toastSays(page, '2 photos uploaded');
      const notes = await page.evaluate(() => [...document.querySelectorAll('.photo-row')].map((row) => [
        row.querySelector('.photo-file').textContent, row.querySelector('.photo-note').textContent]));
      assert.deepEqual(notes, [
        ['Masala Dosa.PNG', 'Uploaded'],
        ['idli-sambar copy.png', 'Uploaded'],
        ['Chocolate Lava Cake.png', 'No dish with this name'],
      ]);
      await saveArtifacts(`${engine}-settings-bulk-photos`, page);
      assert.match((await menuItem(stack, owner, 'Masala Dosa')).image_url, /^\/api\/v1\/photos\//);
      assert.match((await menuItem(stack, owner, 'Idli Sambar')).image_url, /^\/api\/v1\/photos\//);

      // Dishes that have a photo now wait for the Replace box.
      await pickFiles(page, '#bulk-file', [{ name: 'Dish Photos.zip', type: 'application/zip', bytes: [...zip] }]);
      await page.waitForFunction(() => document.querySelector('.photo-row .photo-note')?.textContent === 'Dish already has a photo (tick Replace)');
      assert.equal(await page.isEnabled('#bulk-upload'), false);
      await page.click('#bulk-replace');
      assert.equal(await page.textContent('#bulk-upload'), 'Upload 2 photos');

      // A text file dressed as a ZIP is refused before anything is uploaded.
      await pickFiles(page, '#bulk-file', [textFile('photos.zip', 'not a zip at all', 'application/zip')]);
      await page.waitForFunction(() => document.querySelector('.bulk-photos .form-error')?.textContent === 'This file is not a ZIP archive');
      assert.equal(await page.evaluate(() => document.querySelectorAll('.photo-row').length), 0);
    }));

    test('with GST billed, the dish dialog shows and saves its GST rate and HSN/SAC', async (t) => {
      const call = (apiPath, options = {}) => stack.edge.call(apiPath, { token: owner, outlet: OUTLET, ...options });
      const { settings } = await call('/invoicing/settings');
      const billed = await call('/invoicing/settings', {
        method: 'PATCH',
        body: { ...settings, tax_mode: 'gst', legal_name: 'Spice Route Foods Private Limited', gstin: '29ABCDE1234F1Z5' },
      });
      try {
        await withPage(t, stack, '/pos', async (page) => {
          await openSettings(page);
          await page.click('#add-menu-item');
          await page.waitForSelector('#menu-tax-rate');
          await page.fill('#menu-name', 'Kokum Sherbet');
          await page.fill('#menu-category', 'Beverages');
          await page.fill('#menu-price', '60');
          await page.selectOption('#menu-tax-rate', 'gst18');
          await page.fill('#menu-hsn', '996331');
          await page.click('#menu-save');
          await toastSays(page, 'Menu updated');
          const { id } = await menuItem(stack, owner, 'Kokum Sherbet');
          const { items } = await call('/invoicing/settings');
          const entry = items.find((candidate) => candidate.menu_item_id === id);
          assert.deepEqual([entry.tax_rate_id, entry.hsn_sac], ['gst18', '996331']);

          await page.click('#settings-menu .admin-row:has(button[aria-label="Edit Kokum Sherbet"]) button');
          await page.waitForSelector('#menu-tax-rate');
          assert.equal(await page.inputValue('#menu-tax-rate'), 'gst18');
          assert.equal(await page.inputValue('#menu-hsn'), '996331');
        });
      } finally {
        await call('/invoicing/settings', { method: 'PATCH', body: { ...billed.settings, tax_mode: settings.tax_mode } });
      }
    });
  });
}
