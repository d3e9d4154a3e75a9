// The table floor (captain "Tables", point of sale "Floor plan") and the
// table QR dialog.
import { apiClient } from '../../../web/api.js';
import { cartCount, counted } from '../../../rules/core.js';
import { can, inService, tableNumberLabel } from '../../../rules/records.js';
import { saveFile } from '../../../web/save-file.js';
import { checkTableQr, base64Bytes, qrFileName, pointQrFileName, PUBLIC_ORIGIN_REQUIRED } from '../../../rules/table-qr.js';
import { state, scopeGuard } from '../../ground/state.js';
import { h, button, empty, currency, pageHeading } from '../../ground/dom.js';
import { toast, showModal } from '../../services/feedback.js';
import { navigate } from '../../flows/actions.js';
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
  units > 0 ? h('p', { class: 'unsent-pill' }, `${units} unsent items`) : null,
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
        'button primary', { id: 'qr-download' })));
}

registerView('tables', { render: renderTables });
provide('table-qr', showTableQR);
