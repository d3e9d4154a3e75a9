// Settlement: the payment dialog for one order or a whole table, the
// pending settlements that keep a payment's key and body until its outcome
// is certain, and the table's combined receipt.
import {
  isOpen, readable, newKey, parseMoney, changeDue, methodLabel, quickCashAmounts, counted,
} from '../../../rules/core.js';
import { orderRecord } from '../../../rules/records.js';
import { orderDue, combinedReceipt, plainAmount } from '../../../rules/invoicing.js';
import { state, pendingPayments, replaceOrder } from '../../ground/state.js';
import { h, button, field, currency } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { hooks, provide, ask } from '../../ground/registry.js';
import { renderBillSummary } from './bill.js';
import { printCombined } from './print.js';

const PENDING_NOTE = 'Confirmation is pending. Retry this exact settlement safely.';
const REVIEW = ' Close this dialog and review the refreshed bill before confirming again.';
const METHODS = ['cash', 'card', 'upi'];

const isTableBill = (bill) => Array.isArray(bill.tableOrders);

export function showTablePayment(tableId) {
  const entry = pendingPayments.get(`table:${tableId}`);
  if (entry) {
    showPayment(entry.order);
    return;
  }
  const tickets = state.orders.filter((order) => order.table_id === tableId && isOpen(order));
  if (!tickets.length) {
    toast('No unpaid tickets remain on this table');
    return;
  }
  const label = tickets[0].table_label;
  showPayment(Object.freeze({
    id: `table:${tableId}`,
    table_id: tableId,
    table_label: label,
    number: `${label} bill`,
    total_minor: tickets.reduce((sum, order) => sum + orderDue(order), 0),
    tableOrders: Object.freeze([...tickets]),
  }));
}

function amountFor(bill, due, typed) {
  if (isTableBill(bill)) return due;
  let amount;
  try {
    amount = parseMoney(typed);
  } catch {
    amount = 0;
  }
  // A bill with nothing due (a full discount) is closed with an amount of 0.
  if (due === 0 && amount === 0) return 0;
  if (amount <= 0 || amount > due) throw new Error(`Enter an amount up to ${currency(due)}`);
  return amount;
}

function buildBody(bill, due, fields) {
  const amount = amountFor(bill, due, fields.amount.value);
  const method = fields.method.value;
  const body = { method, amount_minor: amount };
  if (isTableBill(bill)) {
    body.expected_orders = bill.tableOrders.map((order) => ({ id: order.id, version: order.version }));
  } else {
    // The bill as the cashier saw it: a change on another device makes this stale.
    body.version = bill.version;
  }
  if (method === 'cash') {
    let tendered;
    try {
      tendered = parseMoney(fields.tendered.value);
    } catch {
      throw new Error('Cash received must cover the bill');
    }
    if (tendered < amount) throw new Error('Cash received must cover the bill');
    body.tendered_minor = tendered;
  } else {
    const reference = fields.reference.value.trim();
    if (reference) body.reference = reference;
  }
  return body;
}

// A bill closed with nothing due took no cash, so there is no change to speak of.
function changePart(body) {
  return body.method === 'cash' && body.amount_minor > 0
    ? ` · Return ${currency(body.tendered_minor - body.amount_minor)} change` : '';
}

// One open payment dialog: the bill, its key in pendingPayments, the amount
// due, whether it settles a whole table, a held (unconfirmed) settlement
// and the dialog's controls.
function paymentControls(held, due) {
  const sent = held?.body;
  const amount = h('input', {
    id: 'payment-amount', type: 'text', inputmode: 'decimal', autocomplete: 'off',
    value: plainAmount(sent ? sent.amount_minor : due),
  });
  const method = h('select', { id: 'payment-method' },
    METHODS.map((value) => h('option', { value, selected: (sent?.method ?? 'cash') === value }, methodLabel(value))));
  const tendered = h('input', {
    id: 'cash-tendered', type: 'text', inputmode: 'decimal', autocomplete: 'off',
    value: plainAmount(sent?.tendered_minor ?? (sent ? sent.amount_minor : due)),
  });
  const change = h('output', { id: 'cash-change', class: 'cash-change', 'aria-live': 'polite' });
  const reference = h('input', {
    id: 'payment-reference', type: 'text', maxlength: '100', autocomplete: 'off',
    placeholder: 'Terminal or transfer reference', value: sent?.reference ?? '',
  });
  const quick = h('div', { class: 'pay-quick', role: 'group', 'aria-label': 'Quick cash amounts' });
  return {
    amount, method, tendered, change, reference, quick,
    cashFields: h('div', { class: 'pay-cash' },
      field('Cash received', tendered),
      quick,
      h('div', { class: 'field' }, h('span', { class: 'field-label' }, 'Change to return'), change)),
    referenceField: h('div', { class: 'pay-reference' }, field('Payment reference (optional)', reference)),
    error: h('p', { id: 'payment-error', class: 'form-error', role: 'alert' }, held ? PENDING_NOTE : ''),
    // The form's own submit button, so Enter in any field confirms too.
    confirm: h('button', { type: 'submit', class: 'button primary large', id: 'payment-confirm' },
      held ? 'Retry settlement' : 'Confirm received payment'),
  };
}

// Cash shows what to hand back; other methods ask for a reference instead.
function updatePayment(pay, copyAmount) {
  const cash = pay.method.value === 'cash';
  pay.cashFields.hidden = !cash;
  pay.referenceField.hidden = cash;
  let value = null;
  try {
    value = amountFor(pay.bill, pay.due, pay.amount.value);
  } catch {
    // An unreadable amount leaves the hint as it is.
  }
  if (copyAmount && value !== null) pay.tendered.value = plainAmount(value);
  quickAmounts(pay, value);
  let text = 'Enter enough cash';
  try {
    if (value !== null) text = currency(changeDue(value, parseMoney(pay.tendered.value)));
  } catch {
    // Not enough (or unreadable) cash: the hint stays.
  }
  pay.change.textContent = text;
}

// One press fills the cash received with the exact amount or a round note above it.
function quickAmounts(pay, value) {
  const amounts = quickCashAmounts(value ?? 0);
  const key = amounts.join(',');
  if (pay.quick.dataset.amounts === key) return;
  pay.quick.dataset.amounts = key;
  pay.quick.replaceChildren(...amounts.map((minor, i) => button(i === 0 ? `Exact ${currency(minor)}` : currency(minor), () => {
    pay.tendered.value = plainAmount(minor);
    updatePayment(pay, false);
  }, 'button small ghost', { 'data-quick': String(minor), disabled: pay.tendered.disabled })));
}

function lockPayment(pay, locked) {
  for (const input of [pay.amount, pay.method, pay.tendered, pay.reference]) input.disabled = locked;
  for (const quick of pay.quick.querySelectorAll('button')) quick.disabled = locked;
}

// Keyed and retryable: the first submission keeps its body and key until a
// definite answer, so a retry resends exactly that settlement.
async function submitPayment(pay) {
  if (state.mutation) return;
  const { bill, billKey, error, confirm } = pay;
  let entry = pendingPayments.get(billKey);
  if (!entry) {
    let body;
    try {
      body = buildBody(bill, pay.due, pay);
    } catch (invalid) {
      error.textContent = invalid.message;
      return;
    }
    entry = Object.freeze({ key: newKey(), body: Object.freeze(body), order: bill });
    pendingPayments.set(billKey, entry);
  }
  state.mutation = true;
  lockPayment(pay, true);
  confirm.disabled = true;
  confirm.textContent = 'Confirming settlement…';
  error.textContent = '';
  const path = pay.table
    ? `/tables/${encodeURIComponent(bill.table_id)}/payments`
    : `/orders/${encodeURIComponent(bill.id)}/payments`;
  try {
    const answer = await api(path, { method: 'POST', body: entry.body, key: entry.key });
    if (pendingPayments.get(billKey) === entry) pendingPayments.delete(billKey);
    paymentSettled(pay, answer, entry);
  } catch (failure) {
    state.mutation = false;
    const conflict = failure.status === 409 && failure.code !== 'scope_changed';
    if (!failure.uncertain && pendingPayments.get(billKey) === entry) {
      pendingPayments.delete(billKey);
      lockPayment(pay, false);
    }
    const stillPending = pendingPayments.get(billKey) === entry;
    confirm.textContent = stillPending ? 'Retry same settlement' : 'Confirm received payment';
    confirm.disabled = false;
    error.textContent = failure.message;
    if (conflict) {
      confirm.disabled = true;
      error.textContent = `${failure.message}${REVIEW}`;
      refresh(false);
    }
  }
}

function paymentSettled({ bill, table }, answer, entry) {
  const body = entry.body;
  const orders = table
    ? (Array.isArray(answer?.orders) ? answer.orders : []).map(orderRecord)
    : [orderRecord(answer)];
  for (const order of orders) replaceOrder(order);
  state.mutation = false;
  closeModal();
  renderPreservingFocus();
  if (table) {
    toast(`${bill.number} settled${changePart(body)}`);
    showTableSettled(combinedReceipt({ ...answer, orders }, body, bill.table_label));
  } else {
    const updated = orders[0];
    if (updated.payment_status !== 'paid') {
      toast(`Part payment recorded · ${currency(orderDue(updated))} still due${changePart(body)}`);
      showPayment(updated);
    } else {
      toast(`${updated.number} settled${changePart(body)}`);
      ask('order-detail', updated);
    }
  }
  refresh(false);
}

function paymentForm(pay) {
  const { bill, table } = pay;
  return h('form', {
    class: 'payment-dialog', novalidate: true,
    onsubmit: (event) => {
      event.preventDefault();
      submitPayment(pay);
    },
  },
  h('div', { class: 'pay-due' },
    h('span', {}, `${bill.table_label} · Amount due`),
    h('strong', { id: 'payment-due' }, currency(pay.due))),
  !table && bill.billing ? renderBillSummary(bill) : null,
  table ? h('ul', { class: 'pay-tickets' }, bill.tableOrders.map((order) => h('li', {},
    h('span', {}, `Ticket ${order.number} · ${readable(order.status)}`),
    h('strong', {}, currency(orderDue(order)))))) : null,
  h('p', { class: 'pay-note' }, 'Record a payment you have already received. Card and UPI payments must be completed on your external terminal or payment app.'),
  table ? null : field('Amount to collect now', pay.amount, 'Enter less than the amount due to split the bill across cash, card and UPI.'),
  field('Payment method', pay.method),
  pay.cashFields,
  pay.referenceField,
  pay.error,
  pay.confirm,
  h('p', { class: 'pay-fine' }, 'This records money you have received. It does not charge a card or transfer money.'));
}

export function showPayment(target) {
  if (state.pendingStatus) {
    toast('Resolve the pending status change before settlement');
    return;
  }
  const billKey = target.id;
  const held = pendingPayments.get(billKey);
  const bill = held ? held.order : target;
  const table = isTableBill(bill);
  const due = table ? bill.total_minor : orderDue(bill);
  const pay = { bill, billKey, due, table };
  Object.assign(pay, paymentControls(held, due));
  pay.amount.addEventListener('input', () => updatePayment(pay, true));
  pay.method.addEventListener('change', () => updatePayment(pay, false));
  pay.tendered.addEventListener('input', () => updatePayment(pay, false));
  showModal(`${bill.number} · Settle bill`, paymentForm(pay));
  updatePayment(pay, false);
  if (held) lockPayment(pay, true);
}

export function showTableSettled(receipt) {
  const payment = receipt.payment;
  showModal('Table bill settled', h('div', { class: 'table-settled' },
    h('p', { class: 'settled-head' }, `${receipt.table_label} · ${counted(receipt.tickets.length, 'ticket')}`),
    h('p', { class: 'settled-total', id: 'settled-total' }, currency(payment.amount_minor)),
    payment.method === 'cash'
      ? h('p', { class: 'settled-change' }, h('span', {}, 'Return change'), h('strong', { id: 'settled-change' }, currency(payment.change_minor)))
      : null,
    h('div', { class: 'dialog-actions' },
      button('Print combined receipt', () => printCombined(receipt), 'button primary', { id: 'print-combined' }))));
  renderPreservingFocus();
}

hooks.resolveSettlement = (entry) => {
  if (entry?.order) showPayment(entry.order);
};
provide('table-payment', showTablePayment);
