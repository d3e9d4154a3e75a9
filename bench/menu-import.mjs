// Imports a 2,000-row menu CSV through a demo edge over HTTP: the preview,
// then the apply. Usage: TABRIX_BUILD=build node bench/menu-import.mjs [rounds]
import { performance } from 'node:perf_hooks';
import { rm } from 'node:fs/promises';

import { startEdge } from '../e2e/support/fixture.mjs';

const rounds = Number(process.argv[2] ?? 5);
const header = 'category,name,price,dietary,description,available,tax_rate,hsn_sac';
const csv = (round) => [header, ...Array.from({ length: 2000 }, (_, i) => [
  `Category ${i % 25}`, `"Dish ${round}-${i}, house style"`, `${120 + (i % 400)}.50`, i % 3 ? 'veg' : 'non-veg',
  `"A description of dish ${i} with ""quotes"" and commas, as spreadsheets write them"`, 'yes', i % 2 ? '5' : '', '9963',
].join(','))].join('\r\n');

const edge = await startEdge();
try {
  const { token } = await edge.login('owner');
  const call = (body) => edge.call('/menu/import', { method: 'POST', token, outlet: 'out_indiranagar', body });
  const figures = { preview: [], apply: [], update: [] };
  for (let round = 0; round < rounds; round += 1) {
    const text = csv(round);
    let start = performance.now();
    const preview = await call({ csv: text, apply: false, update_existing: true });
    figures.preview.push(performance.now() - start);
    if (preview.summary.create !== 2000) throw new Error(JSON.stringify(preview.summary));
    start = performance.now();
    await call({ csv: text, apply: true, update_existing: true });
    figures.apply.push(performance.now() - start);
    // The same file with every price changed: 2,000 updates.
    start = performance.now();
    const again = await call({ csv: text.replaceAll('.50,', '.75,'), apply: true, update_existing: true });
    figures.update.push(performance.now() - start);
    if (again.summary.update !== 2000) throw new Error(JSON.stringify(again.summary));
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)].toFixed(0);
  console.log(`menu import, 2,000 rows (${(Buffer.byteLength(csv(0)) / 1024).toFixed(0)} KiB), ${rounds} rounds, median:`
    + ` preview ${median(figures.preview)} ms, apply (2,000 new) ${median(figures.apply)} ms,`
    + ` apply (2,000 updates) ${median(figures.update)} ms`);
} finally {
  await edge.stop();
  await rm(edge.dataDir, { recursive: true, force: true });
}
