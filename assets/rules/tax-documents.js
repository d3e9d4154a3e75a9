// What tax invoices and credit notes print beyond the bill rows: the seller
// block, the supply statements, a credit note's rows per rate and the
// closing statement. Pure: each takes the order record the edge answered.
import { halfRateLabel, percentLabel, invoiceRef, documentTitle } from './invoicing.js';
import { documentDate } from './gst.js';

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

/** A tax invoice's place of supply and reverse-charge statement. */
export function supplyLines(order) {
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
