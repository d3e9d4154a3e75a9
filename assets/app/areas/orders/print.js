// Printed tickets: a kitchen order ticket, a bill, a receipt or a table's
// combined receipt, laid into the print root for the platform's print dialog.
import { readable, methodLabel } from '../../../rules/core.js';
import { billRows, documentTitle, invoiceRef, hsnFor } from '../../../rules/invoicing.js';
import {
  sellerLines, supplyLines, generatedStatement, againstLine, creditNoteRateRows, billToLines,
} from '../../../rules/tax-documents.js';
import { tokenNumber } from '../../../rules/records.js';
import { printInRoot } from '../../../web/print-page.js';
import { h, brand, currency } from '../../ground/dom.js';
import { signedMoney, renderPreparationSnapshot, optionText, localDateTime } from './bill.js';

const line = (...children) => h('div', { class: 'pt-line' }, ...children);
const rule = () => h('hr', { class: 'pt-rule' });

function amountRow(label, amount, kind = 'line') {
  const total = kind === 'total';
  return h('div', { class: `pt-row pt-${kind}` },
    h('span', {}, total ? label.toUpperCase() : label),
    h('span', { class: 'pt-amount' }, signedMoney(amount)));
}

function sellerBlock(order) {
  return sellerLines(order).map((text) => line(text));
}

function billToBlock(order) {
  const lines = billToLines(order);
  return lines.length ? h('div', { class: 'pt-bill-to' }, lines.map((text) => line(text))) : null;
}

function tokenLine(order) {
  const number = tokenNumber(order.service);
  if (number === null) return null;
  return line(`TOKEN ${number} · ${order.service.type === 'takeaway' ? 'TAKEAWAY' : 'EAT HERE'}`);
}

function invoiceLine(order) {
  const ref = invoiceRef(order);
  if (!ref) return null;
  return line(ref.tax ? `Invoice no: ${ref.number}` : `Bill no: ${ref.number}`);
}

function itemLines(order, priced) {
  return (order.items ?? []).map((item) => {
    const options = optionText(item);
    const code = priced ? hsnFor(order, item) : '';
    return h('div', { class: 'pt-item' },
      h('div', { class: 'pt-row' },
        h('span', {}, `${item.quantity} × ${item.name}`),
        priced && Number.isSafeInteger(item.total_minor) ? h('span', { class: 'pt-amount' }, currency(item.total_minor)) : null),
      options ? line(options) : null,
      code ? line(`HSN/SAC ${code}`) : null,
      item.notes ? line(item.notes) : null,
      renderPreparationSnapshot(item));
  });
}

function paymentLines(payments) {
  return (payments ?? []).filter((p) => Number.isSafeInteger(p.amount_minor)).map((payment) => {
    let text = `${methodLabel(payment.method)}: ${currency(payment.amount_minor)}`;
    if (payment.method === 'cash') {
      const tendered = Number.isSafeInteger(payment.tendered_minor) ? payment.tendered_minor : payment.amount_minor;
      const change = Number.isSafeInteger(payment.change_minor) ? payment.change_minor : 0;
      text += ` · Received ${currency(tendered)} · Change ${currency(change)}`;
    }
    return line(text);
  });
}

function orderHead(order) {
  return [
    line(`${order.number} · ${order.table_label}`),
    line(localDateTime(order.created_at)),
    order.guest_name ? line(order.guest_name) : null,
  ];
}

function footer(text, statement = '') {
  return [rule(), h('div', { class: 'pt-footer' }, text), statement ? h('div', { class: 'pt-footer' }, statement) : null];
}

// One ticket for an order: type is kot, bill or receipt.
export function ticketFor(order, type) {
  const priced = type !== 'kot';
  return h('article', { class: `print-ticket print-${type}` },
    h('div', { class: 'pt-brand' }, brand()),
    priced ? sellerBlock(order) : null,
    h('div', { class: 'pt-title' }, documentTitle(order, type)),
    tokenLine(order),
    priced ? invoiceLine(order) : null,
    priced ? supplyLines(order).map((text) => line(text)) : null,
    priced ? billToBlock(order) : null,
    orderHead(order),
    rule(),
    itemLines(order, priced),
    order.notes ? line(`Note: ${order.notes}`) : null,
    priced ? [
      rule(),
      billRows(order).map((row) => amountRow(row.label, row.amount, row.kind)),
      line(`Payment: ${readable(order.payment_status)}`),
      paymentLines(order.payments),
    ] : null,
    priced
      ? footer('Thank you for dining with us.', generatedStatement(order, type))
      : footer('Please check all item notes.'));
}

// A table settled in one payment: each ticket with its own figures, then
// the combined total and the payment that settled them.
export function combinedTicket(receipt) {
  const first = receipt.tickets[0] ?? {};
  const payment = receipt.payment;
  let paymentText = `${methodLabel(payment.method)}: ${currency(payment.amount_minor)}`;
  if (payment.method === 'cash') {
    paymentText += ` · Received ${currency(payment.tendered_minor)} · Change ${currency(payment.change_minor)}`;
  }
  return h('article', { class: 'print-ticket print-receipt print-combined' },
    h('div', { class: 'pt-brand' }, brand()),
    sellerBlock(first),
    h('div', { class: 'pt-title' }, 'BILL / RECEIPT'),
    line(receipt.number),
    line(localDateTime(new Date().toISOString())),
    receipt.tickets.map((ticket) => {
      const ref = invoiceRef(ticket);
      return h('section', { class: 'pt-ticket' },
        rule(),
        h('div', { class: 'pt-ticket-head' }, `Ticket ${ticket.number}${ref ? ` · ${ref.tax ? 'Invoice' : 'Bill'} no: ${ref.number}` : ''}`),
        itemLines(ticket, true),
        ticket.notes ? line(`Note: ${ticket.notes}`) : null,
        billRows(ticket).map((row) => amountRow(row.label, row.amount, row.kind === 'total' ? 'subtotal' : row.kind)));
    }),
    rule(),
    receipt.rows.map((row) => amountRow(row.label, row.amount, row.kind)),
    line('Payment: Paid'),
    line(paymentText),
    line(`Tickets: ${receipt.tickets.map((ticket) => ticket.number).join(', ')}`),
    footer('Thank you for dining with us.'));
}

function printTicket(ticket) {
  printInRoot(document.getElementById('print-root'), ticket);
}

export function printOrder(order, type) {
  printTicket(ticketFor(order, type));
}

export function printCombined(receipt) {
  printTicket(combinedTicket(receipt));
}

const minor = (value) => (Number.isSafeInteger(value) ? value : 0);

// A refund's slip: a credit note against a tax invoice, else a refund receipt.
export function refundTicket(order, refund) {
  const credit = refund.kind === 'credit_note';
  const ref = invoiceRef(order);
  const cgst = minor(refund.cgst_minor);
  const sgst = minor(refund.sgst_minor);
  const method = methodLabel(refund.method);
  return h('article', { class: 'print-ticket print-refund' },
    h('div', { class: 'pt-brand' }, brand()),
    sellerBlock(order),
    h('div', { class: 'pt-title' }, credit ? 'CREDIT NOTE' : 'REFUND RECEIPT'),
    line(`No: ${refund.number}`),
    line(localDateTime(refund.created_at)),
    ref ? line(againstLine(order)) : null,
    credit ? billToBlock(order) : null,
    line(`${order.number} · ${order.table_label}`),
    rule(),
    credit ? creditNoteRateRows(refund).map((row) => [
      line(row.heading),
      row.amounts.map((entry) => amountRow(entry.label, entry.amount)),
    ]) : null,
    cgst + sgst > 0 ? [
      credit && creditNoteRateRows(refund).length > 0 ? rule() : null,
      amountRow('Taxable value', minor(refund.taxable_minor)),
      amountRow('CGST', cgst),
      amountRow('SGST', sgst),
    ] : null,
    amountRow('Refunded', minor(refund.amount_minor), 'total'),
    line(`Returned by ${method}${refund.reference ? ` · Ref ${refund.reference}` : ''}`),
    line(`Reason: ${refund.reason ?? ''}`),
    footer('Keep this slip with your original bill.', credit ? generatedStatement(order, 'credit_note') : ''));
}

export function printRefund(order, refund) {
  printTicket(refundTicket(order, refund));
}
