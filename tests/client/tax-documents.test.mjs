import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  sellerLines, supplyLines, generatedStatement, againstLine, creditNoteRateRows, canBillTo, billToBody, billToLines,
} from '../../assets/rules/tax-documents.js';
import { documentTitle } from '../../assets/rules/invoicing.js';

const taxInvoice = (billing = {}, extra = {}) => ({
  number: '1001', status: 'served', payment_status: 'paid',
  billing: {
    tax_mode: 'gst', invoice_kind: 'tax_invoice', invoice_number: 'INV/2627/000007', invoice_date: '2027-01-02',
    seller_legal_name: 'Spice Route Foods Pvt Ltd', seller_address: '12, 100 Feet Road, Bengaluru',
    seller_gstin: '29ABCDE1234F1Z5', seller_state: 'Karnataka (29)', seller_fssai: '11223344556677',
    place_of_supply: 'Karnataka (29)', reverse_charge: false, invoice_cancelled: false,
    ...billing,
  },
  ...extra,
});
const plainBill = () => ({
  number: '1002', status: 'served', payment_status: 'paid',
  billing: { tax_mode: 'none', invoice_kind: 'bill', invoice_number: 'B-17', seller_fssai: '11223344556677' },
});

test('the seller block and the supply statements of a tax invoice', () => {
  assert.deepEqual(sellerLines(taxInvoice()), [
    'Spice Route Foods Pvt Ltd', '12, 100 Feet Road, Bengaluru', 'GSTIN: 29ABCDE1234F1Z5', 'State: Karnataka (29)',
    'FSSAI Lic. No: 11223344556677',
  ]);
  assert.deepEqual(supplyLines(taxInvoice()), ['Place of supply: Karnataka (29)', 'Reverse charge: No']);
  // Parts that are missing print nothing; a plain bill has no supply statements.
  assert.deepEqual(sellerLines(taxInvoice({ seller_address: '  ', seller_state: '' })), [
    'Spice Route Foods Pvt Ltd', 'GSTIN: 29ABCDE1234F1Z5', 'FSSAI Lic. No: 11223344556677',
  ]);
  assert.deepEqual(sellerLines(plainBill()), ['FSSAI Lic. No: 11223344556677']);
  assert.deepEqual(supplyLines(plainBill()), []);
  assert.deepEqual(sellerLines({}), []);
  // A delivery platform's order states who pays its tax instead.
  const statement = 'GST on this supply is paid by Swiggy (GSTIN 29AAACR5055K1Z3) under section 9(5) of the CGST Act.';
  const platformOrder = taxInvoice({
    invoice_kind: 'bill', invoice_number: '', place_of_supply: 'Karnataka (29)',
    platform_supply: { name: 'Swiggy', gstin: '29AAACR5055K1Z3', statement },
  });
  assert.deepEqual(supplyLines(platformOrder), [statement]);
  assert.equal(generatedStatement(platformOrder, 'receipt'), '');
});

test('only a tax document closes with the computer-generated statement', () => {
  const cases = [
    ['a paid tax invoice', taxInvoice(), 'bill', 'This is a computer-generated invoice.'],
    ['its receipt', taxInvoice(), 'receipt', 'This is a computer-generated invoice.'],
    ['an unpaid GST bill is a pro-forma', taxInvoice({}, { payment_status: 'unpaid' }), 'bill', ''],
    ['a cancelled invoice', taxInvoice({ invoice_cancelled: true }, { status: 'cancelled', payment_status: 'unpaid' }), 'bill',
      'This is a computer-generated invoice.'],
    ['a credit note', taxInvoice(), 'credit_note', 'This is a computer-generated credit note.'],
    ['a plain bill', plainBill(), 'receipt', ''],
    ['a plain refund slip', plainBill(), 'credit_note', ''],
  ];
  for (const [name, order, type, statement] of cases) assert.equal(generatedStatement(order, type), statement, name);
  assert.equal(documentTitle(taxInvoice({ invoice_cancelled: true }, { status: 'cancelled' }), 'bill'), 'CANCELLED');
  assert.equal(documentTitle(taxInvoice({ invoice_cancelled: true }, { status: 'cancelled' }), 'kot'), 'KITCHEN ORDER TICKET');
});

test('a credit note names the invoice and its date, and each rate with its SAC', () => {
  assert.equal(againstLine(taxInvoice()), 'Against invoice INV/2627/000007 dated 02-01-2027');
  assert.equal(againstLine(taxInvoice({ invoice_date: '' })), 'Against invoice INV/2627/000007');
  assert.equal(againstLine(plainBill()), 'Against bill B-17');
  assert.equal(againstLine({ billing: {} }), '');
  const rows = creditNoteRateRows({
    tax_rows: [
      { rate_bp: 500, hsn_sac: '9963', taxable_minor: 7732, cgst_minor: 194, sgst_minor: 193 },
      { rate_bp: 1800, hsn_sac: '', taxable_minor: 1594, cgst_minor: 144, sgst_minor: 143 },
      { rate_bp: -1 }, 'junk',
    ],
  });
  assert.deepEqual(rows.map((row) => [row.heading, row.amounts.map((a) => [a.label, a.amount])]), [
    ['SAC 9963 · GST 5%', [['Taxable value', 7732], ['CGST @ 2.5%', 194], ['SGST @ 2.5%', 193]]],
    ['GST 18%', [['Taxable value', 1594], ['CGST @ 9%', 144], ['SGST @ 9%', 143]]],
  ]);
  assert.deepEqual(creditNoteRateRows({}), []);
});

test('a business is named on a tax invoice before settlement, its GSTIN checked', () => {
  const open = taxInvoice({}, { payment_status: 'unpaid', version: 3, total_minor: 33600 });
  const body = billToBody({ name: ' Acme Traders Pvt Ltd ', gstin: ' 29aaacr5055k1z3 ', address: ' 4 Residency Road ' }, open);
  assert.deepEqual(body, { name: 'Acme Traders Pvt Ltd', gstin: '29AAACR5055K1Z3', address: '4 Residency Road', version: 3 });
  assert.deepEqual(billToBody({ name: ' ', gstin: '', address: '' }, open), { name: '', gstin: '', address: '', version: 3 });
  const good = { name: 'Acme', gstin: '29AAACR5055K1Z3', address: '4 Residency Road' };
  const cases = [
    ['no name', { name: '' }, /legal name/],
    ['no address', { address: ' ' }, /address/],
    ['one character changed', { gstin: '29AAACR5055K1Z4' }, /check character is wrong: it should be 3/],
    ['not a GSTIN', { gstin: '29AAACR5055' }, /15-character GSTIN/],
    ['unregistered on a small bill', { gstin: '' }, /₹50,000 or more/],
  ];
  for (const [name, change, message] of cases) assert.throws(() => billToBody({ ...good, ...change }, open), { message }, name);
  const large = { ...open, total_minor: 5000000 };
  assert.equal(billToBody({ ...good, gstin: '' }, large).gstin, '');
  assert.throws(() => billToBody({ ...good, gstin: '' }, { ...open, total_minor: 4999999 }), /₹50,000/);

  const roles = [
    ['cashier, open tax invoice', open, 'cashier', true],
    ['manager', open, 'manager', true],
    ['captain', open, 'captain', false],
    ['settled', taxInvoice(), 'cashier', false],
    ['cancelled', { ...open, status: 'cancelled' }, 'cashier', false],
    ['plain bill', { ...plainBill(), payment_status: 'unpaid' }, 'cashier', false],
  ];
  for (const [name, order, role, allowed] of roles) assert.equal(canBillTo(order, role), allowed, name);
});

test('the Bill to block prints the named customer', () => {
  const to = { name: 'Acme Traders Pvt Ltd', gstin: '29AAACR5055K1Z3', address: '4 Residency Road', state: 'Karnataka (29)' };
  assert.deepEqual(billToLines(taxInvoice({ bill_to: to })),
    ['Bill to', 'Acme Traders Pvt Ltd', '4 Residency Road', 'GSTIN: 29AAACR5055K1Z3', 'State: Karnataka (29)']);
  assert.deepEqual(billToLines(taxInvoice({ bill_to: { ...to, gstin: '', state: '' } })), ['Bill to', 'Acme Traders Pvt Ltd', '4 Residency Road']);
  assert.deepEqual(billToLines(taxInvoice()), []);
  assert.deepEqual(billToLines(taxInvoice({ bill_to: { name: ' ' } })), []);
});
