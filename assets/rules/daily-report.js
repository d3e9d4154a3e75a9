// The daily report's stat cards and the cash drawer's shift actions. Pure:
// no page, no network. Amounts are integer minor units as the edge sent
// them; a missing one counts as 0 rather than stopping the screen.
import { parseMoney, counted } from './core.js';

const safe = (value) => Number.isSafeInteger(value);
const amountOf = (value) => (safe(value) ? value : 0);

// What credit notes took back of the day's tax, and what is left of it, on
// settled bills and in all: shown once the report carries the net figures.
function netTaxCards(r, format) {
  const reversed = amountOf(r.tax_reversed_minor);
  if (!safe(r.tax_net_minor) || (amountOf(r.tax_minor) <= 0 && reversed <= 0)) return [];
  const cards = [];
  const card = (label, value, note) => Object.freeze({ label, value, money: true, note });
  if (reversed > 0) cards.push(card('Tax reversed', reversed, 'CGST + SGST on credit notes issued this day'));
  cards.push(card('Net tax', r.tax_net_minor,
    `Tax invoices less credit notes · ${format(amountOf(r.tax_net_paid_minor))} of it on settled bills`));
  return cards;
}

/**
 * The report's stat cards in order: { label, value, money, note }, value in
 * minor units when money is true, else a count. format(minor) writes an
 * amount inside a note.
 */
export function reportCards(report, format) {
  const r = report ?? {};
  const card = (label, value, note, isMoney = true) => Object.freeze({ label, value: amountOf(value), money: isMoney, note });
  const cards = [
    card('Gross sales', r.gross_minor, 'All active and settled tickets'),
    card('Collected', r.paid_minor, 'Externally received settlements'),
    card('Outstanding', r.due_minor, 'Still to be collected'),
    card('Orders', r.order_count, counted(amountOf(r.open_count), 'open ticket'), false),
  ];
  if (safe(r.tax_minor) && r.tax_minor > 0) cards.push(card('Tax collected', r.tax_minor, 'CGST + SGST on tax invoices'));
  if (safe(r.service_charge_minor) && r.service_charge_minor > 0) {
    cards.push(card('Service charge', r.service_charge_minor, 'On dine-in orders'));
  }
  cards.push(...netTaxCards(r, format));
  if (safe(r.discount_minor) && r.discount_minor > 0) {
    cards.push(card('Discounts given', r.discount_minor, 'Bill discounts with reasons in the audit log'));
  }
  if (safe(r.refund_minor) && r.refund_minor > 0) {
    cards.push(card('Refunds', r.refund_minor,
      `${counted(amountOf(r.refund_count), 'refund')} · net collected ${format(amountOf(r.net_collected_minor))}`));
  }
  const lines = amountOf(r.voided_line_count);
  const payments = amountOf(r.voided_payment_count);
  if (lines > 0 || payments > 0) {
    cards.push(card('Voids', r.voided_line_minor, `${counted(lines, 'item line')} · ${counted(payments, 'payment')}`));
  }
  return Object.freeze(cards);
}

/** Counted minus expected for the typed count, or null while it cannot be read. */
export function shiftDifference(expected, counted) {
  try {
    return parseMoney(counted) - amountOf(expected);
  } catch {
    return null;
  }
}

/**
 * The request of a shift action: opening (shift null) with the float, or
 * closing the shift with the counted cash and, for any difference, a note.
 */
export function shiftRequest(shift, { amount, notes } = {}) {
  const minor = parseMoney(amount);
  if (!shift) return { path: '/cash-shifts', body: { opening_minor: minor } };
  const note = String(notes ?? '').trim();
  if (minor !== amountOf(shift.expected_minor) && note === '') {
    throw new Error('Add a reconciliation note for the cash difference');
  }
  return {
    path: `/cash-shifts/${encodeURIComponent(shift.id)}/close`,
    body: { counted_minor: minor, version: shift.version, notes: note },
  };
}

/**
 * The day's shifts as report rows { title, sub, value }: each shift's float,
 * cash in and out, expected and (once closed) counted cash, who opened and
 * closed it and when, its note, and its variance as the value. format(minor)
 * writes an amount, time(iso) a time of day.
 */
export function shiftRows(shifts, format, time) {
  const list = Array.isArray(shifts) ? shifts.filter((s) => s && typeof s === 'object') : [];
  return list.map((s, index) => {
    const closed = s.status === 'closed';
    const who = (name) => (typeof name === 'string' && name ? ` by ${name}` : '');
    const parts = [
      `Opened ${time(s.opened_at)}${who(s.opened_by)}`,
      closed ? `closed ${time(s.closed_at)}${who(s.closed_by)}` : 'still open',
      `float ${format(amountOf(s.opening_minor))}`,
      `cash in ${format(amountOf(s.cash_in_minor))}`,
      `cash out ${format(amountOf(s.cash_out_minor))}`,
      `expected ${format(amountOf(s.expected_minor))}`,
    ];
    if (closed) parts.push(`counted ${format(amountOf(s.counted_minor))}`);
    const note = typeof s.notes === 'string' ? s.notes.trim() : '';
    if (note) parts.push(`note: ${note}`);
    return Object.freeze({
      title: `Shift ${index + 1} · ${closed ? 'Closed' : 'Open'}`,
      sub: parts.join(' · '),
      value: closed ? `Variance ${format(amountOf(s.variance_minor))}` : '—',
    });
  });
}
