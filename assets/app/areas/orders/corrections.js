// Corrections of a bill from the order detail: discount or service-charge
// waiver, voiding items, voiding a payment and recording a refund, and the
// history of voids and refunds. Each submission carries a fresh key and the
// order's version, and nothing is kept pending: a second submission after a
// lost answer has the same version, so the edge refuses it if the first one
// took effect.
import { apiClient } from '../../../web/api.js';
import { newKey, readable, methodLabel } from '../../../rules/core.js';
import { orderRecord, isVoided } from '../../../rules/records.js';
import {
  adjustmentBody, voidLinesBody, voidPaymentBody, refundBody, canAdjustBill, canVoidLines, canVoidPayment,
  canRefund, refundable, percentLabel, plainAmount, invoiceRef,
} from '../../../rules/invoicing.js';
import { state, replaceOrder } from '../../ground/state.js';
import { h, button, field, currency } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { render } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { ask } from '../../ground/registry.js';
import { renderBillSummary } from './bill.js';
import { printRefund } from './print.js';

const METHOD_NAMES = Object.freeze({ cash: 'cash', card: 'card', upi: 'UPI' });
const safe = (value) => Number.isSafeInteger(value);
const role = () => state.session?.user?.role ?? '';
const supported = () => !apiClient.isHA() || apiClient.supports('invoicing');
const methodName = (method) => METHOD_NAMES[method] ?? String(method ?? '');
const amountText = (value) => (safe(value) ? currency(value) : '');

// The one procedure of every correction dialog: build, send once, and on
// success show the updated order's detail again.
export async function runCorrection({ path, build, submit, error, success }) {
  if (state.mutation) return;
  let body;
  try {
    body = build();
  } catch (failure) {
    error.textContent = failure.message;
    return;
  }
  state.mutation = true;
  submit.disabled = true;
  error.textContent = '';
  let conflict;
  try {
    const updated = orderRecord(await api(path, { method: 'POST', body, key: newKey() }));
    replaceOrder(updated);
    state.mutation = false;
    closeModal();
    toast(success(updated));
    render();
    ask('order-detail', updated);
    refresh(false);
    return;
  } catch (failure) {
    error.textContent = failure?.message ?? String(failure);
    conflict = failure?.status === 409 && failure.code !== 'scope_changed';
  } finally {
    state.mutation = false;
    submit.disabled = false;
  }
  if (conflict) refresh(false);
}

const orderPath = (order, tail) => `/orders/${encodeURIComponent(order.id)}/${tail}`;
const errorLine = () => h('p', { class: 'form-error', role: 'alert' });
const reasonField = (id, hint, value = '') => h('textarea', { id, rows: '2', maxlength: 300, placeholder: hint, value });

// ---- discount ----

export function showAdjustment(order) {
  const block = order.billing ?? {};
  const current = block.discount_kind === 'percent' || block.discount_kind === 'amount' ? block.discount_kind : '';
  const currentValue = () => {
    if (current === 'percent' && safe(block.discount_value) && block.discount_value >= 0) return percentLabel(block.discount_value).slice(0, -1);
    if (current === 'amount' && safe(block.discount_value)) return plainAmount(block.discount_value);
    return '';
  };
  const kind = h('select', { id: 'discount-kind' },
    [['', 'No discount'], ['percent', 'Percent off'], ['amount', 'Amount off']]
      .map(([value, label]) => h('option', { value, selected: value === current }, label)));
  const value = h('input', { id: 'discount-value', inputmode: 'decimal', value: currentValue(), disabled: current === '' });
  kind.addEventListener('change', () => { value.disabled = kind.value === ''; });
  const reason = reasonField('discount-reason', 'Required for the audit trail', typeof block.discount_reason === 'string' ? block.discount_reason : '');
  const charge = safe(block.service_charge_bp) && block.service_charge_bp > 0;
  const waive = charge ? h('input', { type: 'checkbox', id: 'discount-waive', checked: block.service_charge_waived === true }) : null;
  const error = errorLine();
  const submit = h('button', { type: 'submit', class: 'button primary', id: 'discount-apply' }, 'Apply');
  const send = (event) => {
    event.preventDefault();
    runCorrection({
      path: orderPath(order, 'bill-adjustment'),
      build: () => adjustmentBody({ kind: kind.value, value: value.value, reason: reason.value, waive: waive?.checked === true }, order),
      submit, error,
      success: (updated) => `New total ${amountText(updated.total_minor)}`,
    });
  };
  showModal(`Discount · ${order.number}`, h('form', { class: 'dialog-form', novalidate: true, onsubmit: send },
    renderBillSummary(order),
    field('Discount', kind),
    field('Value', value, 'Percent (e.g. 10) or amount in rupees.'),
    field('Reason', reason),
    waive ? h('label', { class: 'check' }, waive, h('span', {}, `Waive ${percentLabel(block.service_charge_bp)} service charge (manager)`)) : null,
    error,
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal(), 'button ghost'), submit)));
}

// ---- void items ----

export function showVoidLines(order) {
  const fields = new Map();
  const lines = (order.items ?? []).map((line) => {
    const input = h('input', {
      type: 'number', min: '0', max: String(line.quantity), step: '1', value: '0', inputmode: 'numeric',
      id: `void-${encodeURIComponent(line.id)}`, 'aria-label': `Quantity of ${line.name} to void`,
    });
    fields.set(line.id, input);
    return h('li', { class: 'void-line' },
      h('span', {}, h('strong', {}, line.name), h('br'),
        `${line.quantity} ordered · ${amountText(line.unit_price_minor)} each`),
      input);
  });
  const reason = reasonField('void-reason', 'Why are these items being removed?');
  const error = errorLine();
  const submit = h('button', { type: 'submit', class: 'button danger', id: 'void-lines-confirm' }, 'Void selected items');
  const send = (event) => {
    event.preventDefault();
    runCorrection({
      path: orderPath(order, 'void-lines'),
      build: () => voidLinesBody(order, new Map([...fields].map(([id, input]) => [id, input.value])), reason.value),
      submit, error,
      success: (updated) => `Items voided · new total ${amountText(updated.total_minor)}`,
    });
  };
  showModal(`Void items · ${order.number}`, h('form', { class: 'dialog-form', novalidate: true, onsubmit: send },
    h('p', { class: 'panel-note' }, order.status === 'new'
      ? 'The kitchen has not accepted this ticket yet.'
      : 'The kitchen already has this ticket. Voided items are removed from the kitchen screen; stock already used is recorded as consumed.'),
    h('ul', { class: 'void-lines' }, lines),
    field('Reason', reason),
    error,
    h('div', { class: 'dialog-actions' }, button('Keep items', () => closeModal(), 'button ghost'), submit)));
}

// ---- void a payment ----

export function showVoidPayment(order, payment) {
  const reason = reasonField('void-payment-reason', 'For example: entered on the wrong terminal');
  const error = errorLine();
  const submit = h('button', { type: 'submit', class: 'button danger', id: 'void-payment-confirm' }, 'Void payment');
  const send = (event) => {
    event.preventDefault();
    runCorrection({
      path: orderPath(order, `payments/${encodeURIComponent(payment.id)}/void`),
      build: () => voidPaymentBody(order, reason.value),
      submit, error,
      success: (updated) => `Payment voided · ${amountText(safe(updated.billing?.due_minor) ? updated.billing.due_minor : 0)} due`,
    });
  };
  showModal(`Void ${methodName(payment.method)} payment?`, h('form', { class: 'dialog-form', novalidate: true, onsubmit: send },
    h('p', {}, 'Payment to void', h('br'), h('strong', { class: 'refundable' }, amountText(payment.amount_minor))),
    h('p', { class: 'panel-note' }, payment.method === 'cash'
      ? 'Return the cash to the guest. The drawer total drops by this amount.'
      : 'Reverse it on the card terminal or UPI app as well. This only corrects the record.'),
    field('Reason', reason),
    error,
    h('div', { class: 'dialog-actions' }, button('Keep payment', () => closeModal(), 'button ghost'), submit)));
}

// ---- refund ----

export function showRefund(order) {
  const limit = refundable(order);
  const ref = invoiceRef(order);
  const first = (order.payments ?? []).find((payment) => !isVoided(payment));
  const startMethod = METHOD_NAMES[first?.method] ? first.method : 'cash';
  const amount = h('input', { id: 'refund-amount', inputmode: 'decimal', value: plainAmount(limit) });
  const method = h('select', { id: 'refund-method' },
    Object.entries(METHOD_NAMES).map(([value]) => h('option', { value, selected: value === startMethod }, value === 'upi' ? 'UPI' : readable(value))));
  const reason = reasonField('refund-reason', 'For example: dish returned, overcharged');
  const reference = h('input', { id: 'refund-reference', maxlength: 100, placeholder: 'Terminal or UPI reversal reference (optional)' });
  const error = errorLine();
  const submit = h('button', { type: 'submit', class: 'button primary', id: 'refund-confirm' }, 'Record refund');
  const send = (event) => {
    event.preventDefault();
    runCorrection({
      path: orderPath(order, 'refunds'),
      build: () => refundBody({ method: method.value, amount: amount.value, reason: reason.value, reference: reference.value }, order),
      submit, error,
      success: (updated) => {
        const refunds = updated.billing?.refunds;
        const last = Array.isArray(refunds) ? refunds[refunds.length - 1] : null;
        return `${last?.number ?? ''} · ${amountText(last?.amount_minor)} refunded`;
      },
    });
  };
  showModal(`Refund · ${order.number}`, h('form', { class: 'dialog-form', novalidate: true, onsubmit: send },
    h('p', {}, `${ref?.number ?? order.number} · Refundable`, h('br'), h('strong', { class: 'refundable' }, currency(limit))),
    h('p', { class: 'panel-note' },
      'Return the money first (cash from the drawer, or reverse on the terminal / UPI app), then record it here. A numbered credit note is issued for tax invoices.'),
    field('Refund amount', amount),
    field('Returned by', method),
    field('Reason', reason),
    field('Reference', reference),
    error,
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal(), 'button ghost'), submit)));
}

// ---- in the order detail ----

/** The correction buttons the role may use on this order, in the detail's actions. */
export function correctionButtons(order) {
  if (!supported()) return [];
  const who = role();
  const till = state.mode !== 'captain';
  return [
    till && canAdjustBill(order, who) ? button('Discount', () => showAdjustment(order), 'button', { id: 'detail-discount' }) : null,
    canVoidLines(order, who) ? button('Void items', () => showVoidLines(order), 'button', { id: 'detail-void-lines' }) : null,
    till && canRefund(order, who) ? button('Refund', () => showRefund(order), 'button', { id: 'detail-refund' }) : null,
  ];
}

/** The "Void" control of one listed payment, when the role may void it. */
export function voidPaymentButton(order, payment) {
  if (!supported() || !canVoidPayment(order, payment, role())) return null;
  return button('Void', () => showVoidPayment(order, payment), 'button small ghost', { 'data-action': 'void-payment' });
}

const isList = (value) => Array.isArray(value);

export function renderAdjustmentHistory(order) {
  if (state.mode === 'captain') return null;
  const block = order.billing ?? {};
  const voids = (isList(block.voids) ? block.voids : []).filter((entry) => entry?.kind === 'line');
  const refunds = (isList(block.refunds) ? block.refunds : []).filter((entry) => entry && typeof entry === 'object');
  if (voids.length === 0 && refunds.length === 0) return null;
  const total = safe(block.refunded_minor) ? block.refunded_minor
    : refunds.reduce((sum, entry) => sum + (safe(entry.amount_minor) ? entry.amount_minor : 0), 0);
  return h('section', { class: 'detail-section correction-history' },
    voids.length ? [
      h('h3', {}, 'Voided items'),
      h('ul', {}, voids.map((entry) => {
        const kitchen = entry.kitchen_status && entry.kitchen_status !== 'queued'
          ? ` · kitchen had it ${readable(entry.kitchen_status).toLowerCase()}` : '';
        return h('li', { class: 'correction-entry' },
          h('strong', {}, `${entry.quantity} × ${entry.name} · \u2212${amountText(entry.amount_minor)}`),
          h('span', { class: 'correction-reason' }, `${entry.reason ?? ''}${kitchen}`));
      })),
    ] : null,
    refunds.length ? [
      h('h3', {}, `Refunds · ${currency(total)}`),
      h('ul', {}, refunds.map((entry) => h('li', { class: 'correction-entry' },
        h('div', { class: 'correction-head' },
          h('strong', {}, `${entry.number} · ${methodLabel(entry.method)} · ${amountText(entry.amount_minor)}`),
          button(entry.kind === 'credit_note' ? 'Credit note' : 'Refund slip', () => printRefund(order, entry),
            'button small', { 'data-action': 'print-refund' })),
        h('span', { class: 'correction-reason' }, entry.reason ?? '')))),
    ] : null);
}
