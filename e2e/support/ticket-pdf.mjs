// A printed ticket judged by Debian's poppler tools: the size of its page,
// its text, and where its ink lies on a render of the page.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

const MM_PER_PT = 25.4 / 72;
const DPI = 100;
const MM_PER_PIXEL = 25.4 / DPI;
// Lighter than this is paper; the rest is ink.
const WHITE = 250;

function pages(pdf) {
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  const count = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
  const [, width, height] = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info) ?? [];
  return { count, widthMm: Number(width) * MM_PER_PT, heightMm: Number(height) * MM_PER_PT };
}

// The first page as 8-bit grey pixels (a binary PGM from pdftoppm).
async function render(pdf, keepPng) {
  const dir = await mkdtemp(path.join(tmpdir(), 'tabrix-ticket-'));
  try {
    const root = path.join(dir, 'page');
    execFileSync('pdftoppm', ['-r', String(DPI), '-gray', '-singlefile', '-f', '1', '-l', '1', pdf, root]);
    if (keepPng) execFileSync('pdftoppm', ['-r', String(DPI), '-png', '-singlefile', '-f', '1', '-l', '1', pdf, keepPng]);
    const data = await readFile(`${root}.pgm`);
    // "P5", width, height, maximum value, each followed by one whitespace byte.
    const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(data.subarray(0, 64).toString('latin1'));
    const [whole, width, height] = header;
    return { width: Number(width), height: Number(height), grey: data.subarray(whole.length) };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The box around every non-white pixel, in millimetres from the page's top
// left corner; null on a blank page.
function inkBox({ width, height, grey }) {
  let left = width, top = height, right = -1, bottom = -1, ink = 0;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      if (grey[y * width + x] >= WHITE) continue;
      ink += 1;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
  }
  if (!ink) return null;
  return {
    left: left * MM_PER_PIXEL, top: top * MM_PER_PIXEL,
    right: (right + 1) * MM_PER_PIXEL, bottom: (bottom + 1) * MM_PER_PIXEL,
    share: ink / (width * height),
  };
}

// Everything the checks need of one printed PDF; keepPng: a file root for
// a PNG render to keep beside the test's artifacts.
export async function readTicket(pdf, { keepPng } = {}) {
  const page = pages(pdf);
  const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
  const ink = inkBox(await render(pdf, keepPng));
  return { ...page, text, ink };
}

// A ticket-sized page with nothing on it but the ticket: one page at most
// 90 mm wide, its ink within the margins, spanning the ticket's 72 mm and
// reaching down to where the page ends; `lines` are texts it must show
// (single-spaced).
export function assertTicketPage(ticket, lines, { marginMm = 6, widthMm = 72 } = {}) {
  const shown = `${ticket.widthMm.toFixed(1)} × ${ticket.heightMm.toFixed(1)} mm, ink ${JSON.stringify(ticket.ink)}`;
  assert.equal(ticket.count, 1, `one page: ${shown}`);
  assert.ok(ticket.widthMm <= 90, `a ticket-wide page, not a sheet: ${shown}`);
  // A long line may wrap on the narrow ticket.
  const flat = ticket.text.replace(/\s+/g, ' ');
  for (const line of lines) assert.ok(flat.includes(line), `the ticket shows ${line}:\n${ticket.text}`);
  const { ink } = ticket;
  assert.ok(ink, 'the page is not blank');
  const slack = 0.5;
  assert.ok(ink.left >= marginMm - slack && ink.top >= marginMm - slack
    && ink.right <= ticket.widthMm - marginMm + slack && ink.bottom <= ticket.heightMm - marginMm + slack,
  `no ink outside the ticket's box: ${shown}`);
  assert.ok(ink.right - ink.left >= widthMm - 2, `the ticket is printed at its full width: ${shown}`);
  assert.ok(ticket.heightMm - marginMm - ink.bottom <= 8, `the page ends with the ticket: ${shown}`);
}
