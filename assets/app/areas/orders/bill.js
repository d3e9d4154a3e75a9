// Bill and ticket pieces shared by the order detail, the payment dialog and
// the printed tickets.
import { readable } from '../../../rules/core.js';
import { billRows } from '../../../rules/invoicing.js';
import { tokenNumber } from '../../../rules/records.js';
import { h, currency } from '../../ground/dom.js';

/** An amount for a bill row: negative amounts with a true minus sign. */
export function signedMoney(amount) {
  return amount < 0 ? `\u2212${currency(-amount)}` : currency(amount);
}

export function renderRows(rows, className = 'bill-summary') {
  return h('dl', { class: className },
    rows.map((row) => h('div', { class: `bill-row bill-${row.kind}` },
      h('dt', {}, row.label),
      h('dd', {}, signedMoney(row.amount)))));
}

export function renderBillSummary(order) {
  return renderRows(billRows(order));
}

/** The course, preparation requests and allergen note of one order line. */
export function renderPreparationSnapshot(line) {
  const parts = [];
  if (line.course) {
    const station = line.station_name ? `${line.station_name} · ` : '';
    parts.push(h('span', { class: 'prep-course' }, `${station}${readable(line.course)}`));
  }
  if (Array.isArray(line.modifiers) && line.modifiers.length) {
    parts.push(h('span', { class: 'prep-modifiers' }, `Preparation: ${line.modifiers.join('; ')}`));
  }
  if (line.allergen_notes) {
    parts.push(h('strong', { class: 'prep-allergen' }, `Allergen note: ${line.allergen_notes}`));
  }
  return parts.length ? h('div', { class: 'prep' }, parts) : null;
}

/** Chosen options of a line, when the edge recorded them. */
export function optionText(line) {
  const options = Array.isArray(line.options) ? line.options : [];
  return options.map((option) => option?.name).filter((name) => typeof name === 'string' && name).join(', ');
}

export function tokenLabel(order) {
  const number = tokenNumber(order.service);
  if (number === null) return '';
  return `Token ${number}${order.service.point === 'kiosk' ? ' · Kiosk' : ''}`;
}

function when(iso) {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? null : date;
}

// Made once, on first use (not while the sign-in page is being drawn): a
// formatter per call costs more than the card it is for.
let timeFormat;
let dateTimeFormat;

export function localTime(iso) {
  const date = when(iso);
  if (!date) return '';
  timeFormat ??= new Intl.DateTimeFormat([], { hour: '2-digit', minute: '2-digit' });
  return timeFormat.format(date);
}

export function localDateTime(iso) {
  const date = when(iso);
  if (!date) return '';
  dateTimeFormat ??= new Intl.DateTimeFormat([], { dateStyle: 'medium', timeStyle: 'short' });
  return dateTimeFormat.format(date);
}
