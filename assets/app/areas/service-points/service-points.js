// Counter service on the staff side: service points as counter targets with
// the eat-here/takeaway choice, token labels, "Collected", and the owner's
// or manager's panel of counters, kiosks and pickup boards with their links.
import { apiClient } from '../../../web/api.js';
import { orderRecord } from '../../../rules/records.js';
import {
  SERVICE_TYPES, tokenLabel, counterTargets, canCollect, suggestedPointName, pointKindName,
} from '../../../rules/service-points.js';
import { state, guestOpen, registerAreaState } from '../../ground/state.js';
import { h, button } from '../../ground/dom.js';
import { toast, copyLink } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { hooks, registerSettingsPanel, provide, ask } from '../../ground/registry.js';
import { counterPoints } from '../../flows/drafts.js';

registerAreaState('servicePoints', () => ({ points: [], boards: [] }), { session: true });

const NO_ORIGIN = 'Device links need an administrator-configured public HTTPS origin. Ask the outlet administrator to set --public-origin, then try again.';

const supported = () => apiClient.supports('service_points');

function takeLists(answer) {
  state.servicePoints = {
    points: Array.isArray(answer?.points) ? answer.points.filter((p) => p && typeof p === 'object') : [],
    boards: Array.isArray(answer?.boards) ? answer.boards.filter((b) => b && typeof b === 'object') : [],
  };
}

/** Reads the points after a workspace refresh; a failure keeps what there was, silently. */
export async function loadServicePoints() {
  if (!state.session || guestOpen() || !supported()) return;
  try {
    takeLists(await api('/service-points'));
    renderPreservingFocus();
  } catch {
    // Authorities without service points simply have none.
  }
}

/** Hands a ready token order over. */
export async function markCollected(order) {
  if (state.mutation) return;
  state.mutation = true;
  try {
    const answer = await api(`/orders/${encodeURIComponent(order.id)}/collected`, {
      method: 'POST', body: { version: order.version },
    });
    const updated = orderRecord(answer);
    state.orders = state.orders.map((o) => (o.id === updated.id ? updated : o));
    toast(`Token ${updated.service?.token_number ?? order.service?.token_number} collected`);
  } catch (error) {
    toast(error?.message ?? String(error));
    if (error?.status === 409) refresh(false);
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
}

/** The "Collected" button for an order card, or null when it does not apply. */
export function collectButton(order) {
  if (!canCollect(order, state.session?.user?.role)) return null;
  return button('Collected', () => markCollected(order), 'button small primary', { disabled: state.mutation, 'data-action': 'collected' });
}

// ---- the counter's targets ----

function serviceChoice(draft, locked) {
  const current = draft.service_type === 'dine_in' ? 'dine_in' : 'takeaway';
  return h('div', { class: 'service-choice', role: 'radiogroup', 'aria-label': 'Eat here or takeaway' },
    SERVICE_TYPES.map((type) => h('button', {
      type: 'button',
      role: 'radio',
      id: `service-${type.id}`,
      class: `chip${current === type.id ? ' active' : ''}`,
      'aria-checked': current === type.id ? 'true' : 'false',
      disabled: locked,
      onclick: () => {
        if (draft.pending || state.sending) return;
        draft.service_type = type.id;
        renderPreservingFocus();
      },
    }, type.label)));
}

counterPoints.list = () => counterTargets(state.servicePoints.points);
counterPoints.serviceChoice = serviceChoice;
counterPoints.tokenLabel = tokenLabel;

// ---- the settings panel ----

async function createPoint(kind) {
  if (state.mutation) return;
  const answer = window.prompt('Name', suggestedPointName(kind, state.servicePoints.points));
  const label = (answer ?? '').trim();
  if (!label || state.mutation) return;
  state.mutation = true;
  try {
    takeLists(await api('/service-points', { method: 'POST', body: { kind, label } }));
    toast(`${label} created`);
  } catch (error) {
    toast(error?.message ?? String(error));
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
}

async function updatePoint(record, kind, changes) {
  if (state.mutation) return;
  state.mutation = true;
  const path = kind === 'board' ? `/display-boards/${encodeURIComponent(record.id)}` : `/service-points/${encodeURIComponent(record.id)}`;
  try {
    takeLists(await api(path, { method: 'PATCH', body: { label: record.label, active: record.active === true, ...changes } }));
    toast('Saved');
  } catch (error) {
    toast(error?.message ?? String(error));
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
}

function newLink(record, kind) {
  if (!window.confirm('Create a new link? The current link stops working.')) return;
  updatePoint(record, kind, { rotate_token: true });
}

// Links come from the edge, absolute on its public origin: the page's own
// origin is the desktop's, which no tablet, phone or TV can reach.
function linkRow(title, address) {
  if (typeof address !== 'string' || !address.startsWith('https://')) {
    return h('div', { class: 'point-link' }, h('span', { class: 'point-link-title' }, title), h('p', { class: 'point-link-missing' }, NO_ORIGIN));
  }
  return h('div', { class: 'point-link' },
    h('span', { class: 'point-link-title' }, title),
    h('code', { class: 'point-link-address' }, address),
    h('div', { class: 'point-link-actions' },
      button('Copy', () => copyLink(address), 'button small'),
      button('Open', () => window.open(address, '_blank', 'noopener,noreferrer'), 'button small ghost')));
}

function pointRow(record, kind) {
  const on = record.active === true;
  const hasToken = typeof record.token === 'string' && record.token !== '';
  return h('li', { class: 'point-row', 'data-point': record.id },
    h('div', { class: 'point-head' },
      h('div', {},
        h('strong', {}, record.label),
        h('span', { class: 'point-kind' }, `${pointKindName(kind)} · ${on ? 'Active' : 'Off'}`)),
      h('div', { class: 'point-actions' },
        button(on ? 'Turn off' : 'Turn on', () => updatePoint(record, kind, { active: !on }), 'button small', { disabled: state.mutation }),
        (kind === 'kiosk' || kind === 'board') && hasToken
          ? button('New link', () => newLink(record, kind), 'button small ghost', { disabled: state.mutation }) : null)),
    kind === 'kiosk' && hasToken ? [
      linkRow('Kiosk tablet (full screen, resets for each guest)', record.kiosk_url),
      linkRow('Counter QR: guests order on their own phone and get a token', record.scan_url),
      apiClient.supports('table_qr')
        ? button('Counter QR code', () => ask('table-qr', { id: record.id, label: record.label, point: true,
          qrTitle: `${record.label} counter QR` }), 'button small', { 'data-action': 'counter-qr' })
        : null,
    ] : null,
    kind === 'board' && hasToken ? linkRow('Board link', record.board_url) : null);
}

function renderServicePointsPanel() {
  const { points, boards } = state.servicePoints;
  const rows = [
    ...points.map((p) => pointRow(p, p.kind === 'kiosk' ? 'kiosk' : 'counter')),
    ...boards.map((b) => pointRow(b, 'board')),
  ];
  return h('div', { class: 'service-points' },
    h('header', { class: 'panel-head' },
      h('h3', {}, 'Counter, kiosk & pickup board'),
      h('span', { class: 'panel-count' }, `${points.length} ${points.length === 1 ? 'point' : 'points'} · ${boards.length} ${boards.length === 1 ? 'board' : 'boards'}`)),
    h('p', { class: 'panel-text' }, 'Table QR, kiosk and counter QR all use the same self-order screen and land in the same order list and kitchen. Counter, kiosk and counter-QR orders get a daily token; the pickup board shows Preparing and Ready tokens on a TV.'),
    h('div', { class: 'point-create' },
      button('+ Counter', () => createPoint('counter'), 'button small', { disabled: state.mutation }),
      button('+ Self-order kiosk', () => createPoint('kiosk'), 'button small', { disabled: state.mutation }),
      button('+ Pickup board', () => createPoint('board'), 'button small', { disabled: state.mutation })),
    rows.length ? h('ul', { class: 'point-list' }, rows) : h('p', { class: 'panel-empty' }, 'Nothing set up yet.'),
    h('p', { class: 'panel-foot' }, 'Open the kiosk link full-screen on a tablet and the board link on a TV browser. Anyone with a link can use it, so keep them on your premises and create a new link if one leaks.'));
}

hooks.loadServicePoints = loadServicePoints;

registerSettingsPanel({
  id: 'service-points',
  order: 60,
  visible: () => ['owner', 'manager'].includes(state.session?.user?.role) && supported(),
  load: loadServicePoints,
  render: renderServicePointsPanel,
});
provide('collect-button', collectButton);
