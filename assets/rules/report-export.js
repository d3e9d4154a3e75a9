// The daily report as files: its rows for the one CSV writer and its model
// for the report writer. Pure: no page, no network. Amounts are the edge's
// minor units; a missing one counts as 0, as on the screen.
import { readable, methodLabel } from './core.js';
import { aggregatorLabel } from './aggregators.js';
import { percentLabel } from './invoicing.js';
import { reportCards, shiftRows } from './daily-report.js';

const safe = (value) => Number.isSafeInteger(value);
const amountOf = (value) => (safe(value) ? value : 0);
const rowsOf = (value) => (Array.isArray(value) ? value.filter((row) => row && typeof row === 'object') : []);

const SERVICES = Object.freeze({ dine_in: 'Dine-in', counter: 'Counter & takeaway', kiosk: 'Kiosk' });

/** How orders were served: dine-in, the counter, the kiosk, or a delivery channel by name. */
export function serviceName(service) {
  return Object.hasOwn(SERVICES, service) ? SERVICES[service] : aggregatorLabel(service) || readable(service);
}

/** "1234.50", "-0.01": minor units as a plain decimal a spreadsheet reads as a number. */
export function decimalAmount(minor) {
  const value = BigInt(amountOf(minor));
  const sign = value < 0n ? '-' : '';
  const abs = value < 0n ? -value : value;
  return `${sign}${abs / 100n}.${String(abs % 100n).padStart(2, '0')}`;
}

/** The file name of a day's report: "masala-lane-daily-report-2027-01-02.pdf". */
export function dailyReportFilename(brandName, date, extension) {
  const slug = String(brandName || 'tabrix').toLowerCase().normalize('NFKD')
    .replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '') || 'tabrix';
  return `${slug}-daily-report-${date}.${extension}`;
}

// The report's sections once, for both files: [title, [[item, count, amount (minor) or null, note]]].
function sections(report, time, format) {
  const money = (minor) => format(amountOf(minor));
  const summary = reportCards(report, format).map((card) => [card.label, card.money ? null : card.value,
    card.money ? card.value : null, card.note]);
  // The file always states the charge, also when there was none.
  if (!summary.some(([label]) => label === 'Service charge')) {
    summary.push(['Service charge', null, amountOf(report.service_charge_minor), 'On dine-in orders']);
  }
  const counted = (list, name, total) => rowsOf(list).map((row) => [name(row), amountOf(row.count), amountOf(row[total]), '']);
  return [
    ['Summary', summary],
    ['Orders by service', counted(report.by_service, (row) => serviceName(row.service), 'total_minor')],
    ['Orders by touchpoint', counted(report.by_source, (row) => readable(row.source), 'total_minor')],
    ['Payments by method', counted(report.by_payment_method, (row) => methodLabel(row.method), 'amount_minor')],
    ['GST by rate', rowsOf(report.by_tax_rate).filter((row) => safe(row.rate_bp) && row.rate_bp >= 0)
      .map((row) => [`GST ${percentLabel(row.rate_bp)}`, null, amountOf(row.tax_minor),
        `Taxable ${money(row.taxable_minor)} · CGST ${money(row.cgst_minor)} · SGST ${money(row.sgst_minor)}`])],
    // Only on a day that had them, as on the screen.
    ...(rowsOf(report.platform_supplies).length ? [['Supplies through delivery platforms (tax paid by the platform)',
      rowsOf(report.platform_supplies).map((row) => [String(row.platform ?? ''), amountOf(row.count), amountOf(row.value_minor),
        typeof row.gstin === 'string' && row.gstin ? `GSTIN ${row.gstin}` : ''])]] : []),
    ['Top dishes', rowsOf(report.top_items).map((row) => [String(row.name ?? ''), amountOf(row.quantity), amountOf(row.total_minor), ''])],
    ['Cash shifts', shiftRows(report.shifts, format, time).map((row, i) => [row.title, null,
      rowsOf(report.shifts)[i].status === 'closed' ? amountOf(rowsOf(report.shifts)[i].variance_minor) : null, row.sub])],
  ];
}

/**
 * The CSV rows: a header, then one row per figure with its section, item,
 * count, amount in rupees and note. time(iso) writes a time of day,
 * format(minor) an amount inside a note.
 */
export function dailyReportCsvRows(report, { time, format }) {
  const out = [['Section', 'Item', 'Count', 'Amount', 'Note']];
  for (const [title, rows] of sections(report ?? {}, time, format)) {
    for (const [item, count, minor, note] of rows) {
      out.push([title, item, count ?? '', minor === null ? '' : decimalAmount(minor), note]);
    }
  }
  return out;
}

/** The report writer's model of the day's report. */
export function dailyReportModel(report, { brand, outlet, time, format }) {
  const column = (label, width, right = false) => ({ label, width, align: right ? 'right' : 'left', wrap: !right });
  const parts = sections(report ?? {}, time, format);
  const [, summary] = parts[0];
  return {
    brand,
    title: 'Daily report',
    subtitle: `Sales and service for ${report?.date ?? ''}. Cancelled tickets are excluded.`,
    meta: [`Outlet: ${outlet}`, `Date: ${report?.date ?? ''}`],
    sections: [
      { kind: 'kpis', items: summary.map(([label, count, minor, note]) => [label, minor === null ? String(count) : format(minor), note]) },
      ...parts.slice(1).map(([title, rows]) => ({
        kind: 'table', title, empty: 'Nothing recorded',
        columns: [column('Item', 0.34), column('Count', 0.1, true), column('Amount', 0.16, true), column('Note', 0.4)],
        rows: rows.map(([item, count, minor, note]) => [item, count === null ? '' : String(count),
          minor === null ? '' : format(minor), note]),
      })),
    ],
  };
}
