// The orders view: filters, order cards, the order detail, status changes
// with their pending record, and cancellation.
import { nextStatus, readable, newKey, methodLabel, counted } from '../../../rules/core.js';
import { can, cancellableStatus, orderRecord, isVoided, settlementOffered } from '../../../rules/records.js';
import { orderDue, isPartlyPaid, invoiceRef } from '../../../rules/invoicing.js';
import { CHANNEL_FILTERS, filteredOrders, aggregatorBadgeText } from '../../../rules/aggregators.js';
import { state, replaceOrder } from '../../ground/state.js';
import { h, button, tag, empty, currency, pageHeading } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { render, renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { registerView, hooks, provide, ask } from '../../ground/registry.js';
import { region, keyedChildren, contentKey } from '../../ground/regions.js';
import { pager } from '../../ground/paging.js';
import {
  renderBillSummary, renderPreparationSnapshot, optionText, tokenLabel, localTime, localDateTime,
} from './bill.js';
import { printOrder } from './print.js';
import { showPayment, showTablePayment } from './settlement.js';
import { correctionButtons, voidPaymentButton, renderAdjustmentHistory } from './corrections.js';
import { billToButton } from './bill-to.js';

const STATUS_ACTIONS = Object.freeze({ accepted: 'Accept order', preparing: 'Start preparing', served: 'Mark served' });

function role() {
  return state.session?.user?.role ?? '';
}

// Taking money, printing receipts and collecting balances: the till roles
// on the point-of-sale surface.
export function canSettle() {
  return state.mode === 'pos' && can(role(), 'settle');
}

export function canCancel(order) {
  return cancellableStatus(order.status) && order.payment_status !== 'paid' && !isPartlyPaid(order)
    && role() !== 'kitchen';
}

// ---- status changes ----

export function updateStatus(order, status, reason) {
  if (state.mutation) return Promise.resolve(false);
  if (state.pendingStatus) {
    toast('Resolve the pending status change first');
    return Promise.resolve(false);
  }
  const body = { status, version: order.version };
  if (status === 'cancelled') body.reason = reason;
  state.pendingStatus = Object.freeze({
    path: `/orders/${encodeURIComponent(order.id)}/status`,
    key: newKey(),
    body: Object.freeze(body),
  });
  return retryStatus();
}

// Sends the pending status change as it was first made: same key, same body.
export async function retryStatus() {
  const pending = state.pendingStatus;
  if (state.mutation || !pending) return false;
  state.mutation = true;
  state.error = '';
  renderPreservingFocus();
  let done = false;
  try {
    const answer = orderRecord(await api(pending.path, { method: 'PATCH', body: pending.body, key: pending.key }));
    replaceOrder(answer);
    if (state.pendingStatus === pending) state.pendingStatus = null;
    toast(`${answer.number} · ${readable(answer.status)}`);
    state.mutation = false;
    closeModal();
    done = true;
  } catch (error) {
    if (!error.uncertain && state.pendingStatus === pending) state.pendingStatus = null;
    state.error = error.message;
    if (error.status === 409 && error.code !== 'scope_changed') toast('This ticket changed. Review its latest status.');
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
  await refresh(false);
  return done;
}

// ---- cancellation ----

export function showCancel(order) {
  const reason = h('textarea', {
    id: 'cancel-reason', rows: '3', maxlength: '500', required: true,
    placeholder: 'A reason is required for the audit trail',
  });
  const error = h('p', { class: 'form-error', role: 'alert' });
  const confirm = button('Cancel ticket', async () => {
    const text = reason.value.trim();
    if (text.length < 3) return;
    confirm.disabled = true;
    const done = await updateStatus(order, 'cancelled', text);
    if (!done && confirm.isConnected) {
      confirm.disabled = false;
      error.textContent = state.error;
    }
  }, 'button danger', { id: 'cancel-confirm' });
  showModal(`Cancel ${order.number}?`, h('div', { class: 'dialog-stack' },
    h('p', {}, 'This removes the ticket from the kitchen queue. It cannot be reopened.'),
    h('label', { class: 'field' }, h('span', { class: 'field-label' }, 'Reason for cancellation'), reason),
    error,
    h('div', { class: 'dialog-actions' },
      button('Keep ticket', () => closeModal(), 'button ghost'),
      confirm)));
  reason.focus();
}

// ---- order detail ----

function paymentBlock(order) {
  if (state.mode !== 'pos' || !order.payments?.length) return null;
  return h('section', { class: 'detail-section' },
    h('h3', {}, 'Settlement'),
    h('ul', { class: 'payment-list' }, order.payments.map((payment) => {
      const voided = isVoided(payment);
      return h('li', { class: voided ? 'payment voided' : 'payment' },
        h('div', { class: 'correction-head' },
          h('strong', {}, `${methodLabel(payment.method)} · ${Number.isSafeInteger(payment.amount_minor) ? currency(payment.amount_minor) : ''}${voided ? ' · VOIDED' : ''}`),
          voidPaymentButton(order, payment)),
        voided && payment.void_reason ? h('span', {}, `Void reason: ${payment.void_reason}`) : null,
        payment.reference ? h('span', {}, `Reference: ${payment.reference}`) : null,
        payment.method === 'cash' && Number.isSafeInteger(payment.tendered_minor)
          ? h('span', {}, `Cash received ${currency(payment.tendered_minor)} · Change ${currency(payment.change_minor ?? 0)}`)
          : null);
    })));
}

function detailLine(item) {
  const options = optionText(item);
  return h('li', { class: 'detail-line' },
    h('div', { class: 'detail-line-main' },
      h('span', { class: 'detail-line-name' }, `${item.quantity} × ${item.name}`),
      h('span', { class: 'detail-line-amount' }, Number.isSafeInteger(item.total_minor) ? currency(item.total_minor) : '')),
    options ? h('span', { class: 'detail-line-options' }, options) : null,
    item.notes ? h('span', { class: 'detail-line-note' }, item.notes) : null,
    renderPreparationSnapshot(item));
}

export function showOrder(order) {
  const paid = order.payment_status === 'paid';
  const ref = invoiceRef(order);
  const token = tokenLabel(order);
  const actions = [
    button('Print kitchen ticket', () => printOrder(order, 'kot'), 'button', { id: 'print-kot' }),
    state.mode === 'pos' && order.status !== 'cancelled'
      ? (paid
        ? button('Print receipt', () => printOrder(order, 'receipt'), 'button', { id: 'print-receipt' })
        : button('Print bill', () => printOrder(order, 'bill'), 'button', { id: 'print-bill' }))
      : null,
    state.mode === 'pos' && order.billing?.invoice_cancelled === true
      ? button('Print cancelled invoice', () => printOrder(order, 'bill'), 'button', { id: 'print-cancelled' }) : null,
    canSettle() && isPartlyPaid(order)
      ? button('Collect balance', () => showPayment(order), 'button primary', { id: 'collect-balance' }) : null,
    ask('collect-button', order),
    billToButton(order),
    ...correctionButtons(order),
    canCancel(order) ? button('Cancel ticket', () => showCancel(order), 'button danger', { id: 'detail-cancel' }) : null,
  ];
  showModal(`${order.number} · ${order.table_label}`, h('div', { class: 'order-detail', 'data-order-id': order.id },
    h('div', { class: 'detail-tags' },
      tag(order.status), tag(order.payment_status || 'unpaid', `pay-${order.payment_status || 'unpaid'}`),
      h('span', { class: 'detail-source' }, readable(order.source)),
      token ? h('span', { class: 'detail-token' }, token) : null),
    h('p', { class: 'detail-meta' },
      `Opened ${localDateTime(order.created_at)}`, order.guest_name ? ` · ${order.guest_name}` : ''),
    h('ul', { class: 'detail-lines' }, (order.items ?? []).map(detailLine)),
    order.notes ? h('p', { class: 'detail-note' }, order.notes) : null,
    renderBillSummary(order),
    ref ? h('p', { class: 'detail-invoice' }, ref.tax ? `Tax invoice ${ref.number}` : `Bill ${ref.number}`) : null,
    paymentBlock(order),
    renderAdjustmentHistory(order),
    h('div', { class: 'dialog-actions' }, actions)), true);
}

// ---- list ----

function filterSelect() {
  const tableChosen = !['open', 'paid', 'all'].includes(state.orderFilter);
  return h('select', {
    id: 'orders-table-filter', class: 'orders-select', 'aria-label': 'Table',
    onchange: (event) => {
      state.orderFilter = event.target.value;
      render();
    },
  },
  h('option', { value: 'open', selected: !tableChosen }, 'All tables'),
  state.tables.map((table) => h('option', { value: table.id, selected: state.orderFilter === table.id }, table.label)));
}

function channelSelect() {
  return h('select', {
    id: 'orders-channel-filter', class: 'orders-select', 'aria-label': 'Sales channel',
    onchange: (event) => {
      state.orderChannel = event.target.value;
      render();
    },
  }, CHANNEL_FILTERS.map((choice) => h('option', { value: choice.value, selected: state.orderChannel === choice.value }, choice.label)));
}

function stateChoice() {
  const choices = [['open', 'Open tickets'], ['paid', 'Settled'], ['all', 'All orders']];
  return h('div', { class: 'segmented', role: 'group', 'aria-label': 'Orders to show' },
    choices.map(([value, label]) => h('button', {
      type: 'button', class: state.orderFilter === value ? 'segment active' : 'segment',
      'aria-pressed': state.orderFilter === value ? 'true' : 'false', 'data-filter': value,
      onclick: () => {
        state.orderFilter = value;
        render();
      },
    }, label)));
}

export function aggregatorBadge(order) {
  const text = aggregatorBadgeText(order);
  return text ? h('span', { class: 'aggregator-badge', title: 'Aggregator order' }, text) : null;
}

export function orderCard(order) {
  const token = tokenLabel(order);
  const next = nextStatus(order.status);
  const paid = order.payment_status === 'paid';
  const due = orderDue(order);
  const meta = [readable(order.source), localTime(order.created_at), order.guest_name].filter(Boolean).join(' · ');
  return h('article', { class: `order-card status-${order.status}`, 'data-order-id': order.id },
    h('header', { class: 'order-card-head' },
      h('div', {},
        h('span', { class: 'order-ident' }, order.number),
        aggregatorBadge(order),
        h('h3', { class: 'order-title' }, token || order.table_label),
        h('p', { class: 'order-meta' }, meta)),
      h('div', { class: 'order-tags' },
        tag(order.status), tag(order.payment_status || 'unpaid', `pay-${order.payment_status || 'unpaid'}`))),
    h('ul', { class: 'order-preview' }, (order.items ?? []).map((item) => h('li', {}, `${item.quantity}× ${item.name}`))),
    order.notes ? h('p', { class: 'order-note' }, order.notes) : null,
    h('p', { class: 'order-total' },
      Number.isSafeInteger(order.total_minor) ? currency(order.total_minor) : '',
      isPartlyPaid(order) ? h('span', { class: 'order-due' }, ` · ${currency(due)} due`) : null),
    h('div', { class: 'order-actions' },
      button('Details', () => showOrder(order), 'button small ghost', { 'data-action': 'details' }),
      next && order.status !== 'cancelled'
        ? button(STATUS_ACTIONS[next], () => updateStatus(order, next), 'button small', { 'data-action': 'status', disabled: state.mutation })
        : null,
      canSettle() && settlementOffered(order)
        ? button('Settle bill', () => showPayment(order), 'button small primary', { 'data-action': 'settle' }) : null,
      canSettle() && paid
        ? button('Receipt', () => printOrder(order, 'receipt'), 'button small', { 'data-action': 'receipt' }) : null,
      ask('collect-button', order)));
}

function tableBill(list) {
  const filter = state.orderFilter;
  if (['open', 'paid', 'all'].includes(filter) || !canSettle() || list.length === 0) return null;
  const total = list.reduce((sum, order) => sum + (Number.isSafeInteger(order.total_minor) ? order.total_minor : 0), 0);
  return { filter, count: list.length, total };
}

function tableBanner(bill) {
  if (!bill) return null;
  return h('div', { class: 'table-bill-banner' },
    h('div', {},
      h('strong', {}, `${counted(bill.count, 'open ticket')} · ${currency(bill.total)}`),
      h('p', {}, 'All unpaid tickets on this table are included')),
    button('Settle table bill', () => showTablePayment(bill.filter), 'button primary', { id: 'settle-table-banner' }));
}

// The orders a read brought, kept while neither they nor the filters change.
let shown = { inputs: [] };
function shownOrders() {
  const inputs = [state.orders, state.orderFilter, state.orderChannel];
  if (!inputs.every((value, i) => value === shown.inputs[i])) {
    shown = { inputs, list: filteredOrders(state.orders, state.orderFilter, state.orderChannel) };
  }
  return shown.list;
}

const paging = pager(60, 'orders');

// A card is drawn again only when its order or what its buttons depend on
// changed; a read with the same orders moves no card.
function orderCards(grid, list) {
  const context = JSON.stringify([state.mode, state.session?.user?.role, state.session?.tenant]);
  const limit = paging.limit(`${state.orderFilter}\u0000${state.orderChannel}\u0000${state.outlet}`);
  const entries = list.slice(0, limit).map((order) => [`${context}\u0000${contentKey(order)}`, () => orderCard(order)]);
  const remaining = list.length - limit;
  if (remaining > 0) entries.push([`more\u0000${remaining}`, () => paging.more(remaining, { tagName: 'div', className: 'orders-more' })]);
  keyedChildren(grid, entries);
  // A write in flight holds the cards' status and collection buttons, in place.
  for (const action of grid.querySelectorAll('[data-action="status"], [data-action="collected"]')) action.disabled = state.mutation;
}

export function renderOrders() {
  const list = shownOrders();
  const bill = tableBill(list);
  const heading = region('orders-heading', [state.mode], () => pageHeading('FROM THE FIRST BITE TO THE FINAL BILL',
    state.mode === 'captain' ? 'Live orders.' : 'Keep service moving.',
    'Track preparation, review tickets, and close out a great meal.'));
  const tools = region('orders-toolbar', [state.orderFilter, state.orderChannel, state.tables],
    () => h('div', { class: 'orders-toolbar' }, stateChoice(), filterSelect(), channelSelect()));
  const banner = region('orders-table-bill', [bill?.filter, bill?.count, bill?.total, state.session, state.mode], () => tableBanner(bill));
  const body = region('orders-body', [list.length === 0, state.session],
    () => (list.length ? h('div', { class: 'order-grid' })
      : empty('All clear here', 'Orders matching this view will appear as service gets going.')));
  if (list.length) orderCards(body, list);
  return region('orders', [], () => h('section', { class: 'view view-orders' }, heading, tools, banner, body));
}

registerView('orders', { render: renderOrders });
hooks.retryStatus = () => retryStatus();
provide('order-detail', showOrder);
provide('settle-order', (order) => (canSettle() && settlementOffered(order) ? showPayment(order) : undefined));
