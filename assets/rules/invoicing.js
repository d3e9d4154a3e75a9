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
  // A cancelled tax invoice keeps its number in the series and says so.
  if (block?.invoice_cancelled === true) return 'CANCELLED';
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

// ---- billing settings and bill corrections ----
// Everything typed is parsed from its text: a percentage or an amount never
// passes through a binary fraction on its way to basis points or paise.

/** The two ways an outlet bills, in the order they are offered. */
export const TAX_MODES = Object.freeze([
  Object.freeze({ value: 'none', label: 'Without tax', hint: 'Bill menu prices as they are. No tax lines on receipts.' }),
  Object.freeze({ value: 'gst', label: 'With tax (GST)', hint: 'Add CGST + SGST per item rate and print a GST tax invoice.' }),
]);

/** Rounding steps of the bill total in minor units, in the order they are offered. */
export const ROUND_STEPS = Object.freeze([
  Object.freeze({ value: 0, label: 'No rounding' }),
  Object.freeze({ value: 100, label: 'Nearest ₹1' }),
  Object.freeze({ value: 500, label: 'Nearest ₹5' }),
  Object.freeze({ value: 1000, label: 'Nearest ₹10' }),
  Object.freeze({ value: 50, label: 'Nearest 50 paise' }),
]);

const DECIMAL_TEXT = /^\d+(?:\.\d{1,2})?$/;
const GSTIN = /^\d{2}[A-Z0-9]{10}[0-9A-Z]Z[0-9A-Z]$/;
const PREFIX = /^[A-Za-z0-9]{1,4}$/;
const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);
const REASON_MESSAGE = 'Give a short reason (at least 3 characters) for the audit trail';
const REFUND_METHODS = Object.freeze(['cash', 'card', 'upi']);
const ADJUSTERS = new Set(['owner', 'manager', 'cashier']);
const MANAGERS = new Set(['owner', 'manager']);

// "12.5" → 1250n: a decimal with up to two places in hundredths.
function hundredths(text) {
  const [whole, fraction = ''] = text.split('.');
  return BigInt(whole) * 100n + BigInt(fraction.padEnd(2, '0'));
}

/** Typed percentage ("12.5", "12.5 %") as basis points, at most max. */
export function parsePercent(value, max = 10000) {
  let text = String(value ?? '').trim();
  if (text.endsWith('%')) text = text.slice(0, -1).trim();
  if (!DECIMAL_TEXT.test(text)) throw new Error('Enter a percentage with up to two decimals');
  const bp = hundredths(text);
  if (bp > MAX_SAFE || bp > BigInt(max)) throw new Error(`Percentage must be at most ${percentLabel(max)}`);
  return Number(bp);
}

// An optional percentage field: empty is 0.
function optionalPercent(value, max) {
  return String(value ?? '').trim() === '' ? 0 : parsePercent(value, max);
}

/** Minor units as rupees with two decimals and no sign: 45000 → "450.00". */
export function plainAmount(minor) {
  const value = BigInt(Math.max(0, Number.isSafeInteger(minor) ? minor : 0));
  return `${value / 100n}.${String(value % 100n).padStart(2, '0')}`;
}

/**
 * The billing settings change from the form's typed values: tax_mode,
 * prices_include_tax (the box), default_tax_rate_id, service_charge,
 * round_to_minor, cashier_max_discount, invoice_prefix, legal_name, gstin,
 * fssai_number, and with GST the outlet's address (address; required when
 * address_required).
 */
export function settingsBody(form, version) {
  const mode = form?.tax_mode;
  if (!TAX_MODES.some((entry) => entry.value === mode)) throw new Error('Choose with tax or without tax');
  const gst = mode === 'gst';
  const prefix = String(form.invoice_prefix ?? '').trim();
  if (!PREFIX.test(prefix)) throw new Error('Invoice prefix must be 1–4 letters or digits');
  const serviceCharge = optionalPercent(form.service_charge, 2500);
  const discountLimit = optionalPercent(form.cashier_max_discount, 10000);
  const roundText = String(form.round_to_minor ?? '').trim();
  const round = roundText === '' ? 0 : Number(roundText);
  if (!ROUND_STEPS.some((step) => step.value === round)) throw new Error('Choose a rounding step');
  const fssai = String(form.fssai_number ?? '').replace(/\s+/g, '');
  if (fssai !== '' && !/^\d{14}$/.test(fssai)) {
    throw new Error('The FSSAI licence or registration number has 14 digits');
  }
  const legalName = String(form.legal_name ?? '').trim();
  const gstin = String(form.gstin ?? '').trim().toUpperCase();
  const address = String(form.address ?? '').trim();
  if (gst) {
    if (legalName === '') throw new Error('Enter the registered legal name for tax invoices');
    if (!GSTIN.test(gstin)) throw new Error('Enter a valid 15-character GSTIN');
    if (form.address_required === true && address === '') throw new Error('Enter the outlet’s address for tax invoices');
  }
  if (address.length > 240) throw new Error('The address has at most 240 characters');
  const body = {
    tax_mode: mode,
    prices_include_tax: gst && form.prices_include_tax === true,
    default_tax_rate_id: gst ? String(form.default_tax_rate_id ?? '') : '',
    service_charge_bp: serviceCharge,
    round_to_minor: round,
    cashier_max_discount_bp: discountLimit,
    invoice_prefix: prefix,
    legal_name: legalName,
    gstin,
    fssai_number: fssai,
    version,
  };
  // Tax invoices print the outlet's address; the form asks for it only while the outlet has none.
  if (gst && address !== '') body.address = address;
  return body;
}

function checkReason(reason, message = REASON_MESSAGE) {
  const text = String(reason ?? '').trim();
  if (text.length < 3) throw new Error(message);
  return text;
}

/**
 * A bill discount or service-charge waiver: kind (percent, amount or
 * anything else for none), value as typed, reason, waive (the box).
 */
export function adjustmentBody({ kind, value, reason, waive } = {}, order) {
  const body = {
    discount_kind: '',
    discount_value: 0,
    reason: String(reason ?? '').trim(),
    waive_service_charge: waive === true,
    version: order?.version,
  };
  if (kind === 'percent' || kind === 'amount') {
    let discount;
    if (kind === 'percent') {
      discount = parsePercent(value, 10000);
    } else {
      const text = String(value ?? '').trim();
      if (!DECIMAL_TEXT.test(text)) throw new Error('Enter a discount amount with up to two decimals');
      const minor = hundredths(text);
      discount = minor > MAX_SAFE ? Infinity : Number(minor);
    }
    if (discount === 0) throw new Error('Discount must be more than zero');
    const subtotal = order?.subtotal_minor;
    if (kind === 'amount' && (!Number.isSafeInteger(discount) || (Number.isSafeInteger(subtotal) && discount >= subtotal))) {
      throw new Error('Discount must leave something to pay');
    }
    body.discount_kind = kind;
    body.discount_value = discount;
  }
  if (body.discount_kind !== '' || body.waive_service_charge) {
    checkReason(body.reason, 'Give a short reason for the audit trail');
  }
  return body;
}

const hasBilling = (order) => isObject(order?.billing);
const nothingPaid = (order) => orderPaid(order) === 0;
const correctable = (order) => hasBilling(order) && order.status !== 'cancelled' && !isPaid(order) && nothingPaid(order);

/** Whether the role may discount the bill or waive its service charge. */
export function canAdjustBill(order, role) {
  return ADJUSTERS.has(role) && correctable(order);
}

/** Whether the role may void item quantities of the order. */
export function canVoidLines(order, role) {
  const allowed = MANAGERS.has(role) || ((role === 'cashier' || role === 'captain') && order?.status === 'new');
  return allowed && correctable(order);
}

/** Whether the role may void this recorded payment of the order. */
export function canVoidPayment(order, payment, role) {
  if (!MANAGERS.has(role) || !order || isPaid(order) || !isObject(payment)) return false;
  const listed = Array.isArray(order.payments) && order.payments.some((entry) => entry?.id === payment.id);
  const voided = typeof payment.voided_at === 'string' && payment.voided_at !== '';
  return listed && !voided;
}

/** What can still be refunded on a paid bill, in minor units. */
export function refundable(order) {
  const block = billing(order);
  if (!block || !isPaid(order)) return 0;
  return Math.max(0, amountOf(block.paid_minor) - amountOf(block.refunded_minor));
}

/** Whether the role may record a refund on the order. */
export function canRefund(order, role) {
  return MANAGERS.has(role) && refundable(order) > 0;
}

// A typed quantity to void: a whole number, or nothing (0).
function voidQuantity(value) {
  if (value === undefined || value === null) return 0;
  if (typeof value === 'number') return Number.isSafeInteger(value) ? value : NaN;
  const text = String(value).trim();
  if (text === '') return 0;
  return /^\d+$/.test(text) ? Number(text) : NaN;
}

/** Item quantities to void: quantities maps order line IDs to the quantity (a Map or an object). */
export function voidLinesBody(order, quantities, reason) {
  const requested = (id) => (quantities instanceof Map ? quantities.get(id)
    : isObject(quantities) && Object.hasOwn(quantities, id) ? quantities[id] : undefined);
  const lines = [];
  let remaining = 0;
  for (const line of Array.isArray(order?.items) ? order.items : []) {
    const ordered = Number.isSafeInteger(line.quantity) ? line.quantity : 0;
    const quantity = voidQuantity(requested(line.id));
    if (!Number.isSafeInteger(quantity) || quantity < 0 || quantity > ordered) {
      throw new Error(`${line.name}: void between 0 and ${ordered}`);
    }
    if (quantity > 0) lines.push({ order_item_id: line.id, quantity });
    if (ordered > quantity) remaining += 1;
  }
  if (lines.length === 0) throw new Error('Choose at least one item to void');
  if (remaining === 0) throw new Error('That would void every item. Cancel the ticket instead.');
  return { lines, reason: checkReason(reason), version: order.version };
}

/** Voiding a recorded payment. */
export function voidPaymentBody(order, reason) {
  return { reason: checkReason(reason), version: order?.version };
}

/** A refund of money already returned: method, amount as typed, reason, reference. */
export function refundBody({ method, amount, reason, reference } = {}, order) {
  if (!REFUND_METHODS.includes(method)) throw new Error('Choose how the money is returned');
  const text = String(amount ?? '').trim();
  if (!DECIMAL_TEXT.test(text)) throw new Error('Enter an amount with up to two decimals');
  const minor = hundredths(text);
  const limit = refundable(order);
  if (minor <= 0n || minor > BigInt(limit)) {
    throw new Error(`Refund between ₹0.01 and the refundable ${plainAmount(limit)}`);
  }
  const body = { method, amount_minor: Number(minor), reason: checkReason(reason), version: order.version };
  const ref = String(reference ?? '').trim();
  if (ref !== '') body.reference = ref;
  return body;
}
