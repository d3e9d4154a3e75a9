// PDF writer benchmark: a report of about 100 A4 pages, a table of 3,000
// rows whose notes wrap onto a second line, written by the client's pdf
// module in one run (Node, the same code the web view runs). Prints the time,
// the page count and the file's size, then has qpdf check the file.
// Usage: node bench/pdf-report.mjs [rows]   (default 3000)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { renderReportPDF } from '../assets/rules/pdf.js';

const count = Number(process.argv[2] ?? 3000);
const rows = Array.from({ length: count }, (_, i) => [
  `Dish ${i + 1}`, 'Mains', `\u20B9${(300 + (i % 200)).toLocaleString('en-IN')}.00`, `${20 + (i % 30)}%`,
  `Ordered ${i % 97} times this month; recipe reviewed by the kitchen on a busy Friday service`,
]);
const model = {
  brand: { name: 'Masala Lane', color: '#b4532a' },
  title: 'Dish costing report',
  subtitle: `${count} rows`,
  meta: ['Outlet: Indiranagar', 'Prepared: 2026-12-16'],
  sections: [
    { kind: 'kpis', items: [['Dishes', String(count), 'all'], ['Menu food cost', '29.5%', 'Target 30%'], ['Above target', '12', 'Highest: Dish 7']] },
    { kind: 'table', title: 'Dish costs',
      columns: [{ label: 'Dish', width: 0.2 }, { label: 'Category', width: 0.12 }, { label: 'Price', width: 0.12, align: 'right' },
        { label: 'Food cost', width: 0.1, align: 'right' }, { label: 'Notes', width: 0.46, wrap: true }],
      rows, highlight: (r) => r % 17 === 0, note: 'Highlighted rows are above the 30% target.' },
  ],
};

// The first run is what a download pays on a fresh page (nothing compiled
// yet); the second is a later download. Wall-clock time, and the CPU time of
// this process, which other work on a shared machine does not inflate.
function timed() {
  const started = performance.now();
  const cpuBefore = process.cpuUsage();
  const bytes = renderReportPDF(model);
  const cpu = process.cpuUsage(cpuBefore);
  return { bytes, wall: performance.now() - started, cpu: (cpu.user + cpu.system) / 1000 };
}
const first = timed();
const second = timed();
const bytes = first.bytes;
const pages = Number(/\/Type \/Pages \/Kids \[[^\]]*\] \/Count (\d+)/.exec(Buffer.from(bytes).toString('latin1'))[1]);

const dir = mkdtempSync(path.join(tmpdir(), 'tabrix-bench-pdf-'));
try {
  const file = path.join(dir, 'report.pdf');
  writeFileSync(file, bytes);
  execFileSync('qpdf', ['--check', file], { stdio: 'ignore' });
} finally {
  rmSync(dir, { recursive: true, force: true });
}
const ms = (value) => value.toFixed(0);
console.log('| rows | pages | first run: wall / CPU (ms) | second run: wall / CPU (ms) | size (bytes) | qpdf --check |');
console.log('|---:|---:|---:|---:|---:|---|');
console.log(`| ${count} | ${pages} | ${ms(first.wall)} / ${ms(first.cpu)} | ${ms(second.wall)} / ${ms(second.cpu)} | ${bytes.length.toLocaleString('en')} | passed |`);
