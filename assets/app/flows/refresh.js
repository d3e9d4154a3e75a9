// The workspace refresh: menu, tables and orders of the selected outlet.
import { menuItemRecord, orderRecord, tableRecord } from '../../rules/records.js';
import { state, scopeGuard, guestOpen, renewController, controllers } from '../ground/state.js';
import { views, hooks } from '../ground/registry.js';
import { toast } from '../services/feedback.js';
import { render, renderPreservingFocus } from '../ground/render.js';
import { api } from '../services/requests.js';

const list = (answer, key, record) => (Array.isArray(answer?.[key])
  ? answer[key].filter((entry) => entry && typeof entry === 'object').map(record) : []);

function keepSelection(tables) {
  const points = state.servicePoints?.points ?? [];
  const known = tables.some((table) => table.id === state.selectedTable)
    || points.some((point) => point.id === state.selectedTable && point.active !== false);
  if (!known) state.selectedTable = tables[0]?.id ?? '';
}

// A refresh over a shown menu marks itself in place, leaving the view as it is.
function showLoading() {
  const refreshButton = document.getElementById('refresh-workspace');
  if (refreshButton) refreshButton.disabled = state.loading;
  document.querySelector('.frame')?.setAttribute('aria-busy', state.loading ? 'true' : 'false');
}

export async function refresh(manual = false) {
  const staff = state.session && !guestOpen();
  if (staff && manual && state.view === 'settings') hooks.loadSettingsPanels();
  // Kitchen, inventory and cash have reads of their own instead of this one.
  const read = staff ? views.get(state.view)?.read : null;
  if (read) {
    await read(manual);
    return;
  }
  if (!state.session || guestOpen() || state.sending || state.loading) return;
  // The kitchen surface works from its tickets alone; the full orders with
  // their bills are not its to read.
  if (state.mode === 'kitchen') return;

  const generation = ++state.refreshVersion;
  const token = state.session.token;
  const outlet = state.outlet;
  const snapshot = scopeGuard.capture(token, outlet);
  const controller = renewController('refresh');
  state.loading = true;
  const latest = () => generation === state.refreshVersion;
  const current = () => latest() && scopeGuard.current(snapshot, state.session?.token, state.outlet);
  const options = { signal: controller.signal };
  // The reads leave before the loading frame is drawn, not after.
  const reads = Promise.all([api('/orders', options), api('/menu', options), api('/tables', options)]);
  if (state.menu.length === 0) render();
  else showLoading();
  try {
    const [orders, menu, tables] = await reads;
    if (current()) {
      state.orders = list(orders, 'orders', orderRecord);
      state.menu = list(menu, 'items', menuItemRecord);
      state.menuRetired = list(menu, 'retired', menuItemRecord);
      state.tables = list(tables, 'tables', tableRecord);
      state.tablesOutOfService = list(tables, 'out_of_service', tableRecord);
      keepSelection(state.tables);
      state.error = '';
      if (manual) toast('Workspace is up to date');
      hooks.loadServicePoints();
    }
  } catch (error) {
    if (current()) state.error = error.message;
  } finally {
    if (latest()) {
      if (controllers.refresh === controller) controllers.refresh = null;
      state.loading = false;
      renderPreservingFocus();
    }
  }
}
