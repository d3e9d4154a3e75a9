// Lists a 1,000-entry ZIP with the client's reader, the way the bulk photo
// dialog does after a file is picked. Usage: node bench/listzip.mjs [rounds]
import { performance } from 'node:perf_hooks';

import { listZip } from '../assets/rules/photo-batch.js';
import { buildZip } from '../tests/client/support/zip.mjs';

const rounds = Number(process.argv[2] ?? 200);
const photo = Buffer.alloc(2048, 'jpeg bytes ');
const zip = buildZip(Array.from({ length: 1000 }, (_, i) => ({ name: `Photos/Dish number ${i}.jpg`, data: photo })),
  { comment: 'bench' });

for (let i = 0; i < 20; i += 1) listZip(zip);  // warm-up
const times = [];
for (let i = 0; i < rounds; i += 1) {
  const start = performance.now();
  const entries = listZip(zip);
  times.push(performance.now() - start);
  if (entries.length !== 1000) throw new Error('wrong entry count');
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
console.log(`listZip, 1,000 entries, ${(zip.length / 1024 / 1024).toFixed(1)} MiB archive, ${rounds} rounds:`
  + ` median ${at(0.5)} ms, p95 ${at(0.95)} ms, max ${at(1)} ms`);
