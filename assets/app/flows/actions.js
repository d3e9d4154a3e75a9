// Navigation between views, sign-out and the outlet switch.
import { apiClient } from '../../web/api.js';
import { newKey } from '../../rules/core.js';
import { state, pendingPayments, draftHasItems, setOutletDate } from '../ground/state.js';
import { views, hooks } from '../ground/registry.js';
import { surfacePath } from '../../rules/kds.js';
import { applyBrand } from '../ground/dom.js';
import { toast, dropModal } from '../services/feedback.js';
import { render, renderPreservingFocus, focusScreen } from '../ground/render.js';
import { api, invalidateScope, resetPrivateUI, resetOutletAreas, endRead } from '../services/requests.js';
import { refresh } from './refresh.js';
import { currentCapabilities } from '../ground/access.js';

const ROLE_VIEWS_KITCHEN = new Set(['kitchen', 'inventory']);


export function pushSurfacePath() {
  const path = surfacePath(state.mode, state.view);
  if (location.pathname !== path) history.pushState(null, '', path);
}

export function navigate(view) {
  const role = state.session?.user?.role;
  const caps = currentCapabilities();
  if (view === 'inventory' && !caps.inventory) {
    toast('Inventory is unavailable on this outlet authority');
    return;
  }
  if (role === 'kitchen' && !ROLE_VIEWS_KITCHEN.has(view)) return;
  if (view === 'settings' && !caps.settings) return;
  if (view === 'cash' && !caps.cash) return;
  if (view === 'insights' && !caps.insights) return;
  if ((view === 'report' && !caps.reports) || (view === 'settings' && !caps.workspace)) {
    toast('This feature is unavailable on the replicated authority');
    return;
  }
  if (state.view === 'kitchen' && view !== 'kitchen') endRead('kds', 'kitchen');
  state.view = view;
  state.error = '';
  pushSurfacePath();
  const load = views.get(view)?.load;
  if (load) load();
  else if (view === 'settings') hooks.loadSettingsPanels();
  else if (view === 'report') hooks.loadReport();
  else if (view !== 'inventory' && view !== 'insights' && state.menu.length === 0) refresh(false);
  render();
  focusScreen();
}

function busy() {
  return state.sending || state.writes > 0 || state.mutation;
}

function pendingConfirmations() {
  return Boolean(state.pendingStatus || state.kds.pending || state.inventory.pending
    || state.pendingShift || pendingPayments.size);
}

export async function logout() {
  if (busy()) return;
  if (state.staff.pending) {
    toast('Review the pending staff action before signing out');
    hooks.openStaffReview();
    return;
  }
  const drafts = [...state.carts.values()];
  if (pendingConfirmations() || drafts.some((draft) => draft?.pending)) {
    toast('Resolve the pending order, inventory, kitchen or payment confirmations before signing out');
    return;
  }
  if (drafts.some(draftHasItems)
    && !window.confirm('Sign out and discard the unsent drafts in this session?')) return;
  state.pendingLogout ??= { key: newKey(), body: {} };
  const options = apiClient.isHA()
    ? { method: 'POST', key: state.pendingLogout.key, body: state.pendingLogout.body }
    : { method: 'POST' };
  try {
    await api('/auth/logout', options);
  } catch (error) {
    state.error = `Sign out could not be confirmed: ${error.message}`;
    render();
    return;
  }
  invalidateScope();
  resetPrivateUI();
  state.session = null;
  state.outlet = '';
  state.carts.clear();
  state.menu = [];
  state.orders = [];
  state.tables = [];
  state.tablesOutOfService = [];
  state.menuRetired = [];
  state.error = '';
  state.selectedTable = '';
  dropModal();
  applyBrand(null);
  render();
}

export async function switchOutlet(outletId) {
  if (busy()) {
    render();
    return;
  }
  if (state.staff.pending) {
    toast('Review the pending staff action before changing outlets');
    render();
    hooks.openStaffReview();
    return;
  }
  if (pendingConfirmations()) {
    toast('Resolve the pending inventory, kitchen or cash confirmations before changing outlets');
    render();
    return;
  }
  invalidateScope();
  resetOutletAreas();
  const outlet = (state.session?.outlets ?? []).find((item) => item.id === outletId);
  state.outlet = outlet ? outlet.id : '';
  setOutletDate(outlet);
  state.selectedTable = '';
  state.menu = [];
  state.tables = [];
  state.tablesOutOfService = [];
  state.menuRetired = [];
  state.orders = [];
  state.report = null;
  state.cashShift = null;
  state.cashShiftReady = false;
  state.category = 'All items';
  state.search = '';
  await refresh(false);
  const owner = state.session?.user?.role === 'owner';
  // The open view's own reads start again for the new outlet, as on entering it.
  if (state.view === 'settings') {
    hooks.loadSettingsPanels();
    if (owner) await hooks.loadStaff();
  } else if (state.view === 'report') await hooks.loadReport();
  renderPreservingFocus();
}
