// What tax invoices and credit notes print beyond the bill rows: the seller
// block, the supply statements, a credit note's rows per rate and the
// closing statement. Pure: each takes the order record the edge answered.
import { halfRateLabel, percentLabel, invoiceRef, documentTitle } from './invoicing.js';
import { documentDate, gstinProblem } from './gst.js';

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value) => (typeof value === 'string' ? value.trim() : '');
const minor = (value) => (Number.isSafeInteger(value) ? value : 0);
const block = (order) => (isObject(order?.billing) ? order.billing : {});
const isTaxInvoice = (order) => block(order).invoice_kind === 'tax_invoice';

/** The seller's lines of a bill, an invoice or a credit note, each only when known. */
export function sellerLines(order) {
  const b = block(order);
  const lines = [
    text(b.seller_legal_name),
    text(b.seller_address),
    text(b.seller_gstin) ? `GSTIN: ${text(b.seller_gstin)}` : '',
    text(b.seller_gstin) && text(b.seller_state) ? `State: ${text(b.seller_state)}` : '',
    text(b.seller_fssai) ? `FSSAI Lic. No: ${text(b.seller_fssai)}` : '',
  ];
  return Object.freeze(lines.filter((line) => line !== ''));
}

/**
 * A tax invoice's place of supply and reverse-charge statement, or, for an
 * order through a delivery platform, the statement that the platform pays the tax.
 */
export function supplyLines(order) {
  const platform = block(order).platform_supply;
  if (isObject(platform) && text(platform.statement)) return Object.freeze([text(platform.statement)]);
  const place = text(block(order).place_of_supply);
  if (!isTaxInvoice(order) || place === '') return Object.freeze([]);
  return Object.freeze([`Place of supply: ${place}`, 'Reverse charge: No']);
}

/**
 * The closing statement of a printed tax document (type bill, receipt or
 * credit_note), or '' for anything that is not one, a pro-forma bill included.
 */
export function generatedStatement(order, type) {
  if (!isTaxInvoice(order)) return '';
  if (type === 'credit_note') return 'This is a computer-generated credit note.';
  const title = documentTitle(order, type);
  return title === 'TAX INVOICE' || title === 'CANCELLED' ? 'This is a computer-generated invoice.' : '';
}

/** "Against invoice INV/2627/000001 dated 02-01-2027" (the date when known), or '' without a number. */
export function againstLine(order) {
  const ref = invoiceRef(order);
  if (!ref) return '';
  const date = ref.tax ? documentDate(block(order).invoice_date) : '';
  return `Against ${ref.tax ? 'invoice' : 'bill'} ${ref.number}${date ? ` dated ${date}` : ''}`;
}

/**
 * A credit note's rows per rate: a heading "SAC ${code} · GST ${rate}" and
 * its taxable value, CGST and SGST as { label, amount } rows.
 */
export function creditNoteRateRows(refund) {
  const rows = (Array.isArray(refund?.tax_rows) ? refund.tax_rows : [])
    .filter((row) => isObject(row) && Number.isSafeInteger(row.rate_bp) && row.rate_bp >= 0);
  return Object.freeze(rows.map((row) => {
    const half = halfRateLabel(row.rate_bp);
    const code = text(row.hsn_sac);
    return Object.freeze({
      heading: `${code ? `SAC ${code} · ` : ''}GST ${percentLabel(row.rate_bp)}`,
      amounts: Object.freeze([
        Object.freeze({ label: 'Taxable value', amount: minor(row.taxable_minor) }),
        Object.freeze({ label: `CGST @ ${half}`, amount: minor(row.cgst_minor) }),
        Object.freeze({ label: `SGST @ ${half}`, amount: minor(row.sgst_minor) }),
      ]),
    });
  }));
}

const BILL_TO_ROLES = new Set(['owner', 'manager', 'cashier']);
/** From this bill total (in paise) an unregistered customer may be named on the invoice. */
export const UNREGISTERED_FROM_MINOR = 5000000;

/** Whether the role may name the customer of this order's tax invoice: before settlement only. */
export function canBillTo(order, role) {
  return BILL_TO_ROLES.has(role) && isTaxInvoice(order) && order.status !== 'cancelled' && order.payment_status !== 'paid';
}

/**
 * The customer named on a tax invoice: name, GSTIN and address as typed.
 * All three empty clears it; a customer without a GSTIN is named only on a
 * bill of ₹50,000 or more.
 */
export function billToBody({ name, gstin, address } = {}, order) {
  const body = {
    name: String(name ?? '').trim(),
    gstin: String(gstin ?? '').trim().toUpperCase(),
    address: String(address ?? '').trim(),
    version: order?.version,
  };
  if (body.name === '' && body.gstin === '' && body.address === '') return body;
  if (body.name === '') throw new Error('Enter the customer’s legal name');
  if (body.name.length > 120) throw new Error('The name has at most 120 characters');
  if (body.address === '') throw new Error('Enter the customer’s address');
  if (body.address.length > 240) throw new Error('The address has at most 240 characters');
  if (body.gstin !== '') {
    const problem = gstinProblem(body.gstin);
    if (problem) throw new Error(problem);
  } else if (!(minor(order?.total_minor) >= UNREGISTERED_FROM_MINOR)) {
    throw new Error('Enter the customer’s GSTIN. Without one, a customer is named on bills of ₹50,000 or more only.');
  }
  return body;
}

/** The "Bill to" block of a tax invoice or its credit note, empty when nobody is named. */
export function billToLines(order) {
  const to = block(order).bill_to;
  if (!isObject(to) || text(to.name) === '') return Object.freeze([]);
  const lines = [
    'Bill to',
    text(to.name),
    text(to.address),
    text(to.gstin) ? `GSTIN: ${text(to.gstin)}` : '',
    text(to.gstin) && text(to.state) ? `State: ${text(to.state)}` : '',
  ];
  return Object.freeze(lines.filter((line) => line !== ''));
}
