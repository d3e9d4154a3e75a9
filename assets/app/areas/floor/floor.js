// The table floor (captain "Tables", point of sale "Floor plan") and the
// table QR dialog, where a leaked table link is replaced and the orders
// placed through it are cancelled together.
import { apiClient } from '../../../web/api.js';
import { cartCount, counted, newKey } from '../../../rules/core.js';
import { can, inService, tableNumberLabel, orderRecord, tableRecord } from '../../../rules/records.js';
import { saveFile } from '../../../web/save-file.js';
import {
  checkTableQr, base64Bytes, qrFileName, pointQrFileName, PUBLIC_ORIGIN_REQUIRED, openGuestOrders, guestOrderCount,
} from '../../../rules/table-qr.js';
import { state, scopeGuard } from '../../ground/state.js';
import { h, button, empty, currency, pageHeading } from '../../ground/dom.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { toast, showModal } from '../../services/feedback.js';
import { navigate } from '../../flows/actions.js';
import { refresh } from '../../flows/refresh.js';
import { api } from '../../services/requests.js';
import { registerView, provide, ask } from '../../ground/registry.js';

function openInNewWindow(event, url) {
  event.preventDefault();
  window.open(url, '_blank', 'noopener');
}

function unsentUnits(table) {
  const draft = state.carts.get(`${state.outlet}:${table.id}`);
  return Array.isArray(draft?.items) ? cartCount(draft.items) : 0;
}

function startOrder(table) {
  state.selectedTable = table.id;
  navigate('counter');
}

function tableCard(table, { settle, qr }) {
  const busy = inService(table);
  const units = unsentUnits(table);
  const total = Number.isSafeInteger(table.open_total_minor) ? currency(table.open_total_minor) : '';
  const guestLink = table.guest_token ? `/order/${encodeURIComponent(table.guest_token)}` : '';
  return h('article', {
    class: `table-card${busy ? ' in-service' : ''}${state.selectedTable === table.id ? ' selected' : ''}`,
    'data-table-id': table.id,
    'aria-current': state.selectedTable === table.id ? 'true' : null,
  },
  h('div', { class: 'table-card-top' },
    h('span', { class: busy ? 'tag tag-in-service' : 'tag tag-available' }, busy ? 'In service' : 'Available'),
    h('span', { class: 'table-seats' }, `${table.seats} seats`)),
  h('div', { class: 'table-art', 'aria-hidden': 'true' },
    h('span', { class: 'table-chair' }), h('span', { class: 'table-top' }, tableNumberLabel(table.number)),
    h('span', { class: 'table-chair' })),
  h('h3', { class: 'table-label' }, table.label),
  h('p', { class: 'table-status' }, busy ? `${counted(table.open_order_count, 'open ticket')} · ${total}` : 'Ready for your next guests'),
  units > 0 ? h('p', { class: 'unsent-pill' }, `${counted(units, 'unsent item')}`) : null,
  h('div', { class: 'table-actions' },
    button(busy ? 'Add to table' : 'Start an order', () => startOrder(table), busy ? 'button primary' : 'button', { 'data-action': 'order' }),
    settle && busy
      ? button('Settle table bill', () => ask('table-payment', table.id), 'button', { 'data-action': 'settle-table' }) : null,
    h('div', { class: 'table-links' },
      h('button', {
        type: 'button', class: 'button small ghost', 'data-action': 'table-qr', 'data-table-id': table.id,
        'aria-label': `Table QR for ${table.label}`,
        title: qr ? 'Open table QR' : 'QR generation unavailable on this authority',
        disabled: !qr,
        onclick: () => showTableQR(table),
      }, 'Table QR'),
      guestLink
        ? h('a', {
          class: 'button small ghost', href: guestLink, target: '_blank', rel: 'noopener noreferrer',
          'data-action': 'guest-menu', onclick: (event) => openInNewWindow(event, guestLink),
        }, 'Open guest menu')
        : null)));
}

export function renderTables() {
  const tables = state.tables;
  const busy = tables.filter(inService).length;
  const options = {
    settle: state.mode === 'pos' && can(state.session?.user?.role, 'settle'),
    qr: apiClient.supports('table_qr'),
  };
  return h('section', { class: 'view view-floor' },
    pageHeading('ROOM FOR GREAT EXPERIENCES', 'Every table, at a glance.',
      'Choose a table to start a ticket or add another round.',
      h('div', { class: 'floor-legend' },
        h('span', { class: 'legend-available' }, `${tables.length - busy} available`),
        h('span', { class: 'legend-busy' }, `${busy} in service`))),
    tables.length
      ? h('div', { class: 'table-grid' }, tables.map((table) => tableCard(table, options)))
      : empty('No tables configured', 'An owner or manager can add tables in Workspace settings.'));
}

// ---- table QR ----

async function downloadQr(png, name) {
  try {
    const result = await saveFile(new Blob([base64Bytes(png)], { type: 'image/png' }), name);
    toast(result.where === 'Downloads' ? `Saved ${result.name} to Downloads` : `Downloading ${result.name}`);
  } catch (error) {
    toast(error.message);
  }
}

function qrFailure(content, target, message) {
  content.replaceChildren(
    h('div', { class: 'qr-error', role: 'alert' }, h('p', {}, message)),
    h('div', { class: 'dialog-actions' }, button('Try again', () => showTableQR(target), 'button', { id: 'qr-retry' })));
}

export async function showTableQR(target) {
  if (!apiClient.supports('table_qr')) {
    toast('QR generation is unavailable on this authority');
    return;
  }
  const snapshot = scopeGuard.capture(state.session?.token ?? '', state.outlet);
  const current = () => scopeGuard.current(snapshot, state.session?.token ?? '', state.outlet);
  const content = h('div', { class: 'qr-dialog' }, h('p', { class: 'qr-status', role: 'status' }, 'Preparing the table QR…'));
  showModal(target.qrTitle ?? `Table QR · ${target.label}`, content);
  let answer;
  try {
    answer = await api(`/tables/${encodeURIComponent(target.id)}/qr?format=json`);
  } catch (error) {
    if (!content.isConnected || !current()) return;
    qrFailure(content, target, error.code === 'public_origin_required' ? PUBLIC_ORIGIN_REQUIRED : error.message);
    return;
  }
  if (!content.isConnected || !current()) return;
  let qr;
  try {
    qr = checkTableQr(answer, target.point ? null : target.number);
  } catch (invalid) {
    qrFailure(content, target, invalid.message);
    return;
  }
  content.replaceChildren(
    h('img', {
      class: 'qr-image', id: 'table-qr-image', width: '256', height: '256',
      src: `data:image/png;base64,${qr.png_base64}`,
      alt: target.point ? `Counter QR for ${target.label}` : `Guest menu QR for ${target.label}`,
    }),
    h('p', { class: 'qr-warning' }, target.point
      ? 'Anyone with this link can order at your counter and get a token. Keep it on your premises.'
      : 'This private table link allows guest ordering. Share it only with guests at this table.'),
    h('a', {
      class: 'qr-link', id: 'table-qr-link', href: qr.url, target: '_blank', rel: 'noopener noreferrer',
      onclick: (event) => openInNewWindow(event, qr.url),
    }, qr.url),
    h('div', { class: 'dialog-actions' },
      button('Download QR PNG', () => downloadQr(qr.png_base64, target.point ? pointQrFileName(target.label) : qrFileName(target.number)),
        'button primary', { id: 'qr-download' })),
    target.point ? null : linkTools(target, content));
}

// ---- a table link's replacement and its guest orders ----

// While a confirm is asked the QR itself steps aside, so the question and its
// buttons fit a small screen without scrolling.
function linkTools(table, content) {
  const role = state.session?.user?.role;
  const panel = h('div', { class: 'qr-tools', id: 'qr-tools' });
  const idle = () => {
    content.classList.remove('qr-confirming');
    panel.replaceChildren(h('div', { class: 'dialog-actions' },
      can(role, 'manageWorkspace')
        ? button('Issue a new link', () => confirmNewLink(table, panel, idle), 'button ghost', { id: 'qr-new-link' }) : null,
      can(role, 'cancelTicket')
        ? button('Cancel guest orders', () => confirmGuestCancel(table, panel, idle), 'button ghost danger-text',
          { id: 'qr-cancel-guest' })
        : null));
  };
  idle();
  return panel;
}

function confirmStep(panel, text, fields, confirmLabel, run, back, confirmId) {
  const error = h('p', { class: 'form-error', role: 'alert', id: 'qr-tools-error' });
  const confirm = button(confirmLabel, async () => {
    if (state.mutation) return;
    error.textContent = '';
    confirm.disabled = true;
    state.mutation = true;
    try {
      await run();
    } catch (failure) {
      if (confirm.isConnected) error.textContent = failure.message;
    } finally {
      state.mutation = false;
      confirm.disabled = false;
    }
  }, 'button danger', { id: confirmId });
  panel.parentElement?.classList.add('qr-confirming');
  panel.replaceChildren(h('div', {
    class: 'qr-confirm', role: 'group', 'aria-label': confirmLabel, oninput: () => { error.textContent = ''; },
  },
  h('p', { class: 'qr-confirm-text' }, text),
  ...fields,
  error,
  h('div', { class: 'dialog-actions' }, button('Go back', back, 'button ghost', { id: 'qr-tools-back' }), confirm)));
  (fields[0]?.querySelector?.('textarea') ?? confirm).focus();
}

function confirmNewLink(table, panel, back) {
  // One key for this confirm: a retry after an unconfirmed answer is the same command.
  let key = newKey();
  confirmStep(panel,
    `Issue a new guest link for ${table.label}? The printed QR code and the current link stop working at once; print the new QR for the table.`,
    [], 'Issue new link', async () => {
      let answer;
      try {
        answer = await api(`/tables/${encodeURIComponent(table.id)}/guest-link`, { method: 'POST', key, body: {} });
      } catch (error) {
        if (!error.uncertain) key = newKey();
        throw error;
      }
      const token = typeof answer?.guest_token === 'string' ? answer.guest_token : '';
      const updated = tableRecord({ ...table, guest_token: token });
      state.tables = state.tables.map((entry) => (entry.id === table.id ? updated : entry));
      renderPreservingFocus();
      toast(`New guest link issued for ${table.label}. The old QR code no longer works.`);
      // The dialog reads the new QR afresh; the command is done, so it is not waited for.
      showTableQR(updated);
    }, back, 'qr-new-link-confirm');
}

async function confirmGuestCancel(table, panel, back) {
  panel.replaceChildren(h('p', { class: 'qr-status', role: 'status' }, 'Counting open guest orders…'));
  let open;
  try {
    const answer = await api('/orders');
    open = openGuestOrders((Array.isArray(answer?.orders) ? answer.orders : []).map(orderRecord), table.id);
  } catch (error) {
    if (!panel.isConnected) return;
    panel.replaceChildren(h('p', { class: 'form-error', role: 'alert' }, error.message),
      h('div', { class: 'dialog-actions' }, button('Go back', back, 'button ghost', { id: 'qr-tools-back' })));
    return;
  }
  if (!panel.isConnected) return;
  if (open.length === 0) {
    panel.replaceChildren(h('p', { class: 'qr-status', role: 'status' }, `No open guest orders at ${table.label}.`),
      h('div', { class: 'dialog-actions' }, button('Go back', back, 'button ghost', { id: 'qr-tools-back' })));
    return;
  }
  const reason = h('textarea', {
    id: 'guest-cancel-reason', rows: '2', maxlength: '500', required: true,
    placeholder: 'A reason is required for the audit trail',
  });
  // A retry of the same reason after an unconfirmed answer reuses its key.
  let key = '';
  let sentReason = '';
  confirmStep(panel,
    `Cancel ${guestOrderCount(open.length)} placed through the guest link of ${table.label}? The kitchen stops them and their stock is released.`,
    [h('label', { class: 'field' }, h('span', { class: 'field-label' }, 'Reason for cancellation'), reason)],
    `Cancel ${open.length === 1 ? 'the order' : `${open.length} orders`}`, async () => {
      const text = reason.value.trim();
      if (text.length < 3) throw new Error('Give a reason of at least 3 characters.');
      if (!key || text !== sentReason) key = newKey();
      sentReason = text;
      let answer;
      try {
        answer = await api(`/tables/${encodeURIComponent(table.id)}/guest-orders/cancel`,
          { method: 'POST', key, body: { reason: text } });
      } catch (error) {
        if (!error.uncertain) sentReason = '';
        throw error;
      }
      const count = Array.isArray(answer?.cancelled) ? answer.cancelled.length : 0;
      toast(count === 0 ? `No open guest orders at ${table.label}.`
        : `Cancelled ${count} guest order${count === 1 ? '' : 's'} at ${table.label}.`);
      if (panel.isConnected) back();
      refresh(false);
    }, back, 'guest-cancel-confirm');
}

registerView('tables', { render: renderTables });
provide('table-qr', showTableQR);
