// The staff request wrapper and the two ways a scope ends.
import { apiClient, ApiError } from '../../web/api.js';
import {
  state, scopeGuard, publicGuard, pendingPayments, shell, resetAreas, publicCapability, abortController,
} from '../ground/state.js';
import { render } from '../ground/render.js';
import { dropModal } from './feedback.js';
import { showConnection } from './connection.js';

export const EXPIRED = 'Your session expired. Pending actions may have completed. Sign in and review existing orders, settlements and staff changes before submitting again.';
const LATE = 'The workspace changed before this response arrived.';

function scopeChanged() {
  return new ApiError(LATE, { status: 409, code: 'scope_changed' });
}

function markEdge(value, answered) {
  const changed = state.edge !== value;
  state.edge = value;
  if (answered) state.edgeAt = new Date();
  if (changed || answered) showConnection();
}

export async function api(path, options = {}) {
  const guest = path.startsWith('/public/');
  const token = state.session?.token ?? '';
  const outlet = state.outlet;
  const snapshot = guest ? publicGuard.capture(publicCapability(), '') : scopeGuard.capture(token, outlet);
  const current = guest
    ? () => publicGuard.current(snapshot, publicCapability(), '')
    : () => scopeGuard.current(snapshot, state.session?.token ?? '', state.outlet);
  const write = (options.method ?? 'GET').toUpperCase() !== 'GET';
  if (write) state.writes += 1;
  let answer;
  try {
    answer = await apiClient.request(path, {
      ...options,
      token: guest || !token ? undefined : token,
      outlet: guest || !outlet ? undefined : outlet,
      isCurrent: current,
    });
  } catch (error) {
    throw failed(path, options, error, current);
  } finally {
    if (write) state.writes -= 1;
  }
  if (!current()) throw scopeChanged();
  markEdge('online', true);
  return answer;
}

function failed(path, options, error, current) {
  if (!current() || error?.code === 'scope_changed') return scopeChanged();
  // A superseded read says nothing about the connection.
  if (options.signal?.aborted) return error;
  // The host answers for an edge it cannot reach with a status of its own;
  // that is no sign of the edge being there.
  const reached = Boolean(error?.status) && error.code !== 'edge_unreachable';
  markEdge(reached ? 'online' : 'unreachable', false);
  if (error?.status === 401 && !path.startsWith('/auth') && state.session) expire(error);
  return error;
}

function expire(error) {
  invalidateScope();
  resetPrivateUI();
  state.session = null;
  state.outlet = '';
  state.error = EXPIRED;
  error.message = EXPIRED;
  render();
}

/** Ends an area's read under way: its answer no longer applies. */
export function endRead(area, name) {
  state[area].version += 1;
  abortController(name);
  state[area].loading = false;
}

export function invalidateScope() {
  shell.loginGeneration += 1;
  abortController('login');
  scopeGuard.invalidate();
  resetAreas('scope');
  state.refreshVersion += 1;
  abortController('refresh');
  state.loading = false;
}

// What belongs to one outlet's screens: cleared on an outlet switch and on sign-out.
export function resetOutletAreas() {
  dropModal();
  document.getElementById('print-root')?.replaceChildren();
  resetAreas('outlet');
}

export function resetPrivateUI() {
  resetAreas('scope');
  resetOutletAreas();
  resetAreas('session');
  state.orderChannel = 'all';
  state.pendingStatus = null;
  state.pendingLogout = null;
  pendingPayments.clear();
  state.pendingShift = null;
  state.cashShift = null;
  state.cashShiftReady = false;
  state.cashShiftLoading = false;
  state.carts.clear();
  state.report = null;
  state.menu = [];
  state.tables = [];
  state.orders = [];
  state.selectedTable = '';
}
