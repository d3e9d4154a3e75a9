import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  serviceName, decimalAmount, dailyReportFilename, dailyReportCsvRows, dailyReportModel,
} from '../../assets/rules/report-export.js';
import { csvText, csvRows } from '../../assets/rules/csv.js';
import { renderReportPDF } from '../../assets/rules/pdf.js';

const format = (minor) => `₹${decimalAmount(minor)}`;
const time = (iso) => String(iso).slice(11, 16);

const report = {
  date: '2027-01-02', gross_minor: 110300, paid_minor: 100000, due_minor: 10300, order_count: 3, open_count: 1,
  tax_minor: 5000, service_charge_minor: 5000, discount_minor: 0, refund_minor: 0,
  by_service: [{ service: 'dine_in', count: 1, total_minor: 105000 }, { service: 'counter', count: 1, total_minor: 3300 },
    { service: 'swiggy', count: 1, total_minor: 2000 }],
  by_source: [{ source: 'pos', count: 2, total_minor: 108300 }, { source: 'swiggy', count: 1, total_minor: 2000 }],
  by_payment_method: [{ method: 'upi', count: 1, amount_minor: 100000 }],
  by_tax_rate: [{ rate_bp: 500, taxable_minor: 100000, cgst_minor: 2500, sgst_minor: 2500, tax_minor: 5000 }],
  top_items: [{ name: '=HYPERLINK("x")', quantity: 2, total_minor: 64000 }],
  shifts: [{ status: 'closed', opening_minor: 100000, cash_in_minor: 0, cash_out_minor: 0, expected_minor: 100000,
    counted_minor: 99900, variance_minor: -100, notes: 'short', opened_at: '2027-01-02T09:00:00Z', closed_at: '2027-01-02T17:00:00Z' }],
};

test('services and amounts read as staff and spreadsheets expect', () => {
  assert.deepEqual(['dine_in', 'counter', 'kiosk', 'swiggy', 'mystery_box'].map(serviceName),
    ['Dine-in', 'Counter & takeaway', 'Kiosk', 'Swiggy', 'Mystery box']);
  assert.deepEqual([0, 1, -1, 110300, -12345, undefined, 1.5].map(decimalAmount),
    ['0.00', '0.01', '-0.01', '1103.00', '-123.45', '0.00', '0.00']);
  assert.equal(dailyReportFilename('Masala Lane', '2027-01-02', 'csv'), 'masala-lane-daily-report-2027-01-02.csv');
  assert.equal(dailyReportFilename('', '2027-01-02', 'pdf'), 'tabrix-daily-report-2027-01-02.pdf');
});

test('the CSV carries every figure of the report, guarded, and reads back the same', () => {
  const rows = dailyReportCsvRows(report, { time, format });
  const find = (section, item) => rows.find((row) => row[0] === section && row[1] === item);
  assert.deepEqual(rows[0], ['Section', 'Item', 'Count', 'Amount', 'Note']);
  assert.deepEqual(find('Summary', 'Gross sales').slice(2, 4), ['', '1103.00']);
  assert.deepEqual(find('Summary', 'Orders').slice(2, 4), [3, '']);
  assert.deepEqual(find('Summary', 'Service charge').slice(2, 4), ['', '50.00']);
  assert.deepEqual(find('Orders by service', 'Counter & takeaway').slice(2, 4), [1, '33.00']);
  assert.deepEqual(find('Orders by service', 'Swiggy').slice(2, 4), [1, '20.00']);
  assert.deepEqual(find('Payments by method', 'UPI').slice(2, 4), [1, '1000.00']);
  assert.equal(find('Cash shifts', 'Shift 1 · Closed')[3], '-1.00');
  const text = csvText(rows);
  assert.match(text, /'=HYPERLINK/, 'a dish name cannot run as a formula');
  assert.equal(csvRows(text).length, rows.length);
  assert.deepEqual(csvRows(text)[1].map(String), rows[1].map(String));
});

test('the PDF model holds the same sections and writes a PDF', () => {
  const model = dailyReportModel(report, { brand: { name: 'Masala Lane', color: '#b3262e' }, outlet: 'Indiranagar', time, format });
  assert.equal(model.title, 'Daily report');
  const kpis = Object.fromEntries(model.sections[0].items.map(([label, value]) => [label, value]));
  assert.equal(kpis['Gross sales'], '₹1103.00');
  assert.equal(kpis['Service charge'], '₹50.00');
  assert.equal(kpis.Orders, '3');
  const service = model.sections.find((s) => s.title === 'Orders by service');
  assert.deepEqual(service.rows[0], ['Dine-in', '1', '₹1050.00', '']);
  const pdf = renderReportPDF(model, { generatedAt: new Date('2027-01-02T18:00:00Z') });
  assert.equal(new TextDecoder().decode(pdf.slice(0, 8)), '%PDF-1.4');
});

test('supplies through delivery platforms are a section of their own only on a day that had them', () => {
  const section = 'Supplies through delivery platforms (tax paid by the platform)';
  const withPlatforms = { ...report, platform_supplies: [{ platform: 'Swiggy', gstin: '29AAACR5055K1Z3', count: 1, value_minor: 2000 }] };
  const rows = dailyReportCsvRows(withPlatforms, { time, format });
  assert.deepEqual(rows.find((row) => row[0] === section), [section, 'Swiggy', 1, '20.00', 'GSTIN 29AAACR5055K1Z3']);
  const titles = (r) => dailyReportModel(r, { brand: {}, outlet: '', time, format }).sections.map((s) => s.title);
  assert.ok(titles(withPlatforms).includes(section));
  assert.ok(!titles(report).includes(section));
});
