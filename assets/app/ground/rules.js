// Decisions of the staff frame that need no page: views and their entries,
// navigation layout, connection texts, the poll rule. Runs under Node too.
import { canSeeInsights } from '../../rules/insights.js';

export const ICONS = Object.freeze({
  counter: '▦', tables: '▧', orders: '≡', inventory: '◫', insights: '◔', report: '↗',
  settings: '⚙', kitchen: '♨', cash: '₹', plus: '+', arrow: '↗', search: '⌕', close: '×',
  print: '▤', check: '✓', logout: '↪', refresh: '↻', lock: '◇', card: '▰', upi: '↗',
  menu: '☰', minus: '−', edit: '✎', warning: '!', info: 'i', user: '◉', clock: '◷',
  table: '▧', back: '←', next: '→', store: '⌂', empty: '◇',
});

// label: entry on the pos surface; captain: entry on the captain surface
// (absent: not listed there); title: the top bar's title.
export const VIEWS = Object.freeze({
  counter: { label: 'Counter', captain: 'Take an order', title: 'Counter', captainTitle: 'Table service' },
  tables: { label: 'Floor plan', captain: 'Tables', title: 'Floor plan' },
  orders: { label: 'Orders & billing', captain: 'Live orders', title: 'Orders & billing' },
  kitchen: { label: 'Kitchen queue', captain: 'Kitchen queue', title: 'Kitchen display' },
  inventory: { label: 'Supplies', captain: 'Supplies', title: 'Inventory & supplies' },
  insights: { label: 'Insights', title: 'Insights' },
  report: { label: 'Daily report', title: 'Daily report' },
  cash: { label: 'Cash shifts', title: 'Cash shifts' },
  settings: { label: 'Workspace', title: 'Workspace settings' },
});

export const SURFACE_LABELS = Object.freeze({
  pos: 'POINT OF SALE', captain: 'TABLE SERVICE', kitchen: 'KITCHEN DISPLAY',
});

export const UNAVAILABLE = Object.freeze({
  inventory: ['Inventory unavailable', 'This replicated authority has not advertised inventory support.'],
  insights: ['Insights unavailable', 'Insights are for owners and managers on this outlet.'],
  report: ['Reports unavailable', 'This authority does not expose reports.'],
  settings: ['Workspace controls unavailable', 'This authority does not expose workspace controls.'],
});

const MANAGERS = new Set(['owner', 'manager']);
const CASH_ROLES = new Set(['owner', 'manager', 'cashier']);

export function viewTitle(view, mode) {
  const entry = VIEWS[view];
  if (!entry) return '';
  return mode === 'captain' && entry.captainTitle ? entry.captainTitle : entry.title;
}

// What the authority offers the client. ha: replicated mode; supports(name):
// the transport's capability test; role: the signed-in role.
export function capabilities({ role, ha, supports }) {
  const has = (name) => !ha || Boolean(supports(name));
  return {
    inventory: !ha || Boolean(supports('inventory')),
    insights: !ha && canSeeInsights(role),
    reports: has('reports'),
    workspace: has('workspace'),
    cash: ha && Boolean(supports('cash_shifts')) && CASH_ROLES.has(role),
    settings: MANAGERS.has(role),
  };
}

// The navigation entries of a role on a surface, in order.
export function navEntries({ role, mode, ha = false, supports = () => false }) {
  const can = capabilities({ role, ha, supports });
  const entry = (view, disabled = false) => ({
    view,
    icon: ICONS[view],
    label: mode === 'captain' ? VIEWS[view].captain : VIEWS[view].label,
    disabled,
  });
  if (role === 'kitchen') {
    return [entry('kitchen'), can.inventory && entry('inventory')].filter(Boolean);
  }
  if (mode === 'captain') {
    return ['tables', 'counter', 'orders', 'kitchen', can.inventory && 'inventory']
      .filter(Boolean).map((view) => entry(view));
  }
  return [
    entry('counter'), entry('tables'), entry('orders'), entry('kitchen'),
    can.inventory && entry('inventory'),
    can.insights && entry('insights'),
    entry('report', !can.reports),
    can.cash && entry('cash'),
    can.settings && entry('settings', !can.workspace),
  ].filter(Boolean);
}

// Two entries or fewer fit as tabs in the top bar.
export function isCompactNav(entries) {
  return entries.length <= 2;
}

// The stored rail/expanded preference; anything but "1" is the rail.
export function navExpandedFrom(stored) {
  return stored === '1';
}

const QUIET_VIEWS = new Set(['settings', 'report', 'cash']);
const TYPING_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT']);

// Why the poll must not run now, or '' when it may.
export function pollSkipReason({ hidden, sending, mutation, dialogOpen, hasSession, view, focusedTag }) {
  if (hidden) return 'hidden';
  if (sending) return 'sending';
  if (mutation) return 'mutation';
  if (dialogOpen) return 'dialog';
  if (hasSession && QUIET_VIEWS.has(view)) return 'view';
  if (TYPING_TAGS.has(String(focusedTag ?? '').toUpperCase())) return 'typing';
  return '';
}

const WORKSPACE = /^[a-z0-9][a-z0-9-]{1,62}$/;

// The workspace field's pre-fill from a location's query string.
export function workspaceFromQuery(search) {
  const value = new URLSearchParams(search ?? '').get('workspace');
  return value !== null && WORKSPACE.test(value) ? value : '';
}

export const PHASES = Object.freeze({
  connected: ['Outlet majority connected', ''],
  reconnecting: ['Reconnecting to trusted peers',
    'Reconnecting to explicitly configured outlet peers. Please keep this page open.'],
  no_quorum: ['No reachable outlet majority',
    'Billing paused on this device: it cannot reach a majority of the outlet devices. No order, bill or invoice number is issued here, so nothing can be billed twice. Drafts stay on this screen; retry the same action when the LAN is back.'],
  unknown_outcome: ['Outcome unknown',
    'An action has an unknown outcome. Retry its original locked request; do not create a replacement.'],
  review: ['Retry needs review', 'An action needs review before retrying. Check its confirmation message.'],
  blocked: ['Peer identity blocked', 'A peer failed authority checks. No credentials are sent to a mismatched peer.'],
});

const EDGE_TEXTS = Object.freeze({
  online: 'Outlet API connected',
  unreachable: 'Outlet API unreachable',
});

// The connection status line and transport banner. edgeAtText: the local
// time of the last answer, or '' before any.
export function connectionView({ ha, phase, edge, edgeAtText, online }) {
  const hint = online ? ' · Network available' : ' · Browser reports offline';
  if (ha) {
    const [text, banner] = PHASES[phase] ?? ['Checking outlet authority', ''];
    return { state: PHASES[phase] ? phase : 'checking', text, hint, banner, title: '' };
  }
  return {
    state: EDGE_TEXTS[edge] ? edge : 'checking',
    text: EDGE_TEXTS[edge] ?? 'Checking outlet API',
    hint,
    banner: '',
    title: edgeAtText
      ? `API last reached ${edgeAtText}. Internet availability is separate from outlet API reachability.`
      : 'Outlet API connection has not yet been verified.',
  };
}

export function greeting(mode) {
  if (mode === 'captain') return 'CAPTAIN WORKSPACE';
  if (mode === 'kitchen') return 'KITCHEN WORKSPACE';
  return 'WELCOME BACK';
}

export const STAFF_OUTCOME_WARNING = 'A staff action may already have completed. Its private details were cleared when the workspace changed. Sign in to the original outlet and review staff before submitting another change.';
