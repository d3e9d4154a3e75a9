// The kitchen queue's reads and writes: one read generation at a time, and
// one kitchen write kept with its exact request until its outcome is known.
import { newKey, readable } from '../../../rules/core.js';
import { orderRecord } from '../../../rules/records.js';
import {
  canConfigureKitchen, canManageKitchen, kitchenActions, kitchenActionRequest, kitchenReadPaths,
  mergeKitchenOrderProjection, mergeKitchenTickets, KITCHEN_TEXT,
} from '../../../rules/kds.js';
import { state, scopeGuard, guestOpen, renewController, abortController, controllers } from '../../ground/state.js';
import { api } from '../../services/requests.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { h, button } from '../../ground/dom.js';
import { render, renderPreservingFocus } from '../../ground/render.js';

const records = (answer, key) => (Array.isArray(answer?.[key])
  ? answer[key].filter((entry) => entry && typeof entry === 'object') : []);

export const role = () => state.session?.user?.role;

// True while no kitchen change may start: a write runs or waits for its outcome.
export function kitchenBusy() {
  return state.mutation || Boolean(state.kds.pending);
}

export function invalidateKitchen() {
  state.kds.version += 1;
  abortController('kitchen');
  state.kds.loading = false;
}

export async function loadKitchen(manual = false) {
  if (!state.session || guestOpen() || state.view !== 'kitchen' || state.mutation) return;
  invalidateKitchen();
  const kds = state.kds;
  const generation = kds.version;
  const snapshot = scopeGuard.capture(state.session.token, state.outlet);
  const controller = renewController('kitchen');
  const current = () => kds === state.kds && generation === kds.version
    && scopeGuard.current(snapshot, state.session?.token, state.outlet);
  kds.loading = true;
  renderPreservingFocus();

  const options = { signal: controller.signal };
  const [openPath, completedPath] = kitchenReadPaths(kds.view, kds.station);
  try {
    const [stations, open, completed, routing] = await Promise.all([
      api('/kds/stations', options),
      api(openPath, options),
      api(completedPath, options),
      canConfigureKitchen(role()) ? api('/kds/routing', options) : { routes: [] },
    ]);
    if (!current()) return;
    const openList = records(open, 'tickets');
    const completedList = records(completed, 'tickets');
    kds.stations = records(stations, 'stations');
    kds.tickets = mergeKitchenTickets(openList, completedList);
    kds.completed = completedList;
    kds.routes = records(routing, 'routes');
    kds.receivedAt = Date.now();
    kds.truncated = open?.truncated === true || completed?.truncated === true;
    kds.loaded = true;
    kds.error = '';
    if (manual) toast(KITCHEN_TEXT.upToDate);
  } catch (error) {
    if (!current()) return;
    kds.error = error.message;
  }
  if (controllers.kitchen === controller) controllers.kitchen = null;
  kds.loading = false;
  renderPreservingFocus();
}

function restart(change) {
  const kds = state.kds;
  change(kds);
  kds.config = false;
  kds.loaded = false;
  kds.tickets = [];
  kds.completed = [];
  render();
  loadKitchen(false);
}

export function chooseKitchenView(view) {
  restart((kds) => { kds.view = view; });
}

export function selectKitchenStation(id) {
  restart((kds) => { kds.station = id; });
}

export function toggleKitchenConfig() {
  if (!canConfigureKitchen(role())) return;
  state.kds.config = !state.kds.config;
  renderPreservingFocus();
}

// Records one kitchen write as pending and sends it.
function record(pending) {
  state.kds.pending = Object.freeze({ method: 'POST', ...pending });
  return retryKitchen();
}

export function startKitchenAction(ticket, action) {
  if (kitchenBusy() || !kitchenActions(ticket, role()).includes(action)) return undefined;
  let request;
  try {
    request = kitchenActionRequest(ticket, action, newKey());
  } catch (error) {
    state.error = error.message;
    renderPreservingFocus();
    return undefined;
  }
  return record({
    path: request.path,
    key: request.key,
    body: request.body,
    kind: 'ticket',
    description: `${readable(action)} ${ticket.name} · ${ticket.order_number}`,
    ticket: Object.freeze({ ...ticket }),
  });
}

export function confirmKitchenRecall(ticket) {
  if (kitchenBusy() || !kitchenActions(ticket, role()).includes('recall')) return;
  showModal('Recall this item?', h('div', { class: 'kitchen-confirm' },
    h('p', { class: 'kitchen-confirm-item' },
      `${ticket.quantity} × ${ticket.name} · ${ticket.order_number} · ${ticket.table_label}`),
    h('p', {}, `Return this ready item to Preparing at ${ticket.station_name}? Its elapsed time will resume from the original order time. This only changes preparation status.`),
    h('div', { class: 'modal-actions' },
      button('Keep ready', () => closeModal(), 'button'),
      button('Confirm recall', () => {
        closeModal();
        startKitchenAction(ticket, 'recall');
      }, 'button primary', { id: 'confirm-recall' }))));
}

export function recordConfiguration({ path, method, body, description }) {
  if (kitchenBusy() || !canConfigureKitchen(role())) return undefined;
  return record({ path, method, key: newKey(), body: Object.freeze(body), kind: 'configuration', description });
}

export async function retryKitchen() {
  const kds = state.kds;
  const pending = kds.pending;
  if (!pending || state.mutation || !state.session) return;
  invalidateKitchen();
  state.mutation = true;
  state.error = '';
  renderPreservingFocus();
  const replaced = () => state.kds !== kds;
  try {
    const answer = await api(pending.path, { method: pending.method, key: pending.key, body: pending.body });
    if (replaced()) return;
    if (pending.kind === 'ticket') {
      const ticket = answer?.ticket;
      if (!ticket || typeof ticket !== 'object' || ticket.id !== pending.ticket.id) {
        state.error = KITCHEN_TEXT.incomplete;
        return;
      }
      kds.tickets = mergeKitchenTickets(kds.tickets, [ticket]);
      state.orders = state.orders.map((order) => {
        const merged = mergeKitchenOrderProjection(order, answer.order);
        return merged === order ? order : Object.freeze(merged);
      });
      toast(`${ticket.name} · ${readable(ticket.status)} confirmed`);
    } else {
      toast(KITCHEN_TEXT.saved);
    }
    kds.pending = null;
  } catch (error) {
    if (replaced()) return;
    if (!error.uncertain) kds.pending = null;
    const conflict = error.status === 409 && error.code !== 'scope_changed';
    state.error = conflict ? `${error.message}${KITCHEN_TEXT.conflictSuffix}` : error.message;
  } finally {
    state.mutation = false;
    if (!replaced()) {
      await loadKitchen(false);
      if (pending.kind === 'ticket') await refreshKitchenOrders();
    }
    renderPreservingFocus();
  }
}

// The kitchen role works from tickets alone and never reads the full orders.
export async function refreshKitchenOrders() {
  if (!state.session || role() === 'kitchen' || guestOpen() || state.mutation) return;
  const snapshot = scopeGuard.capture(state.session.token, state.outlet);
  const generation = state.refreshVersion;
  const unchanged = () => generation === state.refreshVersion
    && scopeGuard.current(snapshot, state.session?.token, state.outlet);
  try {
    const answer = await api('/orders');
    if (unchanged()) state.orders = records(answer, 'orders').map(orderRecord);
  } catch (error) {
    if (scopeGuard.current(snapshot, state.session?.token, state.outlet)) {
      state.error = `${KITCHEN_TEXT.orderRefreshFailed}${error.message}`;
    }
  }
}

export const mayAct = () => canManageKitchen(role());
