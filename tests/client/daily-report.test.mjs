import { test } from 'node:test';
import assert from 'node:assert/strict';
import { reportCards, shiftDifference, shiftRequest, shiftRows } from '../../assets/rules/daily-report.js';

const format = (minor) => `₹${(minor / 100).toFixed(2)}`;
const base = {
  gross_minor: 120000, paid_minor: 90000, due_minor: 30000, order_count: 7, open_count: 2,
  refund_minor: 0, refund_count: 0, net_collected_minor: 90000, voided_line_count: 0, voided_payment_count: 0,
};
const labels = (report) => reportCards(report, format).map((c) => c.label);

test('the four cards always show; the others only when they have something to say', () => {
  const always = ['Gross sales', 'Collected', 'Outstanding', 'Orders'];
  const cases = [
    ['quiet day', base, always],
    ['tax 0 and missing discount', { ...base, tax_minor: 0 }, always],
    ['tax as text is not trusted', { ...base, tax_minor: '500' }, always],
    ['tax and discount', { ...base, tax_minor: 5400, discount_minor: 1000 }, [...always, 'Tax collected', 'Discounts given']],
    ['a refund', { ...base, refund_minor: 2500, refund_count: 1 }, [...always, 'Refunds']],
    ['only a voided payment', { ...base, voided_payment_count: 1 }, [...always, 'Voids']],
    ['a voided line', { ...base, voided_line_count: 2, voided_line_minor: 30000 }, [...always, 'Voids']],
  ];
  for (const [name, report, expected] of cases) assert.deepEqual(labels(report), expected, name);

  const cards = reportCards({ ...base, refund_minor: 2500, refund_count: 1, net_collected_minor: 87500, voided_payment_count: 1 }, format);
  const byLabel = Object.fromEntries(cards.map((c) => [c.label, c]));
  assert.deepEqual(byLabel.Orders, { label: 'Orders', value: 7, money: false, note: '2 open tickets' });
  assert.equal(byLabel.Refunds.note, '1 refund · net collected ₹875.00');
  // A voided payment alone still shows the card, with nothing of lines in it.
  assert.deepEqual(byLabel.Voids, { label: 'Voids', value: 0, money: true, note: '0 item lines · 1 payment' });
});

test('the tax cards tell invoiced, reversed and net tax apart', () => {
  const tax = { ...base, tax_minor: 18008, tax_reversed_minor: 952, tax_net_minor: 17056, tax_net_paid_minor: 11701 };
  const cards = reportCards(tax, format).filter((c) => c.label.includes('ax'));
  assert.deepEqual(cards.map((c) => [c.label, c.value, c.note]), [
    ['Tax collected', 18008, 'CGST + SGST on tax invoices'],
    ['Tax reversed', 952, 'CGST + SGST on credit notes issued this day'],
    ['Net tax', 17056, 'Tax invoices less credit notes · ₹117.01 of it on settled bills'],
  ]);
  // Without a credit note the reversal has no card; a day with only a credit note still nets.
  assert.deepEqual(labels({ ...tax, tax_reversed_minor: 0, tax_net_minor: 18008 }).slice(4), ['Tax collected', 'Net tax']);
  assert.deepEqual(labels({ ...base, tax_minor: 0, tax_reversed_minor: 476, tax_net_minor: -476, tax_net_paid_minor: -476 }).slice(4),
    ['Tax reversed', 'Net tax']);
  assert.deepEqual(labels({ ...base, tax_minor: 0, tax_reversed_minor: 0, tax_net_minor: 0 }).slice(4), []);
});

test('closing needs a note for any difference; opening takes the float as typed', () => {
  const shift = { id: 'sh/1', version: 3, opening_minor: 100000, cash_sales_minor: 45050, expected_minor: 145050 };
  assert.deepEqual(shiftRequest(shift, { amount: '1450.50', notes: '  ' }), {
    path: '/cash-shifts/sh%2F1/close', body: { counted_minor: 145050, version: 3, notes: '' },
  });
  assert.throws(() => shiftRequest(shift, { amount: '1450.49', notes: ' ' }), { message: 'Add a reconciliation note for the cash difference' });
  assert.deepEqual(shiftRequest(shift, { amount: '1450.49', notes: ' one coin short ' }).body,
    { counted_minor: 145049, version: 3, notes: 'one coin short' });
  assert.deepEqual(shiftRequest(null, { amount: '0' }), { path: '/cash-shifts', body: { opening_minor: 0 } });
  assert.deepEqual(shiftRequest(null, { amount: '2000' }).body, { opening_minor: 200000 });
  for (const [amount, message] of [['', 'Enter an amount with up to two decimal places'], ['12.345', 'Enter an amount with up to two decimal places'], ['-5', 'Enter an amount with up to two decimal places'], ['99999999999999999', 'Amount is too large']]) {
    assert.throws(() => shiftRequest(null, { amount }), { message }, amount);
  }
  assert.equal(shiftDifference(145050, '1450.49'), -1);
  assert.equal(shiftDifference(145050, '1450.50'), 0);
  assert.equal(shiftDifference(145050, 'abc'), null);
});

test('the day\'s shifts read as rows: a closed one with its count, note and variance, an open one still counting', () => {
  const format = (minor) => `₹${(minor / 100).toFixed(2)}`;
  const time = (iso) => iso.slice(11, 16);
  const rows = shiftRows([
    {
      status: 'closed', opening_minor: 100000, cash_in_minor: 32000, cash_out_minor: 0, expected_minor: 132000,
      counted_minor: 131900, variance_minor: -100, notes: ' one rupee short ', opened_at: '2027-01-02T09:00:00.000Z',
      opened_by: 'Asha', closed_at: '2027-01-02T15:30:00.000Z', closed_by: 'Ravi',
    },
    { status: 'open', opening_minor: 50000, cash_in_minor: 7000, expected_minor: 57000, opened_at: '2027-01-02T15:31:00.000Z' },
    null,
  ], format, time);
  assert.deepEqual(rows, [
    {
      title: 'Shift 1 · Closed',
      sub: 'Opened 09:00 by Asha · closed 15:30 by Ravi · float ₹1000.00 · cash in ₹320.00 · cash out ₹0.00 · expected ₹1320.00 · counted ₹1319.00 · note: one rupee short',
      value: 'Variance ₹-1.00',
    },
    {
      title: 'Shift 2 · Open',
      sub: 'Opened 15:31 · still open · float ₹500.00 · cash in ₹70.00 · cash out ₹0.00 · expected ₹570.00',
      value: '—',
    },
  ]);
  assert.deepEqual(shiftRows(undefined, format, time), []);
});
