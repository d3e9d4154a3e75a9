// Branded A4 reports written as PDF 1.4 without any library: the two
// standard fonts (Helvetica, Helvetica-Bold) in WinAnsi, an optional JPEG
// logo, and a cross-reference table counted byte by byte.

export const PAGE = Object.freeze({ width: 595.28, height: 841.89, margin: 40 });

const CONTENT_WIDTH = 515.28;
const RIGHT_EDGE = 555.28;
const BOTTOM_LIMIT = 64;
const DEFAULT_BRAND_COLOR = '0.133 0.420 0.369';
const COLOR = Object.freeze({
  body: '0.098 0.157 0.227',
  secondary: '0.471 0.506 0.561',
  white: '1 1 1',
  kpi: '0.961 0.969 0.969',
  zebra: '0.973 0.976 0.976',
  rule: '0.898 0.914 0.922',
  highlight: '0.698 0.290 0.231',
});

// Advance widths (thousandths of an em) of codes 32–126 in WinAnsi.
const REGULAR_WIDTHS = [
  278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
  556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
  1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
  667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
  333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
  556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
];
const BOLD_WIDTHS = [
  278, 333, 474, 556, 556, 889, 722, 238, 333, 333, 389, 584, 278, 333, 278, 278,
  556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 333, 333, 584, 584, 584, 611,
  975, 722, 722, 722, 722, 667, 611, 778, 722, 278, 556, 722, 611, 833, 722, 778,
  667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 333, 278, 333, 584, 556,
  333, 556, 611, 556, 611, 556, 333, 611, 611, 278, 278, 556, 278, 889, 611, 611,
  611, 611, 389, 556, 333, 611, 556, 778, 556, 556, 500, 389, 280, 389, 584,
];
const OTHER_WIDTH = 556;

function widthTable(widths) {
  const table = new Uint16Array(65536).fill(OTHER_WIDTH);
  widths.forEach((w, i) => { table[32 + i] = w; });
  return table;
}
const REGULAR = widthTable(REGULAR_WIDTHS);
const BOLD = widthTable(BOLD_WIDTHS);

// What the two standard fonts can draw: Latin-1 only, the rupee as "Rs".
// Printable ASCII needs no mapping: most report text takes this way.
const PLAIN = /^[\x20-\x7e]*$/;

export function pdfText(value) {
  if (value === undefined || value === null) return '';
  const raw = String(value);
  if (PLAIN.test(raw)) return raw;
  const text = raw
    .replace(/\u20B9\s?/g, 'Rs ')
    .replace(/[\u2013\u2014\u2212]/g, '-')
    .replace(/[\u00B7\u2022]/g, '-')
    .replace(/[\u2018\u2019]/g, "'")
    .replace(/[\u201C\u201D]/g, '"')
    .replace(/\u00D7/g, 'x')
    .replace(/\u2026/g, '...')
    .replace(/[\u00A0\u202F]/g, ' ');
  let out = '';
  let start = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa1 && code <= 0xff)) continue;
    out += `${text.slice(start, i)}?`;
    start = i + 1;
  }
  return start === 0 ? text : out + text.slice(start);
}

// Width of text that is already mapped.
function mappedWidth(text, size, bold) {
  const table = bold ? BOLD : REGULAR;
  let sum = 0;
  for (let i = 0; i < text.length; i += 1) sum += table[text.charCodeAt(i)];
  return (sum * size) / 1000;
}

export function textWidth(text, size, bold = false) {
  return mappedWidth(pdfText(text), size, bold);
}

function fitMapped(text, size, maxWidth, bold) {
  if (mappedWidth(text, size, bold) <= maxWidth) return text;
  let kept = text;
  while (kept.length > 1 && mappedWidth(`${kept}...`, size, bold) > maxWidth) kept = kept.slice(0, -1);
  return `${kept.replace(/ +$/, '')}...`;
}

export function fitText(text, size, maxWidth, bold = false) {
  return fitMapped(pdfText(text), size, maxWidth, bold);
}

export function wrapText(text, size, maxWidth, bold = false) {
  const words = pdfText(text).split(/\s+/).filter(Boolean);
  if (!words.length) return [''];
  const lines = [];
  const space = mappedWidth(' ', size, bold);
  let line = '';
  let width = 0;
  for (const word of words) {
    const wordWidth = mappedWidth(word, size, bold);
    if (!line || width + space + wordWidth <= maxWidth) {
      width = line ? width + space + wordWidth : wordWidth;
      line = line ? `${line} ${word}` : word;
    } else {
      lines.push(line);
      line = word;
      width = wordWidth;
    }
  }
  lines.push(line);
  return lines.map((l) => fitMapped(l, size, maxWidth, bold));
}

const NEEDS_ESCAPE = /[()\\\x7f-\xff]/;

function escapeMapped(text) {
  if (!NEEDS_ESCAPE.test(text)) return text;
  return text.replace(/[()\\]/g, '\\$&').replace(/[\x7f-\xff]/g, (ch) => `\\${ch.charCodeAt(0).toString(8).padStart(3, '0')}`);
}

function num(value) {
  const rounded = Math.round(value * 100) / 100;
  return String(Object.is(rounded, -0) ? 0 : rounded);
}

export function brandColor(value) {
  const match = /^#?([0-9a-f]{6})$/i.exec(String(value ?? ''));
  if (!match) return DEFAULT_BRAND_COLOR;
  const hex = match[1];
  return [0, 2, 4].map((i) => (parseInt(hex.slice(i, i + 2), 16) / 255).toFixed(3)).join(' ');
}

function footerStamp(date) {
  return date.toISOString().slice(0, 16).replace('T', ' ');
}

// Drawing: `doc` is the report being laid out, { model, brand, brandName,
// title, logo, pages, ops, y }. Each finished page is kept as its joined
// operators, so the many small strings of a long report die young; `y` is
// the top of the space left on the current page.

function drawText(doc, value, x, baseline, size, bold, color) {
  doc.ops.push(`BT /${bold ? 'F2' : 'F1'} ${size} Tf ${color} rg ${num(x)} ${num(baseline)} Td (${escapeMapped(pdfText(value))}) Tj ET`);
}

function drawRect(doc, color, x, bottom, w, h) {
  doc.ops.push(`${color} rg ${num(x)} ${num(bottom)} ${num(w)} ${num(h)} re f`);
}

function drawRule(doc, x1, y1, x2, y2) {
  doc.ops.push(`${COLOR.rule} RG 0.6 w ${num(x1)} ${num(y1)} m ${num(x2)} ${num(y2)} l S`);
}

// The first page: the brand band with logo, name, title and subtitle, then the meta lines.
function firstPageHead(doc) {
  const { model, brand, brandName, title, logo } = doc;
  drawRect(doc, brand, 0, 755.89, PAGE.width, 86);
  let x = 40;
  if (logo) {
    drawRect(doc, COLOR.white, 37, 772.89, 52, 52);
    const ratio = logo.width / logo.height;
    const w = ratio >= 1 ? 46 : 46 * ratio;
    const h = ratio >= 1 ? 46 / ratio : 46;
    doc.ops.push(`q ${num(w)} 0 0 ${num(h)} ${num(40 + (46 - w) / 2)} ${num(775.89 + (46 - h) / 2)} cm /Logo Do Q`);
    x = 100;
  }
  const room = PAGE.width - x - 40;
  drawText(doc, fitText(brandName, 18, room, true), x, 803.89, 18, true, COLOR.white);
  drawText(doc, fitText(title, 12, room, true), x, 783.89, 12, true, COLOR.white);
  if (model.subtitle) drawText(doc, fitText(model.subtitle, 9, room, false), x, 767.89, 9, false, COLOR.white);
  doc.y = 733.89;
  for (const line of model.meta ?? []) {
    drawText(doc, fitText(line, 9, CONTENT_WIDTH, false), 40, doc.y, 9, false, COLOR.secondary);
    doc.y -= 13;
  }
  doc.y -= 6;
}

function newPage(doc) {
  if (doc.ops) doc.pages.push(doc.ops.join('\n'));
  doc.ops = [];
  if (doc.pages.length === 0) {
    firstPageHead(doc);
    return;
  }
  drawRect(doc, doc.brand, 0, 807.89, PAGE.width, 34);
  drawText(doc, fitText(`${doc.brandName} - ${doc.title}`, 10, CONTENT_WIDTH, true), 40, 819.89, 10, true, COLOR.white);
  doc.y = 783.89;
}

function ensureRoom(doc, needed) {
  if (doc.y - needed < BOTTOM_LIMIT) newPage(doc);
}

function drawKpis(doc, section) {
  const items = section.items ?? [];
  const perRow = items.length ? Math.min(3, items.length) : 1;
  const boxWidth = (CONTENT_WIDTH - 8 * (perRow - 1)) / perRow;
  for (let start = 0; start < items.length; start += perRow) {
    ensureRoom(doc, 58);
    const { y } = doc;
    items.slice(start, start + perRow).forEach(([label, value, note], j) => {
      const x = 40 + j * (boxWidth + 8);
      drawRect(doc, COLOR.kpi, x, y - 50, boxWidth, 50);
      drawRect(doc, doc.brand, x, y - 50, 3, 50);
      drawText(doc, fitText(label, 8, boxWidth - 16), x + 10, y - 14, 8, false, COLOR.secondary);
      drawText(doc, fitText(value, 14, boxWidth - 16, true), x + 10, y - 31, 14, true, COLOR.body);
      if (note !== undefined && note !== null && note !== '') {
        drawText(doc, fitText(note, 7, boxWidth - 16), x + 10, y - 44, 7, false, COLOR.secondary);
      }
    });
    doc.y -= 58;
  }
  doc.y -= 6;
}

function sectionTitle(doc, title) {
  if (!title) return;
  drawText(doc, title, 40, doc.y - 12, 11, true, COLOR.body);
  doc.y -= 20;
}

// Column edges and widths of a table section, and where a line of a cell starts.
function tableGrid(columns) {
  const lefts = [];
  const widths = [];
  let left = 40;
  for (const column of columns) {
    lefts.push(left);
    widths.push(column.width * CONTENT_WIDTH);
    left += column.width * CONTENT_WIDTH;
  }
  const place = (line, i, available, size, bold) => (columns[i]?.align === 'right'
    ? lefts[i] + 4 + available - mappedWidth(line, size, bold)
    : lefts[i] + 4);
  return { lefts, widths, place };
}

function tableHeader(doc, columns, { widths, place }) {
  drawRect(doc, doc.brand, 40, doc.y - 15, CONTENT_WIDTH, 15);
  columns.forEach((column, i) => {
    const label = fitText(column.label, 8, widths[i] - 8, true);
    drawText(doc, label, place(label, i, widths[i] - 8, 8, true), doc.y - 10.5, 8, true, COLOR.white);
  });
  doc.y -= 15;
}

// A row's cells as their lines: the first cell bold, wrapping columns up to
// four lines, and a short row's last cell running to the right edge.
function rowCells(row, columns, { lefts, widths }) {
  return row.map((cell, i) => {
    const bold = i === 0;
    const available = i === row.length - 1 && row.length < columns.length
      ? RIGHT_EDGE - lefts[i] - 8
      : widths[i] - 8;
    const lines = columns[i]?.wrap
      ? wrapText(cell, 8, available, bold).slice(0, 4)
      : [fitText(cell, 8, available, bold)];
    return { lines, bold, available };
  });
}

function drawTable(doc, section) {
  const columns = section.columns ?? [];
  const grid = tableGrid(columns);
  ensureRoom(doc, 60);
  sectionTitle(doc, section.title);
  tableHeader(doc, columns, grid);
  const rows = section.rows?.length ? section.rows : [[section.empty ?? 'Nothing to show']];
  rows.forEach((row, r) => {
    const cells = rowCells(row, columns, grid);
    const height = 15 + (Math.max(1, ...cells.map((c) => c.lines.length)) - 1) * 10;
    if (doc.y - height < BOTTOM_LIMIT) {
      newPage(doc);
      tableHeader(doc, columns, grid);
    }
    if (r % 2 === 1) drawRect(doc, COLOR.zebra, 40, doc.y - height, CONTENT_WIDTH, height);
    const color = section.highlight && section.highlight(r) ? COLOR.highlight : COLOR.body;
    cells.forEach(({ lines, bold, available }, i) => {
      lines.forEach((line, k) => {
        drawText(doc, line, grid.place(line, i, available, 8, bold), doc.y - 10.5 - 10 * k, 8, bold, color);
      });
    });
    drawRule(doc, 40, doc.y - height, RIGHT_EDGE, doc.y - height);
    doc.y -= height;
  });
  if (section.note) {
    doc.y -= 3;
    for (const line of wrapText(section.note, 7.5, CONTENT_WIDTH)) {
      ensureRoom(doc, 11);
      drawText(doc, line, 40, doc.y - 9, 7.5, false, COLOR.secondary);
      doc.y -= 10;
    }
  }
  doc.y -= 12;
}

function drawParagraphs(doc, section) {
  ensureRoom(doc, 30);
  sectionTitle(doc, section.title);
  const emit = (line) => {
    ensureRoom(doc, 13);
    drawText(doc, line, 40, doc.y - 10, 9, false, COLOR.body);
    doc.y -= 13;
  };
  for (const paragraph of section.lines ?? []) {
    let line = '';
    for (const word of pdfText(paragraph).split(' ')) {
      const joined = line ? `${line} ${word}` : word;
      if (line && mappedWidth(joined, 9, false) > CONTENT_WIDTH) {
        emit(line);
        line = word;
      } else {
        line = joined;
      }
    }
    emit(line);
    doc.y -= 3;
  }
  doc.y -= 8;
}

const SECTIONS = { kpis: drawKpis, table: drawTable, text: drawParagraphs };

// Lays one report out into the operators of its pages.
function layout(model) {
  const doc = {
    model,
    brand: brandColor(model.brand?.color),
    brandName: model.brand?.name ? String(model.brand.name) : 'Tabrix',
    title: model.title ?? '',
    logo: model.brand?.logo?.jpeg?.length >= 1 ? model.brand.logo : null,
    pages: [],
    ops: null,
    y: 0,
  };
  newPage(doc);
  for (const section of model.sections ?? []) {
    if (Object.hasOwn(SECTIONS, section.kind)) SECTIONS[section.kind](doc, section);
  }
  doc.pages.push(doc.ops.join('\n'));
  return { pages: doc.pages, brandName: doc.brandName, title: doc.title, logo: doc.logo };
}

const encoder = new TextEncoder();

export function renderReportPDF(model, { generatedAt = new Date() } = {}) {
  const { pages, brandName, title, logo } = layout(model);
  const footer = model.footer ? String(model.footer) : `Generated by Tabrix - ${footerStamp(generatedAt)} UTC`;
  const mappedFooter = escapeMapped(pdfText(footer));
  const streams = pages.map((body, i) => {
    const label = `Page ${i + 1} of ${pages.length}`;
    return [
      body,
      `${COLOR.rule} RG 0.6 w 40 40 m 555.28 40 l S`,
      `BT /F1 7.5 Tf ${COLOR.secondary} rg 40 28 Td (${mappedFooter}) Tj ET`,
      `BT /F1 7.5 Tf ${COLOR.secondary} rg ${num(RIGHT_EDGE - textWidth(label, 7.5))} 28 Td (${label}) Tj ET`,
    ].join('\n');
  });

  const logoNumber = logo ? 5 : 0;
  const firstPage = logo ? 6 : 5;
  const pageNumbers = pages.map((_, i) => firstPage + 2 * i + 1);
  const infoNumber = firstPage + 2 * pages.length;
  const xobject = logo ? ` /XObject << /Logo ${logoNumber} 0 R >>` : '';

  // Each object is one or more chunks: text (ASCII) or raw bytes.
  const objects = [
    ['<< /Type /Catalog /Pages 2 0 R >>'],
    [`<< /Type /Pages /Kids [${pageNumbers.map((n) => `${n} 0 R`).join(' ')}] /Count ${pages.length} >>`],
    ['<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>'],
    ['<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>'],
  ];
  if (logo) {
    const bytes = logo.jpeg instanceof Uint8Array ? logo.jpeg : Uint8Array.from(logo.jpeg);
    objects.push([
      `<< /Type /XObject /Subtype /Image /Width ${logo.width} /Height ${logo.height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length ${bytes.length} >>\nstream\n`,
      bytes,
      '\nendstream',
    ]);
  }
  streams.forEach((stream, i) => {
    objects.push([`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`]);
    objects.push([`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 3 0 R /F2 4 0 R >>${xobject} >> /Contents ${pageNumbers[i] - 1} 0 R >>`]);
  });
  objects.push([`<< /Title (${escapeMapped(pdfText(`${brandName} - ${title}`))}) /Producer (Tabrix) /Creator (Tabrix Insights) >>`]);

  const chunks = [encoder.encode('%PDF-1.4\n%'), Uint8Array.of(0xc3, 0xa2, 0xc3, 0xa3, 0xc3, 0x8f, 0xc3, 0x93, 0x0a)];
  let offset = 19;
  const offsets = [];
  const add = (part) => {
    const bytes = typeof part === 'string' ? encoder.encode(part) : part;
    chunks.push(bytes);
    offset += bytes.length;
  };
  objects.forEach((parts, i) => {
    offsets.push(offset);
    add(`${i + 1} 0 obj\n`);
    parts.forEach(add);
    add('\nendobj\n');
  });
  const xrefAt = offset;
  const count = objects.length + 1;
  const entries = offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`).join('');
  add(`xref\n0 ${count}\n0000000000 65535 f \n${entries}trailer\n<< /Size ${count} /Root 1 0 R /Info ${infoNumber} 0 R >>\nstartxref\n${xrefAt}\n%%EOF\n`);

  const file = new Uint8Array(offset);
  let at = 0;
  for (const chunk of chunks) {
    file.set(chunk, at);
    at += chunk.length;
  }
  return file;
}
