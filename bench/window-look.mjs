// Pictures of the window for comparing two builds: the counter, the kitchen
// and a printed bill (its PDF drawn by pdftoppm), so a changed window setting
// can be shown to change nothing a cashier sees.
//   TABRIX_BUILD=<build> node bench/window-look.mjs <folder>
//   node bench/window-look.mjs --compare <folder-a> <folder-b>
// The comparison prints, per picture, the share of pixels that differ at all
// and by more than 16 levels in a colour.
import { execFileSync } from 'node:child_process';
import { mkdir, mkdtemp, readFile, readdir, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { startStack, stopStack, openPage, signIn, waitForFrame } from '../e2e/support/fixture.mjs';

const OUTLET = 'out_indiranagar';

async function pictures(folder) {
  await mkdir(folder, { recursive: true });
  const printDir = await mkdtemp(path.join(tmpdir(), 'tabrix-look-print-'));
  const stack = await startStack({ engine: 'window', printDir });
  try {
    // Each page is opened afresh, which also signs the last one out.
    const counter = await openPage(stack, '/pos');
    await signIn(counter, 'cashier');
    await waitForFrame(counter);
    await counter.screenshot({ path: path.join(folder, 'counter.png') });

    const { token } = await stack.edge.login('manager');
    const order = await stack.edge.call('/orders', {
      method: 'POST', token, outlet: OUTLET, key: `look-${process.pid}`,
      body: { table_id: 'tbl_ind_1', source: 'pos', guest_name: '', notes: '',
        items: [{ menu_item_id: 'itm_ind_1', quantity: 2, notes: '' }, { menu_item_id: 'itm_ind_18', quantity: 3, notes: '' }] },
    });
    // Served, so the counter may settle it.
    let current = order;
    for (const status of ['accepted', 'preparing', 'served']) {
      current = await stack.edge.call(`/orders/${current.id}/status`, {
        method: 'PATCH', token, outlet: OUTLET, key: `look-${process.pid}-${status}`, body: { status, version: current.version },
      });
    }

    const kitchen = await openPage(stack, '/kitchen');
    await signIn(kitchen, 'kitchen');
    await waitForFrame(kitchen);
    await kitchen.screenshot({ path: path.join(folder, 'kitchen.png') });

    const bill = await openPage(stack, '/pos');
    await signIn(bill, 'cashier');
    await waitForFrame(bill);
    await bill.click('#nav-orders');
    await bill.waitForSelector('.frame[data-view="orders"][aria-busy="false"]');
    await bill.click(`.order-card[data-order-id="${order.id}"] [data-action="settle"]`);
    await bill.fill('#cash-tendered', '1000');
    await bill.click('#payment-confirm');
    await bill.waitForSelector(`.order-detail[data-order-id="${order.id}"]`);
    await bill.click('#print-receipt');
    const pdf = path.join(printDir, 'print-1.pdf');
    const deadline = Date.now() + 20000;
    while (!(await stat(pdf).catch(() => null))) {
      if (Date.now() > deadline) throw new Error('the bill was not printed');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    execFileSync('pdftoppm', ['-png', '-r', '96', '-singlefile', pdf, path.join(folder, 'bill')]);
  } finally {
    await stopStack(stack);
    await rm(printDir, { recursive: true, force: true });
  }
}

// RGB(A) pixels of an 8-bit, non-interlaced PNG, as WebKit and pdftoppm write them.
function decodePng(bytes) {
  const width = bytes.readUInt32BE(16);
  const height = bytes.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[bytes[25]];
  if (bytes[24] !== 8 || !channels || bytes[28] !== 0) throw new Error('unsupported PNG');
  const parts = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    if (bytes.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(bytes.subarray(at + 8, at + 8 + length));
    at += length + 12;
  }
  const raw = inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x += 1) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = left + up - corner;
      const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
      const paeth = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      const predicted = [0, left, up, (left + up) >> 1, paeth][filter];
      pixels[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return { width, height, channels, pixels };
}

async function compare(a, b) {
  for (const name of (await readdir(a)).filter((n) => n.endsWith('.png')).sort()) {
    const [one, two] = [decodePng(await readFile(path.join(a, name))), decodePng(await readFile(path.join(b, name)))];
    if (one.width !== two.width || one.height !== two.height) {
      console.log(`${name}: ${one.width}×${one.height} against ${two.width}×${two.height}`);
      continue;
    }
    // Rounding in another drawing path moves a colour by a level or two; a
    // visible change moves it by much more.
    let differing = 0;
    let visibly = 0;
    for (let i = 0; i < one.width * one.height; i += 1) {
      let most = 0;
      for (let c = 0; c < 3; c += 1) most = Math.max(most, Math.abs(one.pixels[i * one.channels + c] - two.pixels[i * two.channels + c]));
      if (most > 0) differing += 1;
      if (most > 16) visibly += 1;
    }
    const share = (n) => `${(100 * n / (one.width * one.height)).toFixed(3)}%`;
    console.log(`${name}: ${one.width}×${one.height}, ${share(differing)} of pixels differ, ${share(visibly)} by more than 16 levels`);
  }
}

if (process.argv[2] === '--compare') await compare(process.argv[3], process.argv[4]);
else await pictures(process.argv[2] ?? 'bench/results/window-look');
