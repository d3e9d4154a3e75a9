import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  orderDue, orderPaid, isPartlyPaid, invoiceRef, percentLabel, halfRateLabel, billRows, documentTitle, hsnFor,
  combinedReceipt, TAX_MODES, ROUND_STEPS, parsePercent, settingsBody, adjustmentBody, voidLinesBody,
  voidPaymentBody, refundBody, refundable, canAdjustBill, canVoidLines, canVoidPayment, canRefund,
} from '../../assets/rules/invoicing.js';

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

test('the tax modes and rounding steps are offered in their order', () => {
  assert.deepEqual(TAX_MODES.map((m) => [m.value, m.label]), [['none', 'Without tax'], ['gst', 'With tax (GST)']]);
  assert.deepEqual(ROUND_STEPS.map((s) => s.value), [0, 100, 500, 1000, 50]);
  assert.equal(ROUND_STEPS.at(-1).label, 'Nearest 50 paise');
});

test('parsePercent reads typed text into basis points exactly', () => {
  const passes = [
    // text, max, bp
    ['12.5', undefined, 1250],
    ['12.5%', undefined, 1250],
    [' 12.5 % ', undefined, 1250],
    ['2.25', undefined, 225],
    ['0.07', undefined, 7],
    ['100', undefined, 10000],
    ['25', 2500, 2500],
    ['50', 5000, 5000],
    // 0.29 and 1.15 are where a float multiplication by 100 lands a hair off.
    ['0.29', undefined, 29],
    ['1.15', undefined, 115],
  ];
  for (const [text, max, bp] of passes) assert.equal(parsePercent(text, max), bp, text);
  const fails = [
    ['12.555', undefined, 'Enter a percentage with up to two decimals'],
    ['-1', undefined, 'Enter a percentage with up to two decimals'],
    ['', undefined, 'Enter a percentage with up to two decimals'],
    ['1e2', undefined, 'Enter a percentage with up to two decimals'],
    ['12.5%%', undefined, 'Enter a percentage with up to two decimals'],
    ['.5', undefined, 'Enter a percentage with up to two decimals'],
    ['25.01', 2500, 'Percentage must be at most 25%'],
    ['50.5', 5000, 'Percentage must be at most 50%'],
    ['100.01', undefined, 'Percentage must be at most 100%'],
    ['99999999999999999999', undefined, 'Percentage must be at most 100%'],
  ];
  for (const [text, max, message] of fails) assert.throws(() => parsePercent(text, max), { message }, text);
});

const gstForm = (extra = {}) => ({
  tax_mode: 'gst', prices_include_tax: false, default_tax_rate_id: 'r5', service_charge: '5',
  round_to_minor: '100', cashier_max_discount: '10', invoice_prefix: 'INV', legal_name: ' Spice Route Foods Pvt Ltd ',
  gstin: '27AAAAA0000A1Z5', fssai_number: '11521999000123', ...extra,
});

test('settingsBody builds the change in order and refuses bad fields first to last', () => {
  const body = settingsBody(gstForm({ prices_include_tax: true, gstin: ' 27aaaaa0000a1z5 ', fssai_number: '115 2199 9000 123' }), 7);
  assert.deepEqual(Object.entries(body), Object.entries({
    tax_mode: 'gst', prices_include_tax: true, default_tax_rate_id: 'r5', service_charge_bp: 500, round_to_minor: 100,
    cashier_max_discount_bp: 1000, invoice_prefix: 'INV', legal_name: 'Spice Route Foods Pvt Ltd',
    gstin: '27AAAAA0000A1Z5', fssai_number: '11521999000123', version: 7,
  }));
  // Without tax: no tax fields are checked, and none is sent as set.
  const plain = settingsBody(gstForm({
    tax_mode: 'none', prices_include_tax: true, legal_name: '', gstin: 'not-a-gstin', service_charge: '', cashier_max_discount: '', round_to_minor: '',
  }), 3);
  assert.equal(plain.prices_include_tax, false);
  assert.equal(plain.default_tax_rate_id, '');
  assert.equal(plain.gstin, 'NOT-A-GSTIN');
  assert.deepEqual([plain.service_charge_bp, plain.cashier_max_discount_bp, plain.round_to_minor], [0, 0, 0]);
  for (const prefix of ['A1B2', 'INV', '9']) assert.equal(settingsBody(gstForm({ invoice_prefix: prefix }), 1).invoice_prefix, prefix);
  assert.equal(settingsBody(gstForm({ round_to_minor: 50 }), 1).round_to_minor, 50);

  const cases = [
    ['unknown mode', { tax_mode: 'vat' }, 'Choose with tax or without tax'],
    ['prefix with a slash', { invoice_prefix: 'IN/V' }, 'Invoice prefix must be 1–4 letters or digits'],
    ['empty prefix', { invoice_prefix: '  ' }, 'Invoice prefix must be 1–4 letters or digits'],
    ['five-character prefix', { invoice_prefix: 'INVCE' }, 'Invoice prefix must be 1–4 letters or digits'],
    ['service charge above 25%', { service_charge: '25.01' }, 'Percentage must be at most 25%'],
    ['discount limit not a number', { cashier_max_discount: 'ten' }, 'Enter a percentage with up to two decimals'],
    ['rounding step not offered', { round_to_minor: '200' }, 'Choose a rounding step'],
    ['13-digit FSSAI', { fssai_number: '1152199900012' }, 'The FSSAI licence or registration number has 14 digits'],
    ['empty legal name with gst', { legal_name: '  ' }, 'Enter the registered legal name for tax invoices'],
    ['14-character GSTIN', { gstin: '27AAAAA0000A1Z' }, 'Enter a valid 15-character GSTIN'],
    ['GSTIN without the Z', { gstin: '27AAAAA0000A1Y5' }, 'Enter a valid 15-character GSTIN'],
    // The prefix is checked before the service charge, the charge before the rounding.
    ['first failure decides', { invoice_prefix: '', service_charge: '99', round_to_minor: '7' }, 'Invoice prefix must be 1–4 letters or digits'],
  ];
  for (const [name, extra, message] of cases) assert.throws(() => settingsBody(gstForm(extra), 1), { message }, name);
});

test('settingsBody asks for the outlet address with GST while the outlet has none', () => {
  const message = 'Enter the outlet’s address for tax invoices';
  assert.throws(() => settingsBody(gstForm({ address_required: true, address: '  ' }), 1), { message });
  assert.equal(settingsBody(gstForm({ address_required: true, address: ' 1 MG Road ' }), 1).address, '1 MG Road');
  // An outlet that has one sends none; without GST it is neither asked for nor sent.
  assert.equal('address' in settingsBody(gstForm({ address_required: false }), 1), false);
  assert.equal('address' in settingsBody(gstForm({ tax_mode: 'none', address_required: true, address: 'x' }), 1), false);
  assert.throws(() => settingsBody(gstForm({ address: 'x'.repeat(241) }), 1), { message: 'The address has at most 240 characters' });
});

const billOrder = (extra = {}, block = {}) => order({
  version: 4, status: 'served', subtotal_minor: 50000,
  items: [{ id: 'l1', name: 'Paneer Tikka', quantity: 2, unit_price_minor: 15000 }, { id: 'l2', name: 'Masala Chai', quantity: 1, unit_price_minor: 20000 }],
  payments: [], billing: plainBlock(block), ...extra,
});

test('adjustmentBody: discounts, waivers and removing a discount', () => {
  const o = billOrder();
  const cases = [
    // input, body
    [{ kind: 'percent', value: '12.5', reason: ' regular guest ' }, { discount_kind: 'percent', discount_value: 1250, reason: 'regular guest', waive_service_charge: false, version: 4 }],
    [{ kind: 'percent', value: '100%', reason: 'staff meal' }, { discount_kind: 'percent', discount_value: 10000, reason: 'staff meal', waive_service_charge: false, version: 4 }],
    [{ kind: 'amount', value: '499.99', reason: 'late food' }, { discount_kind: 'amount', discount_value: 49999, reason: 'late food', waive_service_charge: false, version: 4 }],
    [{ kind: 'none', value: 'anything', reason: '', waive: false }, { discount_kind: '', discount_value: 0, reason: '', waive_service_charge: false, version: 4 }],
    [{ kind: '', value: '', reason: 'slow service', waive: true }, { discount_kind: '', discount_value: 0, reason: 'slow service', waive_service_charge: true, version: 4 }],
  ];
  for (const [input, body] of cases) assert.deepEqual(adjustmentBody(input, o), body, JSON.stringify(input));
  const fails = [
    [{ kind: 'amount', value: '500', reason: 'free meal' }, 'Discount must leave something to pay'],
    [{ kind: 'amount', value: '99999999999999999999', reason: 'free meal' }, 'Discount must leave something to pay'],
    [{ kind: 'amount', value: '0.00', reason: 'none at all' }, 'Discount must be more than zero'],
    [{ kind: 'percent', value: '0', reason: 'none at all' }, 'Discount must be more than zero'],
    [{ kind: 'amount', value: '1.234', reason: 'rounding' }, 'Enter a discount amount with up to two decimals'],
    [{ kind: 'amount', value: '-5', reason: 'rounding' }, 'Enter a discount amount with up to two decimals'],
    [{ kind: 'percent', value: '100.5', reason: 'rounding' }, 'Percentage must be at most 100%'],
    [{ kind: 'percent', value: '10', reason: ' ab ' }, 'Give a short reason for the audit trail'],
    [{ kind: 'none', value: '', reason: '', waive: true }, 'Give a short reason for the audit trail'],
  ];
  for (const [input, message] of fails) assert.throws(() => adjustmentBody(input, o), { message }, JSON.stringify(input));
});

test('voidLinesBody: quantities per line, one line left, the reason last', () => {
  const o = billOrder();
  assert.deepEqual(voidLinesBody(o, { l1: 1 }, ' wrong dish '), { lines: [{ order_item_id: 'l1', quantity: 1 }], reason: 'wrong dish', version: 4 });
  assert.deepEqual(voidLinesBody(o, new Map([['l1', '2'], ['l2', '']]), 'sent back'),
    { lines: [{ order_item_id: 'l1', quantity: 2 }], reason: 'sent back', version: 4 });
  const fails = [
    [{ l1: 2, l2: 1 }, 'ok reason', 'That would void every item. Cancel the ticket instead.'],
    [{ l1: 1.5 }, 'ok reason', 'Paneer Tikka: void between 0 and 2'],
    [{ l1: '1.5' }, 'ok reason', 'Paneer Tikka: void between 0 and 2'],
    [{ l1: 3 }, 'ok reason', 'Paneer Tikka: void between 0 and 2'],
    [{ l2: -1 }, 'ok reason', 'Masala Chai: void between 0 and 1'],
    [{}, 'ok reason', 'Choose at least one item to void'],
    [{ l1: 0, l2: '0' }, 'ok reason', 'Choose at least one item to void'],
    // The reason is checked after the quantities.
    [{ l1: 9 }, '', 'Paneer Tikka: void between 0 and 2'],
    [{ l1: 1 }, ' no', 'Give a short reason (at least 3 characters) for the audit trail'],
  ];
  for (const [quantities, reason, message] of fails) {
    assert.throws(() => voidLinesBody(o, quantities, reason), { message }, JSON.stringify(quantities));
  }
  assert.deepEqual(voidPaymentBody(o, ' wrong terminal '), { reason: 'wrong terminal', version: 4 });
  assert.throws(() => voidPaymentBody(o, 'x'), { message: 'Give a short reason (at least 3 characters) for the audit trail' });
});

test('refundBody: the refundable bound to the paisa, the method and an optional reference', () => {
  const paid = billOrder({ payment_status: 'paid' }, { paid_minor: 50000, refunded_minor: 5000, due_minor: 0 });
  assert.equal(refundable(paid), 45000);
  assert.deepEqual(refundBody({ method: 'upi', amount: '450', reason: 'dish returned', reference: ' UPI-77 ' }, paid),
    { method: 'upi', amount_minor: 45000, reason: 'dish returned', version: 4, reference: 'UPI-77' });
  assert.deepEqual(refundBody({ method: 'cash', amount: '0.01', reason: 'overcharged', reference: '  ' }, paid),
    { method: 'cash', amount_minor: 1, reason: 'overcharged', version: 4 });
  const fails = [
    [{ method: 'cheque', amount: '10', reason: 'returned' }, 'Choose how the money is returned'],
    [{ method: 'card', amount: '10.001', reason: 'returned' }, 'Enter an amount with up to two decimals'],
    [{ method: 'card', amount: '450.01', reason: 'returned' }, 'Refund between ₹0.01 and the refundable 450.00'],
    [{ method: 'card', amount: '0', reason: 'returned' }, 'Refund between ₹0.01 and the refundable 450.00'],
    [{ method: 'card', amount: '450', reason: '  ' }, 'Give a short reason (at least 3 characters) for the audit trail'],
  ];
  for (const [input, message] of fails) assert.throws(() => refundBody(input, paid), { message }, JSON.stringify(input));
  assert.throws(() => refundBody({ method: 'cash', amount: '1', reason: 'returned' }, billOrder()),
    { message: 'Refund between ₹0.01 and the refundable 0.00' });
});

test('who sees which correction', () => {
  const fresh = billOrder({ status: 'new' });
  const accepted = billOrder({ status: 'accepted' });
  const partly = billOrder({ payment_status: 'partially_paid', payments: [{ id: 'p1', method: 'cash', amount_minor: 10000 }, { id: 'p2', method: 'card', amount_minor: 500, voided_at: '2026-12-15T10:00:00Z' }] }, { paid_minor: 10000, due_minor: 40000 });
  const paid = billOrder({ payment_status: 'paid', payments: [{ id: 'p1', method: 'cash', amount_minor: 50000 }] }, { paid_minor: 50000, due_minor: 0 });
  const refunded = billOrder({ payment_status: 'paid' }, { paid_minor: 50000, refunded_minor: 50000, due_minor: 0 });
  const cancelled = billOrder({ status: 'cancelled' });
  const noBlock = order({ status: 'new', billing: undefined });
  const cases = [
    // name, order, role, adjust, void lines, refund
    ['cashier, new', fresh, 'cashier', true, true, false],
    ['cashier, accepted', accepted, 'cashier', true, false, false],
    ['captain, new', fresh, 'captain', false, true, false],
    ['captain, accepted', accepted, 'captain', false, false, false],
    ['manager, accepted', accepted, 'manager', true, true, false],
    ['kitchen', fresh, 'kitchen', false, false, false],
    ['owner, something paid', partly, 'owner', false, false, false],
    ['owner, paid', paid, 'owner', false, false, true],
    ['manager, paid', paid, 'manager', false, false, true],
    ['cashier, paid', paid, 'cashier', false, false, false],
    ['owner, fully refunded', refunded, 'owner', false, false, false],
    ['owner, cancelled', cancelled, 'owner', false, false, false],
    ['owner, no bill block', noBlock, 'owner', false, false, false],
  ];
  for (const [name, o, role, adjust, lines, refund] of cases) {
    assert.equal(canAdjustBill(o, role), adjust, `adjust: ${name}`);
    assert.equal(canVoidLines(o, role), lines, `void lines: ${name}`);
    assert.equal(canRefund(o, role), refund, `refund: ${name}`);
  }
  const [live, voided] = partly.payments;
  assert.equal(canVoidPayment(partly, live, 'manager'), true);
  assert.equal(canVoidPayment(partly, live, 'cashier'), false);
  assert.equal(canVoidPayment(partly, voided, 'owner'), false);
  assert.equal(canVoidPayment(partly, { id: 'elsewhere' }, 'owner'), false);
  assert.equal(canVoidPayment(paid, paid.payments[0], 'owner'), false);
});
