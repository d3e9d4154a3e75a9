// Every main screen at the sizes of a counter PC: nothing wider than its
// box, the primary actions in view without scrolling the page and hit where
// they are drawn, photos inside their frames, and no critical or serious
// accessibility finding. The pictures stay in e2e/artifacts/ to look at.
import { describe, test, before, after } from 'node:test';
import {
  ENGINES, startStack, stopStack, withPage, signIn, waitForFrame, saveArtifacts,
} from './support/fixture.mjs';
import { OUTLET, placeOrder, advance } from './support/orders.mjs';
import {
  overflowFaults, outOfViewFaults, imageFaults, targetFaults, coverFaults, assertNoFaults,
} from './support/layout.mjs';
import { assertAccessible } from './support/axe.mjs';

const PANEER = ['itm_ind_1', 32000]; // given a photo below
const KABAB = 'itm_ind_2'; // beside it in the menu's first row
const BIRYANI = ['itm_ind_23', 44000];
const LASSI = ['itm_ind_39', 11000];
const NAAN = ['itm_ind_20', 4500];
// Containers that scroll sideways on purpose.
const SIDEWAYS = ['.category-chips', '.table-scroll', '.settings-index'];

const SIZES = [
  { width: 1024, height: 768 },
  { width: 1280, height: 800, engines: ['chromium'] },
  { width: 1366, height: 768 },
  { width: 1920, height: 1080, engines: ['chromium'] },
];

// GST billing with a default rate, a landscape photo on one dish, several
// kitchen tickets and one served GST order waiting to be settled.
async function arrange(stack, page) {
  const owner = (await stack.edge.login('owner')).token;
  const { settings } = await stack.edge.call('/invoicing/settings', { token: owner, outlet: OUTLET });
  await stack.edge.call('/invoicing/settings', {
    method: 'PATCH', token: owner, outlet: OUTLET,
    body: {
      ...settings, tax_mode: 'gst', default_tax_rate_id: 'gst5',
      legal_name: 'Spice Route Foods Private Limited', gstin: '29ABCDE1234F1Z5',
    },
  });
  const photo = await page.evaluate(() => {
    const canvas = document.createElement('canvas');
    canvas.width = 1200;
    canvas.height = 800;
    const g = canvas.getContext('2d');
    g.fillStyle = '#c77d1a';
    g.fillRect(0, 0, 1200, 800);
    g.fillStyle = '#6b3b0a';
    g.fillRect(300, 200, 600, 400);
    return canvas.toDataURL('image/jpeg', 0.8).split(',')[1];
  });
  await stack.edge.call(`/menu/${PANEER[0]}/photo`, {
    method: 'PUT', token: owner, outlet: OUTLET, body: { content_type: 'image/jpeg', data_base64: photo },
  });
  const cashier = (await stack.edge.login('cashier')).token;
  for (const table of ['tbl_ind_2', 'tbl_ind_3', 'tbl_ind_4']) {
    await placeOrder(stack, cashier, table, [[NAAN, 2], [BIRYANI, 1]]);
  }
  const billed = await placeOrder(stack, cashier, 'tbl_ind_5', [[PANEER, 1], [LASSI, 2]]);
  return advance(stack, cashier, billed, 'served');
}

// primary: actions in view and at least 44 px tall; shown: in view.
async function check(page, where, { primary = [], shown = [], cards } = {}) {
  const faults = [
    ...await overflowFaults(page, { sideways: SIDEWAYS }),
    ...await outOfViewFaults(page, primary),
    ...await outOfViewFaults(page, shown, { minHeight: 0 }),
    ...await targetFaults(page),
    ...(cards ? await imageFaults(page, cards) : []),
  ];
  assertNoFaults(where, faults);
  await assertAccessible(page, where);
}

// Scrolls the menu, wherever its scrolling box is, to its top or its end.
function scrollMenu(page, end) {
  return page.evaluate((toEnd) => {
    let box = document.querySelector('.menu-grid');
    while (box && !(box.scrollHeight > box.clientHeight && /auto|scroll/.test(getComputedStyle(box).overflowY))) {
      box = box.parentElement;
    }
    for (const scroller of new Set([box ?? document.scrollingElement, document.scrollingElement])) {
      scroller.scrollTop = toEnd ? scroller.scrollHeight : 0;
    }
  }, end);
}

async function open(page, view) {
  await page.click(`#nav-${view}`);
  await page.waitForSelector(`.frame[data-view="${view}"]`);
}

for (const engine of ENGINES) {
  describe(engine, () => {
    let stack;
    let served;
    before(async () => { stack = await startStack({ engine }); });
    after(() => stopStack(stack));

    for (const size of SIZES.filter((s) => !s.engines || s.engines.includes(engine))) {
      const at = `${size.width}x${size.height}`;
      test(`the main screens fit ${at}`, (t) => withPage(t, stack, '/pos', async (page) => {
        served ??= await arrange(stack, page);
        await assertAccessible(page, `sign-in at ${at}`);
        await signIn(page, 'manager');
        await waitForFrame(page);
        await page.waitForSelector('#table-select');
        await page.selectOption('#table-select', 'tbl_ind_7');
        for (const [id] of [PANEER, BIRYANI, LASSI]) await page.click(`#add-${id}`);
        await page.waitForSelector(`#plus-${LASSI[0]}`);
        await page.waitForFunction(() => document.querySelector('.menu-card img')?.complete);
        await scrollMenu(page, false);
        await saveArtifacts(`layout counter ${at}`, page);
        await check(page, `the counter at ${at}`, {
          primary: ['#submit-order', `#add-${PANEER[0]}`, `#add-${KABAB}`], shown: ['.cart-totals .grand'], cards: '.menu-card',
        });
        // The menu scrolls; the order's heading, total and send stay in view.
        await scrollMenu(page, true);
        await saveArtifacts(`layout counter scrolled ${at}`, page);
        assertNoFaults(`the scrolled counter at ${at}`,
          await outOfViewFaults(page, ['#submit-order', '.cart-totals .grand', '.cart-head h2'], { minHeight: 0 }));

        await open(page, 'kitchen');
        await page.waitForSelector('.ticket-grid .ticket .ticket-action');
        await saveArtifacts(`layout kitchen ${at}`, page);
        await check(page, `the kitchen at ${at}`, { primary: ['.ticket-grid .ticket:first-child .ticket-action'] });
        // A toast leaves every ticket's buttons in view and clickable.
        await page.click('.ticket-grid [data-action="start"]');
        await page.waitForFunction(() => !document.getElementById('toast').hidden);
        assertNoFaults(`the kitchen's toast at ${at}`, await coverFaults(page, '#toast', '.ticket-action'));
        await page.click('#kitchen-view-recent');
        await page.waitForSelector('.ticket-grid .ticket-served');
        await check(page, `the kitchen's recent tickets at ${at}`);
        await page.click('#kitchen-view-active');

        await open(page, 'orders');
        const settle = `[data-order-id="${served.id}"] [data-action="settle"]`;
        await page.waitForSelector(settle);
        await saveArtifacts(`layout orders ${at}`, page);
        await check(page, `the order list at ${at}`, { primary: [settle] });
        await page.click(settle);
        await page.waitForSelector('#payment-confirm');
        await page.waitForSelector('.payment-dialog .bill-summary');
        await saveArtifacts(`layout settlement ${at}`, page);
        await check(page, `the settlement dialog at ${at}`, {
          primary: ['#payment-confirm'], shown: ['#cash-tendered', '#payment-due', '.bill-summary .bill-total'],
        });
        // A part payment's toast stays clear of the dialog it reopens.
        await page.fill('#payment-amount', '10');
        await page.click('#payment-confirm');
        await page.waitForFunction(() => /^Part payment recorded/.test(document.getElementById('toast').textContent)
          && document.getElementById('payment-confirm')?.textContent === 'Confirm received payment');
        assertNoFaults(`the settlement dialog's toast at ${at}`, await coverFaults(page, '#toast', '.modal button, .modal input, .modal select'));
        await saveArtifacts(`layout settlement toast ${at}`, page);
        await page.press('#payment-confirm', 'Escape');
        await page.waitForSelector('#payment-confirm', { state: 'detached' });

        await open(page, 'settings');
        await page.waitForSelector('#settings-billing .billing-panel, #settings-billing form');
        await saveArtifacts(`layout settings ${at}`, page);
        await check(page, `settings at ${at}`, { shown: ['.topbar', '.settings-index'] });
      }, { viewport: { width: size.width, height: size.height } }));
    }
  });
}
