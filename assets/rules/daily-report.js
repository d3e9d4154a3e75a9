// The daily report's stat cards and the cash drawer's shift actions. Pure:
// no page, no network. Amounts are integer minor units as the edge sent
// them; a missing one counts as 0 rather than stopping the screen.
import { parseMoney } from './core.js';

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
    card('Orders', r.order_count, `${amountOf(r.open_count)} open tickets`, false),
  ];
  if (safe(r.tax_minor) && r.tax_minor > 0) cards.push(card('Tax collected', r.tax_minor, 'CGST + SGST on tax invoices'));
  cards.push(...netTaxCards(r, format));
  if (safe(r.discount_minor) && r.discount_minor > 0) {
    cards.push(card('Discounts given', r.discount_minor, 'Bill discounts with reasons in the audit log'));
  }
  if (safe(r.refund_minor) && r.refund_minor > 0) {
    cards.push(card('Refunds', r.refund_minor,
      `${amountOf(r.refund_count)} refunds · net collected ${format(amountOf(r.net_collected_minor))}`));
  }
  const lines = amountOf(r.voided_line_count);
  const payments = amountOf(r.voided_payment_count);
  if (lines > 0 || payments > 0) {
    cards.push(card('Voids', r.voided_line_minor, `${lines} item lines · ${payments} payments`));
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
