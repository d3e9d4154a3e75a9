import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  orderDue, orderPaid, isPartlyPaid, invoiceRef, percentLabel, halfRateLabel, billRows, documentTitle, hsnFor,
  combinedReceipt,
} from '../../assets/invoicing.js';

const plainBlock = (extra = {}) => ({
  due_minor: 50000, paid_minor: 0, invoice_number: '', invoice_kind: 'bill', tax_mode: 'none',
  prices_include_tax: false, taxable_minor: 50000, tax_lines: [], discount_minor: 0, discount_kind: '',
  discount_value: 0, discount_reason: '', service_charge_minor: 0, service_charge_bp: 0, round_off_minor: 0,
  ...extra,
});
const order = (extra = {}) => ({
  id: 'o1', number: '1001', status: 'served', payment_status: 'unpaid', subtotal_minor: 50000, total_minor: 50000,
  ...extra,
});
const shape = (rows) => rows.map((r) => [r.label, r.amount, r.kind]);

test('percentLabel and halfRateLabel write basis points without floating point', () => {
  const cases = [
    // bp, percent, half
    [0, '0%', '0%'],
    [5, '0.05%', '0.025%'],
    [25, '0.25%', '0.125%'],
    [250, '2.5%', '1.25%'],
    [500, '5%', '2.5%'],
    [1250, '12.5%', '6.25%'],
    [1800, '18%', '9%'],
    [2801, '28.01%', '14.005%'],
    [10000, '100%', '50%'],
  ];
  for (const [bp, percent, half] of cases) {
    assert.equal(percentLabel(bp), percent, `percent of ${bp}`);
    assert.equal(halfRateLabel(bp), half, `half of ${bp}`);
  }
  for (const bad of [-1, 2.5, '500', null, undefined, NaN, 2 ** 53]) {
    for (const fn of [percentLabel, halfRateLabel]) {
      assert.throws(() => fn(bad), { name: 'TypeError', message: 'Basis points must be a non-negative integer' });
    }
  }
});

test('due, paid and partly paid follow the bill block when its amounts are trustworthy', () => {
  const cases = [
    // name, order, due, paid, partly
    ['no order', undefined, 0, 0, false],
    ['no bill block, unpaid', order(), 50000, 0, false],
    ['no bill block, paid', order({ payment_status: 'paid' }), 0, 50000, false],
    ['cancelled', order({ status: 'cancelled', billing: plainBlock() }), 0, 0, false],
    ['partly paid', order({ payment_status: 'partially_paid', billing: plainBlock({ paid_minor: 20000, due_minor: 30000 }) }), 30000, 20000, true],
    ['amounts as text are not trusted', order({ billing: plainBlock({ due_minor: '1', paid_minor: '2' }) }), 50000, 0, false],
  ];
  for (const [name, o, due, paid, partly] of cases) {
    assert.equal(orderDue(o), due, `due: ${name}`);
    assert.equal(orderPaid(o), paid, `paid: ${name}`);
    assert.equal(isPartlyPaid(o), partly, `partly: ${name}`);
  }
});

test('invoiceRef prefers the bill block, then the order, and is frozen', () => {
  const tax = invoiceRef(order({ invoice_number: 'X', billing: plainBlock({ invoice_number: 'INV-7', invoice_kind: 'tax_invoice' }) }));
  assert.deepEqual(tax, { number: 'INV-7', tax: true });
  assert.ok(Object.isFrozen(tax));
  assert.deepEqual(invoiceRef(order({ billing: plainBlock({ invoice_number: 'B00012' }) })), { number: 'B00012', tax: false });
  assert.deepEqual(invoiceRef(order({ invoice_number: 'B9', billing: plainBlock() })), { number: 'B9', tax: false });
  assert.equal(invoiceRef(order({ invoice_number: '' })), null);
  assert.equal(invoiceRef(undefined), null);
});

test('billRows of a plain, a partly paid and a fully paid bill', () => {
  assert.deepEqual(shape(billRows(order())), [['Total', 50000, 'total']]);
  assert.deepEqual(shape(billRows(order({ billing: plainBlock() }))), [
    ['Subtotal', 50000, 'line'], ['Total', 50000, 'total'],
  ]);
  assert.deepEqual(shape(billRows(order({ billing: plainBlock({ paid_minor: 20000, due_minor: 30000 }) }))), [
    ['Subtotal', 50000, 'line'], ['Total', 50000, 'total'],
    ['Paid so far', -20000, 'deduct'], ['Balance due', 30000, 'total'],
  ]);
  // Settled: nothing due, so no balance rows.
  assert.deepEqual(shape(billRows(order({ payment_status: 'paid', billing: plainBlock({ paid_minor: 50000, due_minor: 0 }) }))), [
    ['Subtotal', 50000, 'line'], ['Total', 50000, 'total'],
  ]);
});

test('billRows lays out discount, service charge, GST and round off in order', () => {
  const rows = billRows(order({
    subtotal_minor: 100000, total_minor: 99750,
    billing: plainBlock({
      discount_minor: 10000, discount_kind: 'percent', discount_value: 1000, discount_reason: 'Regular',
      service_charge_minor: 4500, service_charge_bp: 500,
      tax_mode: 'gst', taxable_minor: 94500,
      tax_lines: [{ rate_bp: 500, tax_minor: 4725, cgst_minor: 2363, sgst_minor: 2362 }, { rate_bp: 1800, tax_minor: 0, cgst_minor: 0, sgst_minor: 0 }],
      round_off_minor: 25,
    }),
  }));
  assert.deepEqual(shape(rows), [
    ['Subtotal', 100000, 'line'],
    ['Discount (10%) · Regular', -10000, 'deduct'],
    ['Service charge (5%)', 4500, 'line'],
    ['Taxable value', 94500, 'muted'],
    ['CGST @ 2.5%', 2363, 'line'],
    ['SGST @ 2.5%', 2362, 'line'],
    ['Round off', 25, 'line'],
    ['Total', 99750, 'total'],
  ]);
  // Prices including tax show the taxable value even without taxed lines;
  // the tax rows are then only information.
  const inclusive = billRows(order({ billing: plainBlock({ tax_mode: 'gst', prices_include_tax: true, taxable_minor: 47619 }) }));
  assert.deepEqual(shape(inclusive), [
    ['Subtotal', 50000, 'line'], ['Taxable value (prices include GST)', 47619, 'muted'], ['Total', 50000, 'total'],
  ]);
  // The same tax lines without gst mode draw nothing.
  assert.equal(billRows(order({ billing: plainBlock({ tax_lines: [{ rate_bp: 500, tax_minor: 10 }] }) })).length, 2);
});

test('billRows draws the rows it can from a bill block with missing figures instead of failing', () => {
  const rows = billRows(order({
    billing: plainBlock({ service_charge_minor: 1000, service_charge_bp: undefined, discount_minor: 500, discount_kind: 'percent', discount_value: null }),
  }));
  assert.deepEqual(shape(rows).map((r) => r[0]), ['Subtotal', 'Discount', 'Service charge', 'Total']);
});

test('documentTitle names each document', () => {
  const cases = [
    ['kot of a paid order', order({ payment_status: 'paid' }), 'kot', 'KITCHEN ORDER TICKET'],
    ['unpaid bill without tax', order({ billing: plainBlock() }), 'bill', 'UNPAID BILL'],
    ['unpaid bill with gst', order({ billing: plainBlock({ tax_mode: 'gst' }) }), 'bill', 'PRO-FORMA BILL (NOT A TAX INVOICE)'],
    ['receipt without tax invoice', order({ billing: plainBlock() }), 'receipt', 'BILL / RECEIPT'],
    ['bill of a paid order', order({ payment_status: 'paid', billing: plainBlock({ invoice_kind: 'tax_invoice' }) }), 'bill', 'TAX INVOICE'],
    ['receipt without a bill block', order(), 'receipt', 'BILL / RECEIPT'],
  ];
  for (const [name, o, type, title] of cases) assert.equal(documentTitle(o, type), title, name);
});

test('hsnFor finds the code of a line in the bill block', () => {
  const o = order({ billing: plainBlock({ lines: [{ order_item_id: 'l1', hsn_sac: '996331' }, { order_item_id: 'l2', hsn_sac: '' }] }) });
  assert.equal(hsnFor(o, { id: 'l1' }), '996331');
  assert.equal(hsnFor(o, { id: 'l2' }), '');
  assert.equal(hsnFor(order(), { id: 'l1' }), '');
});

test('combinedReceipt keeps each ticket and shows what this payment collected', () => {
  const ticket = (id, total, payments) => order({
    id, number: id, total_minor: total, subtotal_minor: total, payment_status: 'paid',
    payments, billing: plainBlock({ paid_minor: payments.reduce((s, p) => s + p.amount_minor, 0), due_minor: 0 }),
  });
  const answer = {
    orders: [ticket('1001', 32000, [{ amount_minor: 32000 }]), ticket('1002', 12000, [{ amount_minor: 2000 }, { amount_minor: 10000 }])],
    total_minor: 42000, change_minor: 8000,
  };
  const receipt = combinedReceipt(answer, { method: 'cash', amount_minor: 42000, tendered_minor: 50000 }, 'Table 3');
  assert.equal(receipt.number, 'Table 3 combined bill');
  assert.deepEqual(receipt.tickets.map((t) => t.number), ['1001', '1002']);
  assert.deepEqual(shape(receipt.rows), [
    ['Tickets total', 44000, 'line'], ['Paid earlier', -2000, 'deduct'], ['Combined total', 42000, 'total'],
  ]);
  assert.deepEqual(receipt.payment, { method: 'cash', amount_minor: 42000, tendered_minor: 50000, change_minor: 8000 });
  const card = combinedReceipt({ ...answer, orders: answer.orders.slice(0, 1), total_minor: 32000, change_minor: 0 }, { method: 'card' }, 'Table 3');
  assert.deepEqual(shape(card.rows), [['Combined total', 32000, 'total']]);
  assert.equal(card.payment.tendered_minor, 32000);
});
