// Redraw benchmark of the two long lists: the orders view holding 2,000 open
// orders and the kitchen display holding 1,000 tickets (its read's limit).
// Chromium against the real host and a demo edge filled through its API.
// Usage: node bench/lists.mjs [orders] [redraws]   (default 2000 orders, 30 redraws)
// TABRIX_BUILD=<dir> picks the build (default build). Prints a Markdown table.
//
// A redraw is timed from the call to the page's renderer to the end of style
// and layout of what it changed:
// - "same answer": a render with nothing changed in the list (a banner, a
//   dialog closing, the poll finding nothing new);
// - "new answer": the list's records replaced by equal copies, as every
//   workspace or kitchen read does;
// - "filter": a press of one of the view's filter buttons (for the kitchen,
//   the redraw before the switch's own read comes back).
import path from 'node:path';
import { rm } from 'node:fs/promises';
import { startEdge, startHost, launchBrowser, signIn, waitForFrame } from '../e2e/support/fixture.mjs';

const orders = Number(process.argv[2] ?? 2000);
const redraws = Number(process.argv[3] ?? 30);
const OUTLET = 'out_indiranagar';

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function seed(edge) {
  const cashier = await edge.login('cashier');
  const who = { token: cashier.token, outlet: OUTLET };
  const { tables } = await edge.call('/tables', who);
  const { items } = await edge.call('/menu', who);
  // Dishes drawn from stock would sell out over this many orders.
  const plain = items.filter((item) => item.available !== false && !(item.option_groups?.length) && item.inventory_tracked !== true);
  for (let i = 0; i < orders; i += 1) {
    const lines = [0, 1, 2].map((k) => ({
      menu_item_id: plain[(i * 3 + k) % plain.length].id, quantity: 1 + (k % 2), notes: '',
    }));
    await edge.call('/orders', {
      method: 'POST', ...who, key: `bench-lists-${i}`,
      body: { table_id: tables[i % tables.length].id, source: 'pos', guest_name: i % 5 ? '' : `Guest ${i}`, notes: '', items: lines },
    });
  }
}

// Times fn (run in the page) plus the style and layout it causes, n times.
async function timed(page, n, step) {
  return page.evaluate(async ({ n, step }) => {
    const { render } = await import('/app/ground/render.js');
    const { state } = await import('/app/ground/state.js');
    const out = [];
    const actions = {
      same: () => render(),
      orders: () => {
        state.orders = state.orders.map((order) => ({ ...order }));
        render();
      },
      tickets: () => {
        state.kds.tickets = state.kds.tickets.map((ticket) => ({ ...ticket }));
        state.kds.receivedAt = Date.now();
        render();
      },
      filter: (i) => document.querySelector(`[data-filter="${i % 2 ? 'all' : 'open'}"]`).click(),
      station: (i) => document.getElementById(i % 2 ? 'kitchen-view-expediter' : 'kitchen-view-active').click(),
    };
    // A kitchen view switch reads its tickets again: each press waits for the read before it.
    const settled = () => document.getElementById('kitchen-view-active') && !document.querySelector('.kitchen-live.busy');
    for (let i = 0; i < n; i += 1) {
      if (step === 'station') while (!settled()) await new Promise((resolve) => setTimeout(resolve, 20));
      const start = performance.now();
      actions[step](i);
      document.getElementById('app').getBoundingClientRect();
      out.push(performance.now() - start);
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    }
    return out;
  }, { n, step });
}

async function firstDraw(page, button, selector) {
  return page.evaluate(async ({ button, selector }) => {
    const start = performance.now();
    document.getElementById(button).click();
    while (!document.querySelector(selector)) await new Promise((resolve) => setTimeout(resolve, 5));
    document.getElementById('app').getBoundingClientRect();
    return performance.now() - start;
  }, { button, selector });
}

const edge = await startEdge();
const started = Date.now();
await seed(edge);
const seeded = Date.now() - started;
const host = await startHost(edge.url);
const browser = await launchBrowser();
const rows = [];
try {
  const context = await browser.newContext({ viewport: { width: 1440, height: 940 } });
  const page = await context.newPage();
  page.setDefaultTimeout(120000);
  await page.goto(host.openUrl);
  await page.goto(`${host.origin}/pos`);
  await page.waitForSelector('#login-form');
  await signIn(page, 'cashier');
  await waitForFrame(page);
  const ordersShown = await page.evaluate(async () => (await import('/app/ground/state.js')).state.orders.length);
  rows.push([`orders view, ${ordersShown} orders`, 'first draw (menu → orders)', [await firstDraw(page, 'nav-orders', '.order-card')]]);
  await page.waitForSelector('.order-card');
  for (const [label, step] of [['same answer', 'same'], ['new answer', 'orders'], ['filter open ↔ all', 'filter']]) {
    rows.push([`orders view, ${ordersShown} orders`, label, await timed(page, redraws, step)]);
  }
  await context.close();

  const kitchen = await browser.newContext({ viewport: { width: 1440, height: 940 } });
  const cook = await kitchen.newPage();
  cook.setDefaultTimeout(120000);
  await cook.goto(host.openUrl);
  await cook.goto(`${host.origin}/kitchen`);
  await cook.waitForSelector('#login-form');
  await signIn(cook, 'kitchen');
  await cook.waitForSelector('.ticket');
  const tickets = await cook.evaluate(async () => (await import('/app/ground/state.js')).state.kds.tickets.length);
  for (const [label, step] of [['same answer', 'same'], ['new answer', 'tickets'], ['view active ↔ expediter', 'station']]) {
    rows.push([`kitchen, ${tickets} tickets`, label, await timed(cook, redraws, step)]);
  }
  await kitchen.close();

  console.log(`node bench/lists.mjs ${orders} ${redraws}   (seeding ${orders} orders: ${(seeded / 1000).toFixed(0)} s)`);
  console.log('');
  console.log('| list | redraw | runs | p50 ms | p95 ms | max ms |');
  console.log('|---|---|---|---|---|---|');
  for (const [list, label, times] of rows) {
    console.log(`| ${list} | ${label} | ${times.length} | ${percentile(times, 50).toFixed(1)} | ${percentile(times, 95).toFixed(1)} | ${Math.max(...times).toFixed(1)} |`);
  }
} finally {
  await browser.close();
  await host.stop();
  await edge.stop();
  await rm(path.resolve(edge.dataDir), { recursive: true, force: true });
}
