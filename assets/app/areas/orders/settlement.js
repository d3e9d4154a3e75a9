// Settlement: the payment dialog for one order or a whole table, the
// pending settlements that keep a payment's key and body until its outcome
// is certain, and the table's combined receipt.
import { isOpen, readable, newKey, parseMoney, changeDue } from '../../../rules/core.js';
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

function changePart(body) {
  return body.method === 'cash' ? ` · Return ${currency(body.tendered_minor - body.amount_minor)} change` : '';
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
  const sent = held?.body;

  const amount = h('input', {
    id: 'payment-amount', type: 'text', inputmode: 'decimal', autocomplete: 'off',
    value: plainAmount(sent ? sent.amount_minor : due),
  });
  const method = h('select', { id: 'payment-method' },
    METHODS.map((value) => h('option', { value, selected: (sent?.method ?? 'cash') === value }, readable(value))));
  const tendered = h('input', {
    id: 'cash-tendered', type: 'text', inputmode: 'decimal', autocomplete: 'off',
    value: plainAmount(sent?.tendered_minor ?? (sent ? sent.amount_minor : due)),
  });
  const change = h('output', { id: 'cash-change', class: 'cash-change', 'aria-live': 'polite' });
  const reference = h('input', {
    id: 'payment-reference', type: 'text', maxlength: '100', autocomplete: 'off',
    placeholder: 'Terminal or transfer reference', value: sent?.reference ?? '',
  });
  const fields = { amount, method, tendered, reference };
  const cashFields = h('div', { class: 'pay-cash' },
    field('Cash received', tendered),
    h('div', { class: 'field' }, h('span', { class: 'field-label' }, 'Change to return'), change));
  const referenceField = h('div', { class: 'pay-reference' }, field('Payment reference (optional)', reference));
  const error = h('p', { id: 'payment-error', class: 'form-error', role: 'alert' }, held ? PENDING_NOTE : '');
  const confirm = button(held ? 'Retry settlement' : 'Confirm received payment', () => submit(), 'button primary large',
    { id: 'payment-confirm' });
  const inputs = [amount, method, tendered, reference];

  function typedAmount() {
    try {
      return amountFor(bill, due, amount.value);
    } catch {
      return null;
    }
  }

  function update(copyAmount = false) {
    const cash = method.value === 'cash';
    cashFields.hidden = !cash;
    referenceField.hidden = cash;
    const value = typedAmount();
    if (copyAmount && value !== null) tendered.value = plainAmount(value);
    let text = 'Enter enough cash';
    try {
      if (value !== null) text = currency(changeDue(value, parseMoney(tendered.value)));
    } catch {
      // Not enough (or unreadable) cash: the hint stays.
    }
    change.textContent = text;
  }

  function lock(locked) {
    for (const input of inputs) input.disabled = locked;
  }

  async function submit() {
    if (state.mutation) return;
    let entry = pendingPayments.get(billKey);
    if (!entry) {
      let body;
      try {
        body = buildBody(bill, due, fields);
      } catch (invalid) {
        error.textContent = invalid.message;
        return;
      }
      entry = Object.freeze({ key: newKey(), body: Object.freeze(body), order: bill });
      pendingPayments.set(billKey, entry);
    }
    state.mutation = true;
    lock(true);
    confirm.disabled = true;
    confirm.textContent = 'Confirming settlement…';
    error.textContent = '';
    const path = table
      ? `/tables/${encodeURIComponent(bill.table_id)}/payments`
      : `/orders/${encodeURIComponent(bill.id)}/payments`;
    try {
      const answer = await api(path, { method: 'POST', body: entry.body, key: entry.key });
      if (pendingPayments.get(billKey) === entry) pendingPayments.delete(billKey);
      settled(answer, entry);
    } catch (failure) {
      state.mutation = false;
      const conflict = failure.status === 409 && failure.code !== 'scope_changed';
      if (!failure.uncertain && pendingPayments.get(billKey) === entry) {
        pendingPayments.delete(billKey);
        lock(false);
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

  function settled(answer, entry) {
    const body = entry.body;
    let orders;
    if (table) {
      orders = (Array.isArray(answer?.orders) ? answer.orders : []).map(orderRecord);
    } else {
      orders = [orderRecord(answer)];
    }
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

  amount.addEventListener('input', () => update(true));
  method.addEventListener('change', () => update(false));
  tendered.addEventListener('input', () => update(false));

  showModal(`${bill.number} · Settle bill`, h('form', {
    class: 'payment-dialog', novalidate: true,
    onsubmit: (event) => {
      event.preventDefault();
      submit();
    },
  },
  h('div', { class: 'pay-due' },
    h('span', {}, `${bill.table_label} · Amount due`),
    h('strong', { id: 'payment-due' }, currency(due))),
  !table && bill.billing ? renderBillSummary(bill) : null,
  table ? h('ul', { class: 'pay-tickets' }, bill.tableOrders.map((order) => h('li', {},
    h('span', {}, `Ticket ${order.number} · ${readable(order.status)}`),
    h('strong', {}, currency(orderDue(order)))))) : null,
  h('p', { class: 'pay-note' }, 'Record a payment you have already received. Card and UPI payments must be completed on your external terminal or payment app.'),
  table ? null : field('Amount to collect now', amount, 'Enter less than the amount due to split the bill across cash, card and UPI.'),
  field('Payment method', method),
  cashFields,
  referenceField,
  error,
  confirm,
  h('p', { class: 'pay-fine' }, 'This records money you have received. It does not charge a card or transfer money.')));
  update(false);
  if (held) lock(true);
}

export function showTableSettled(receipt) {
  const payment = receipt.payment;
  showModal('Table bill settled', h('div', { class: 'table-settled' },
    h('p', { class: 'settled-head' }, `${receipt.table_label} · ${receipt.tickets.length} tickets`),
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
