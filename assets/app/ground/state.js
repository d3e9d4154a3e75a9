// The staff app's one mutable state object and what lives beside it.
import { ScopeGuard, outletDate } from '../../rules/scope.js';
import { sessionOutlet } from '../../rules/records.js';

export function localDate(now = new Date()) {
  const pad = (n) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export const freshDraft = () => ({ items: [], guest_name: '', notes: '', pending: null });

export const state = {
  session: null,
  outlet: '',
  mode: 'pos',
  view: 'counter',
  date: localDate(),

  menu: [],
  menuRetired: [],
  tables: [],
  tablesOutOfService: [],
  orders: [],
  optionGroups: null,
  report: null,
  gstReturn: null,  // { month, answer } of the month's return last read
  gstReturnMonth: '',

  carts: new Map(),
  selectedTable: '',
  category: 'All items',
  search: '',

  loading: false,
  error: '',
  refreshVersion: 0,

  sending: false,
  mutation: false,
  writes: 0,

  pendingStatus: null,
  pendingShift: null,
  pendingLogout: null,

  edge: 'unknown',
  edgeAt: null,
  network: typeof navigator === 'undefined' ? true : navigator.onLine !== false,

  publicData: null,
  publicToken: '',
  trackingToken: '',
  tracked: null,
  guestDraft: freshDraft(),

  cashShift: null,
  cashShiftReady: false,
  cashShiftLoading: false,
  cashShiftVersion: 0,

  orderFilter: 'open',
  orderChannel: 'all',

  staffScopeWarning: false,
  signupOpen: undefined,
};

export const scopeGuard = new ScopeGuard();
export const publicGuard = new ScopeGuard();

// Guest table token → its draft; tracking token → the table token it came from.
export const guestDrafts = new Map();
export const trackingTables = new Map();
// Order ID → a settlement whose outcome is not yet confirmed.
export const pendingPayments = new Map();

// Abort controllers, by the name of their read, of the reads that a newer
// one or a scope end cancels; and the sign-in generation.
export const controllers = {};
export const shell = { loginGeneration: 0 };

// A guest table link or a tracking page is open.
export function guestOpen() {
  return Boolean(state.trackingToken || state.publicToken);
}

export function publicCapability() {
  return state.trackingToken ? `track:${state.trackingToken}` : `table:${state.publicToken}`;
}

export function abortController(name) {
  controllers[name]?.abort();
  controllers[name] = null;
}

// A fresh controller for a read, aborting the one it replaces.
export function renewController(name) {
  abortController(name);
  controllers[name] = new AbortController();
  return controllers[name];
}

/** Puts an answer in place of the cached order, or first when it is new here. */
export function replaceOrder(order) {
  const at = state.orders.findIndex((entry) => entry.id === order.id);
  if (at >= 0) state.orders = state.orders.map((entry, i) => (i === at ? order : entry));
  else state.orders = [order, ...state.orders];
}

export function draftHasItems(draft) {
  return Array.isArray(draft?.items) && draft.items.length > 0;
}

// Back to an area's fresh state. Its read version keeps counting, so an
// answer to a read started before the reset can never match a later one.
export function resetArea(name, fresh) {
  const value = fresh();
  const version = state[name]?.version ?? 0;
  state[name] = value && typeof value === 'object' && 'version' in value ? { ...value, version: version + 1 } : value;
}

// Each area's own part of the state, with what clears it. `resets` maps an
// occasion to true (back to `fresh`) or to the area's own reset: `scope` on
// every change of session or outlet, `outlet` on an outlet switch and on
// sign-out, `session` on sign-out only.
const areaStates = new Map();

export function registerAreaState(name, fresh, resets) {
  areaStates.set(name, { fresh, resets });
  state[name] = fresh();
}

export function resetAreas(occasion) {
  for (const [name, { fresh, resets }] of areaStates) {
    const reset = resets[occasion];
    if (typeof reset === 'function') reset();
    else if (reset) resetArea(name, fresh);
  }
}

// The outlet the workspace is on (nothing before sign-in).
export function currentOutlet() {
  return sessionOutlet(state.session, state.outlet);
}

// The report date follows the selected outlet's calendar.
export function setOutletDate(outlet, now = new Date()) {
  state.date = outletDate(now, outlet?.timezone ?? '');
}
