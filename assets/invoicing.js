// Bill presentation: what a bill, a receipt or a kitchen ticket shows of an
// order and its bill block. Pure: no page, no network, no shared state.
// Percentages are integer basis points and amounts integer minor units; no
// floating point touches either.

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const safe = (value) => Number.isSafeInteger(value);

function billing(order) {
  return isObject(order?.billing) ? order.billing : null;
}

function isPaid(order) {
  return order?.payment_status === 'paid';
}

/** Amount still to collect on an order, in minor units. */
export function orderDue(order) {
  if (!order || order.status === 'cancelled') return 0;
  const due = billing(order)?.due_minor;
  if (safe(due)) return due;
  if (isPaid(order)) return 0;
  return safe(order.total_minor) ? order.total_minor : 0;
}

/** Amount collected on an order so far, in minor units. */
export function orderPaid(order) {
  if (!order) return 0;
  const paid = billing(order)?.paid_minor;
  if (safe(paid)) return paid;
  if (isPaid(order)) return safe(order.total_minor) ? order.total_minor : 0;
  return 0;
}

/** True when some but not all of the bill was collected. */
export function isPartlyPaid(order) {
  return Boolean(order) && !isPaid(order) && orderPaid(order) > 0;
}

/** The bill's number and whether it is a tax invoice, or null when there is none. */
export function invoiceRef(order) {
  const block = billing(order);
  if (block && typeof block.invoice_number === 'string' && block.invoice_number !== '') {
    return Object.freeze({ number: block.invoice_number, tax: block.invoice_kind === 'tax_invoice' });
  }
  if (typeof order?.invoice_number === 'string' && order.invoice_number !== '') {
    return Object.freeze({ number: order.invoice_number, tax: false });
  }
  return null;
}

function checkBasisPoints(bp) {
  if (!safe(bp) || bp < 0) throw new TypeError('Basis points must be a non-negative integer');
}

// "05" → "05", "50" → "5", "125" → "125": a fraction's digits without trailing zeros.
function fractionDigits(value, width) {
  return String(value).padStart(width, '0').replace(/0+$/, '');
}

/** Basis points as a percentage: 500 → "5%", 1250 → "12.5%", 5 → "0.05%". */
export function percentLabel(bp) {
  checkBasisPoints(bp);
  const whole = Math.trunc(bp / 100);
  const rest = bp % 100;
  return rest === 0 ? `${whole}%` : `${whole}.${fractionDigits(rest, 2)}%`;
}

/** Half of a rate (the CGST or SGST share): 500 → "2.5%", 1800 → "9%", 25 → "0.125%". */
export function halfRateLabel(bp) {
  checkBasisPoints(bp);
  const whole = Math.trunc(bp / 200);
  const rest = bp % 200;
  return rest === 0 ? `${whole}%` : `${whole}.${fractionDigits(rest * 5, 3)}%`;
}

const row = (label, amount, kind) => Object.freeze({ label, amount, kind });

// An optional amount of the bill block: only a safe integer counts, anything
// else is no row rather than a screen that stops drawing.
const amountOf = (value) => (safe(value) ? value : 0);

function discountLabel(block) {
  let label = 'Discount';
  if (block.discount_kind === 'percent' && safe(block.discount_value) && block.discount_value >= 0) {
    label += ` (${percentLabel(block.discount_value)})`;
  }
  if (typeof block.discount_reason === 'string' && block.discount_reason !== '') {
    label += ` · ${block.discount_reason}`;
  }
  return label;
}

function serviceChargeLabel(block) {
  const bp = block.service_charge_bp;
  return safe(bp) && bp >= 0 ? `Service charge (${percentLabel(bp)})` : 'Service charge';
}

function taxRows(block) {
  if (block.tax_mode !== 'gst') return [];
  const inclusive = block.prices_include_tax === true;
  const lines = (Array.isArray(block.tax_lines) ? block.tax_lines : [])
    .filter((line) => isObject(line) && safe(line.tax_minor) && line.tax_minor > 0
      && safe(line.rate_bp) && line.rate_bp >= 0);
  if (lines.length === 0 && !inclusive) return [];
  const rows = [row(inclusive ? 'Taxable value (prices include GST)' : 'Taxable value', amountOf(block.taxable_minor), 'muted')];
  const kind = inclusive ? 'muted' : 'line';
  for (const line of lines) {
    const half = halfRateLabel(line.rate_bp);
    rows.push(row(`CGST @ ${half}`, amountOf(line.cgst_minor), kind));
    rows.push(row(`SGST @ ${half}`, amountOf(line.sgst_minor), kind));
  }
  return rows;
}

/** The rows of an order's bill: { label, amount (signed minor units), kind: line | deduct | muted | total }. */
export function billRows(order) {
  const block = billing(order);
  if (!block) return Object.freeze([row('Total', amountOf(order?.total_minor), 'total')]);
  const rows = [row('Subtotal', amountOf(order.subtotal_minor), 'line')];
  const discount = amountOf(block.discount_minor);
  if (discount !== 0) rows.push(row(discountLabel(block), -discount, 'deduct'));
  const service = amountOf(block.service_charge_minor);
  if (service !== 0) rows.push(row(serviceChargeLabel(block), service, 'line'));
  rows.push(...taxRows(block));
  const roundOff = amountOf(block.round_off_minor);
  if (roundOff !== 0) rows.push(row('Round off', roundOff, 'line'));
  rows.push(row('Total', amountOf(order.total_minor), 'total'));
  const paid = amountOf(block.paid_minor);
  const due = amountOf(block.due_minor);
  if (paid !== 0 && due !== 0) {
    rows.push(row('Paid so far', -paid, 'deduct'));
    rows.push(row('Balance due', due, 'total'));
  }
  return Object.freeze(rows);
}

/** The printed heading of a document: type is kot, bill or receipt. */
export function documentTitle(order, type) {
  if (type === 'kot') return 'KITCHEN ORDER TICKET';
  const block = billing(order);
  if (type === 'receipt' || isPaid(order)) {
    return block?.invoice_kind === 'tax_invoice' ? 'TAX INVOICE' : 'BILL / RECEIPT';
  }
  return block?.tax_mode === 'gst' ? 'PRO-FORMA BILL (NOT A TAX INVOICE)' : 'UNPAID BILL';
}

/** The HSN/SAC code the bill block gives an order line, or ''. */
export function hsnFor(order, line) {
  const lines = billing(order)?.lines;
  if (!Array.isArray(lines)) return '';
  const match = lines.find((entry) => isObject(entry) && entry.order_item_id === line?.id);
  return typeof match?.hsn_sac === 'string' ? match.hsn_sac : '';
}

/**
 * The combined receipt of a table settlement: every settled ticket with its
 * own bill rows, then the combined figures and the one payment. `answer` is
 * the table payment's answer, `sent` the body that was sent with it.
 * A ticket's own bill block never stands for the whole table.
 */
export function combinedReceipt(answer, sent, tableLabel) {
  const tickets = (Array.isArray(answer?.orders) ? answer.orders : []).filter(isObject);
  const total = amountOf(answer?.total_minor);
  const change = amountOf(answer?.change_minor);
  let ticketsTotal = 0;
  let collectedBefore = 0;
  for (const ticket of tickets) {
    ticketsTotal += amountOf(ticket.total_minor);
    // What this settlement collected on the ticket is its last payment.
    const payments = Array.isArray(ticket.payments) ? ticket.payments.filter(isObject) : [];
    const now = payments.length ? amountOf(payments[payments.length - 1].amount_minor) : 0;
    collectedBefore += Math.max(0, orderPaid(ticket) - now);
  }
  const rows = [];
  if (collectedBefore > 0) {
    rows.push(row('Tickets total', ticketsTotal, 'line'));
    rows.push(row('Paid earlier', -collectedBefore, 'deduct'));
  }
  rows.push(row('Combined total', total, 'total'));
  const method = typeof sent?.method === 'string' ? sent.method : '';
  const tendered = method === 'cash' && safe(sent?.tendered_minor) ? sent.tendered_minor : total;
  return Object.freeze({
    number: `${tableLabel} combined bill`,
    table_label: tableLabel,
    tickets: Object.freeze(tickets),
    rows: Object.freeze(rows),
    payment: Object.freeze({ method, amount_minor: total, tendered_minor: tendered, change_minor: change }),
  });
}
