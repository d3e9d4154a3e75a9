// The kitchen display's refresh read against a demo edge holding a full
// queue: 1,000 open tickets (the list's limit) plus the completed ones.
//   TABRIX_BUILD=build node bench/kitchen-queue.mjs [reads]
// Prints figures only; nothing here is checked.
import { startEdge } from '../e2e/support/fixture.mjs';
import { rm } from 'node:fs/promises';

const reads = Number(process.argv[2] ?? 200);
const edge = await startEdge();
try {
  const session = await edge.login('kitchen');
  const cashier = await edge.login('cashier');
  const who = { token: cashier.token, outlet: 'out_indiranagar' };
  // Plain dishes only: one with a required option needs a choice, and one
  // drawn from stock would sell out under a queue this long.
  const { items: menu } = await edge.call('/menu', who);
  const dishes = menu.filter((item) => /^itm_ind_\d+$/.test(item.id) && !(item.option_groups?.length)
    && item.inventory_tracked !== true).map((item) => item.id);
  for (let order = 0; order < 6; order += 1) {
    const items = Array.from({ length: 200 }, (_, i) => ({
      menu_item_id: dishes[(order * 200 + i) % dishes.length], quantity: 1 + (i % 3), notes: '',
      ...(i % 10 === 0 ? { allergen_notes: 'No peanuts', modifiers: ['Less oil'] } : {}),
    }));
    await edge.call('/orders', {
      method: 'POST', ...who, key: `bench-order-${order}-${Date.now()}`,
      body: { table_id: `tbl_ind_${order + 1}`, source: 'pos', guest_name: '', notes: '', items },
    });
  }
  const cook = { token: session.token, outlet: 'out_indiranagar' };
  const timings = { expediter: [], completed: [], stations: [] };
  let bytes = 0;
  let truncated = false;
  for (let i = 0; i < reads; i += 1) {
    for (const [name, path] of [['expediter', '/kds/tickets?view=expediter'], ['completed', '/kds/tickets?view=completed'], ['stations', '/kds/stations']]) {
      const started = process.hrtime.bigint();
      const answer = await fetch(`${edge.url}/api/v1${path}`, {
        headers: { accept: 'application/json', authorization: `Bearer ${cook.token}`, 'x-outlet-id': cook.outlet },
      });
      const text = await answer.text();
      timings[name].push(Number(process.hrtime.bigint() - started) / 1e6);
      if (name === 'expediter') {
        bytes = text.length;
        truncated = JSON.parse(text).truncated;
      }
    }
  }
  const pct = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];
  console.log(`open list: 1,200 open tickets held, ${bytes} bytes answered, truncated ${truncated}`);
  for (const [name, list] of Object.entries(timings)) {
    console.log(`${name.padEnd(10)} reads ${list.length}  p50 ${pct(list, 0.5).toFixed(2)} ms  p95 ${pct(list, 0.95).toFixed(2)} ms`);
  }
} finally {
  await edge.stop();
  await rm(edge.dataDir, { recursive: true, force: true });
}
