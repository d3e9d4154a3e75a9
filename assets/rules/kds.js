// Kitchen rules shared by the staff app. Pure: no page, no network.
import { orderPayload, readable } from './core.js';

// Which surface (mode) and first view a signed-in role gets for a path.
export function staffSurface(role, path, defaultSurface = 'pos') {
  const where = String(path ?? '');
  let mode = 'pos';
  if (role === 'kitchen') mode = 'kitchen';
  else if (role === 'captain' || where.startsWith('/captain')
    || (where === '/' && defaultSurface === 'captain')) mode = 'captain';
  let view = mode === 'captain' ? 'tables' : 'counter';
  if (mode === 'kitchen' || where.startsWith('/kitchen')) view = 'kitchen';
  return { mode, view };
}

// Before sign-in the path alone picks the surface; it only sets the greeting.
export function signedOutMode(path, defaultSurface = 'pos') {
  const where = String(path ?? '');
  if (where.startsWith('/captain')) return 'captain';
  if (where.startsWith('/kitchen')) return 'kitchen';
  if (where === '/' && defaultSurface === 'captain') return 'captain';
  return 'pos';
}

// The location that belongs to a surface and view.
export function surfacePath(mode, view) {
  if (view === 'kitchen') return '/kitchen';
  return mode === 'captain' ? '/captain' : '/pos';
}

// ---------------------------------------------------------------------------
// Kitchen tickets: views, role actions, merging, clocks and action requests.

export const KDS_COURSES = Object.freeze(['starter', 'main', 'side', 'dessert', 'drink']);

export const KDS_VIEWS = Object.freeze(['active', 'ready', 'recent', 'expediter']);

export const KDS_ACTIONS = Object.freeze(['start', 'bump', 'recall']);

export const LATE_SECONDS = 900;

export const REFRESH_TICKET = 'Refresh the kitchen ticket before trying again';

const ACTING_ROLES = new Set(['owner', 'manager', 'kitchen']);
const CONFIGURING_ROLES = new Set(['owner', 'manager']);
const CLOSED_ORDERS = new Set(['served', 'cancelled']);
const TERMINAL = new Set(['ready', 'served', 'cancelled']);

const VIEW_RULES = Object.freeze({
  active: { statuses: new Set(['queued', 'preparing']), newestChangeFirst: false },
  ready: { statuses: new Set(['ready']), newestChangeFirst: false },
  recent: { statuses: new Set(['ready', 'served', 'cancelled']), newestChangeFirst: true },
  expediter: { statuses: new Set(['queued', 'preparing', 'ready']), newestChangeFirst: false },
});

const ACTIONS_BY_STATUS = Object.freeze({
  queued: Object.freeze(['start', 'bump']),
  preparing: Object.freeze(['bump']),
  ready: Object.freeze(['recall']),
});

export function canManageKitchen(role) {
  return ACTING_ROLES.has(role);
}

export function canConfigureKitchen(role) {
  return CONFIGURING_ROLES.has(role);
}

export function kitchenActions(ticket, role) {
  if (!canManageKitchen(role) || CLOSED_ORDERS.has(ticket?.order_status)) return [];
  const allowed = Object.hasOwn(ACTIONS_BY_STATUS, ticket?.status) ? ACTIONS_BY_STATUS[ticket.status] : [];
  return [...allowed];
}

// Unparseable times sort as the earliest possible, consistently.
function timeOf(text) {
  const at = Date.parse(text ?? '');
  return Number.isFinite(at) ? at : -Infinity;
}

export function kitchenTickets(tickets, view = 'active', station = '') {
  const rule = Object.hasOwn(VIEW_RULES, view) ? VIEW_RULES[view] : null;
  if (!rule || !Array.isArray(tickets)) return [];
  const kept = tickets.filter((ticket) => ticket && rule.statuses.has(ticket.status)
    && (!station || ticket.station_id === station));
  const keyed = kept.map((ticket, index) => ({
    ticket,
    index,
    at: rule.newestChangeFirst ? timeOf(ticket.updated_at ?? ticket.created_at) : timeOf(ticket.created_at),
  }));
  keyed.sort((a, b) => {
    if (a.at !== b.at) return rule.newestChangeFirst ? (b.at > a.at ? 1 : -1) : (a.at > b.at ? 1 : -1);
    return a.index - b.index;
  });
  return keyed.map((entry) => entry.ticket);
}

function versionOf(ticket) {
  return Number.isFinite(ticket?.version) ? ticket.version : -Infinity;
}

export function mergeKitchenTickets(...lists) {
  const held = new Map();
  for (const list of lists) {
    if (!Array.isArray(list)) continue;
    for (const ticket of list) {
      if (!ticket || typeof ticket !== 'object' || ticket.id === undefined) continue;
      const before = held.get(ticket.id);
      if (!before || versionOf(ticket) >= versionOf(before)) held.set(ticket.id, ticket);
    }
  }
  return [...held.values()];
}

export function elapsedLabel(seconds) {
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m`;
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

export function ticketClock(ticket, receivedAt = Date.now(), now = Date.now(), lateAfter = LATE_SECONDS) {
  const terminal = TERMINAL.has(ticket?.status);
  let base;
  if (typeof ticket?.elapsed_seconds === 'number' && Number.isFinite(ticket.elapsed_seconds)) {
    base = ticket.elapsed_seconds;
  } else {
    const created = Date.parse(ticket?.created_at ?? '');
    base = Number.isFinite(created) ? Math.max(0, (receivedAt - created) / 1000) : 0;
  }
  const running = terminal ? 0 : Math.max(0, (now - receivedAt) / 1000);
  const seconds = Math.max(0, Math.floor(base + running));
  return { seconds, label: elapsedLabel(seconds), late: !terminal && seconds >= lateAfter };
}

export function kitchenActionRequest(ticket, action, key) {
  const version = ticket?.version;
  const id = ticket?.id;
  if (!KDS_ACTIONS.includes(action) || !Number.isSafeInteger(version) || version < 1
    || typeof id !== 'string' || id === '' || typeof key !== 'string' || key === '') {
    throw new Error(REFRESH_TICKET);
  }
  return Object.freeze({
    key,
    path: `/kds/tickets/${encodeURIComponent(id)}/actions`,
    body: Object.freeze({ action, version }),
  });
}

// Texts of the kitchen screen, kept beside the rules they describe.
export const KITCHEN_TEXT = Object.freeze({
  incomplete: 'Kitchen confirmation was incomplete. Retry the same request.',
  conflictSuffix: ' The latest kitchen state is being refreshed. Review it before another change.',
  staleSuffix: ' The last confirmed queue is shown.',
  upToDate: 'Kitchen queue is up to date',
  saved: 'Kitchen configuration saved',
  truncated: 'This queue reached the 1,000-item limit. Select a station to narrow the queue; counts describe only the returned items.',
  loading: 'Checking the kitchen…',
  awaiting: 'Awaiting confirmation. Use Retry kitchen action above.',
  orderRefreshFailed: 'Order refresh could not be confirmed: ',
});

export const VIEW_LABELS = Object.freeze({
  active: 'Active', ready: 'Ready', recent: 'Recent · 24h', expediter: 'Expediter',
});

export const VIEW_NOTES = Object.freeze({
  active: 'Oldest items first. The 15-minute highlight is a display-only guide.',
  ready: 'Kitchen-complete items awaiting floor service. Ready does not mark an order served.',
  recent: 'Completed in the last 24 hours. Recall a ready item if it needs more preparation; served and cancelled orders stay closed.',
  expediter: 'All unfulfilled items across every station, including paid orders. Grouped by order for the pass.',
});

export const ACTION_LABELS = Object.freeze({
  start: 'Start preparing', bump: 'Bump · ready', recall: 'Recall item',
});

// The heading of the queue for what is on screen.
export function kitchenTitle({ config = false, view = 'active', stationName = '' } = {}) {
  if (config) return 'Stations & routing.';
  if (view === 'expediter') return 'The whole pass, in view.';
  if (stationName) return `${stationName} service.`;
  return 'Keep the kitchen in rhythm.';
}

// Footer of a card that offers no action.
const SERVICE_NAMES = Object.freeze({ takeaway: 'Takeaway', dine_in: 'Eat here' });

/** "Token 3 · Takeaway" for a ticket of a token order, as its printed ticket reads; else ''. */
export function ticketTokenLabel(ticket) {
  const number = ticket?.token_number;
  if (!Number.isSafeInteger(number) || number < 1) return '';
  const service = Object.hasOwn(SERVICE_NAMES, ticket.service_type) ? SERVICE_NAMES[ticket.service_type] : '';
  return service ? `Token ${number} · ${service}` : `Token ${number}`;
}

/** The voided units of a ticket's line, 0 when none or unreadable. */
export function voidedUnits(ticket) {
  const units = ticket?.voided_quantity;
  return Number.isSafeInteger(units) && units > 0 ? units : 0;
}

/** "for 2 × Veg Thali" on a combo component's own ticket; else ''. */
export function comboLinkLabel(ticket) {
  const combo = ticket?.combo;
  if (!combo || typeof combo !== 'object' || typeof combo.name !== 'string' || !combo.name) return '';
  return Number.isSafeInteger(combo.quantity) && combo.quantity > 0 ? `for ${combo.quantity} × ${combo.name}` : `for ${combo.name}`;
}

/** The combo's components made at other stations, as the combo's ticket lists them. */
export function componentLabels(ticket) {
  if (!Array.isArray(ticket?.components)) return [];
  return ticket.components.filter((c) => c && typeof c === 'object' && typeof c.name === 'string' && c.name)
    .map((c) => [c.name, c.station_name ? `made at ${c.station_name}` : '', c.status ? readable(c.status) : '']
      .filter(Boolean).join(' · '));
}

export function closedFooter(ticket) {
  return CLOSED_ORDERS.has(ticket?.order_status) ? 'Order closed' : 'Preparation status · view only';
}

export function emptyQueueText(view, failed) {
  if (failed) return ['Queue unavailable', 'Refresh to confirm the latest kitchen state.'];
  return ['A little breathing room.', view === 'recent'
    ? 'No completed items in this station in the last 24 hours.'
    : 'No items in this view. Confirmed orders appear here automatically.'];
}

// The ticket reads of one refresh: the open list and the completed list,
// narrowed to the chosen station except in the expediter view.
export function kitchenReadPaths(view, station) {
  const narrow = station && view !== 'expediter' ? `&station_id=${encodeURIComponent(station)}` : '';
  return [`/kds/tickets?view=expediter${narrow}`, `/kds/tickets?view=completed${narrow}`];
}

// Expediter groups: tickets (already oldest first) by order, in the order of
// each group's oldest ticket.
export function expediterGroups(tickets) {
  const groups = new Map();
  for (const ticket of tickets) {
    if (!groups.has(ticket.order_id)) groups.set(ticket.order_id, []);
    groups.get(ticket.order_id).push(ticket);
  }
  return [...groups.values()].map((group) => ({
    first: group[0],
    tickets: group,
    ready: group.filter((ticket) => ticket.status === 'ready').length,
    stations: new Set(group.map((ticket) => ticket.station_id)).size,
  }));
}

const PROJECTED_ORDER = ['number', 'table_id', 'table_label', 'source', 'status', 'payment_status', 'notes',
  'version', 'created_at', 'updated_at'];
const PROJECTED_LINE = ['menu_item_id', 'name', 'quantity', 'notes', 'station_id', 'station_name', 'course',
  'modifiers', 'allergen_notes'];

// A cached order brought up to date by an action's order projection. The
// projection carries no money, so every financial value of the cache stays.
export function mergeKitchenOrderProjection(order, projection) {
  if (!projection || typeof projection !== 'object' || !order || projection.id !== order.id) return order;
  if (Number.isFinite(order.version) && !(projection.version >= order.version)) return order;
  const merged = { ...order };
  for (const field of PROJECTED_ORDER) if (Object.hasOwn(projection, field)) merged[field] = projection[field];
  if (Array.isArray(projection.items) && Array.isArray(order.items)) {
    const byId = new Map(projection.items.filter((line) => line && typeof line === 'object').map((line) => [line.id, line]));
    merged.items = order.items.map((line) => {
      const update = byId.get(line?.id);
      if (!update) return line;
      const next = { ...line };
      for (const field of PROJECTED_LINE) if (Object.hasOwn(update, field)) next[field] = update[field];
      return next;
    });
  }
  return merged;
}

// Station form input as the request body, or null when it cannot be saved.
export function stationBody({ name, sortOrder, station, active = true }) {
  const trimmed = String(name ?? '').trim();
  const text = String(sortOrder ?? '').trim();
  if (!trimmed || [...trimmed].length > 80 || !/^\d{1,3}$/.test(text)) return null;
  const body = { name: trimmed, sort_order: Number(text) };
  if (station) {
    body.version = station.version;
    // The default station always stays active, whatever the box said.
    body.active = station.id === 'kitchen' ? true : active === true;
  }
  return Object.freeze(body);
}

// ---- courses and preparation entries of order lines ----

const COURSE_LABELS = Object.freeze({
  starter: 'Starter', main: 'Main', side: 'Side', dessert: 'Dessert', drink: 'Drink',
});

/** A course's readable name; '' for anything that is not a course. */
export function courseLabel(course) {
  return Object.hasOwn(COURSE_LABELS, course) ? COURSE_LABELS[course] : '';
}

export const MAX_PREPARATION_REQUESTS = 20;
export const MAX_PREPARATION_REQUEST_LENGTH = 120;
export const MAX_ALLERGEN_NOTE_LENGTH = 1000;

const COURSE_MESSAGE = 'Choose a valid course';
const MODIFIERS_MESSAGE = 'Use up to 20 preparation requests per item, each 1–120 characters';
const ALLERGEN_MESSAGE = 'Keep allergen notes under 1,000 characters';

const isSet = (value) => value !== undefined && value !== null && value !== '';

/** The preparation requests typed one per line: trimmed, blank lines dropped. */
export function modifiersFromText(text) {
  return String(text ?? '').split(/\r\n|\r|\n/).map((piece) => piece.trim()).filter(Boolean);
}

function checkedModifiers(modifiers) {
  if (!isSet(modifiers)) return [];
  if (!Array.isArray(modifiers) || modifiers.length > MAX_PREPARATION_REQUESTS) throw new Error(MODIFIERS_MESSAGE);
  return modifiers.map((entry) => {
    // String length counts UTF-16 code units, as the page's text inputs do.
    const text = typeof entry === 'string' ? entry.trim() : '';
    if (!text || text.length > MAX_PREPARATION_REQUEST_LENGTH) throw new Error(MODIFIERS_MESSAGE);
    return text;
  });
}

/**
 * The order body's `items` from cart lines, with each line's course,
 * preparation requests, allergen note and chosen option IDs; throws the
 * first broken rule. Keys, names and prices never go: the server prices.
 */
export function preparationPayload(lines) {
  const plain = orderPayload(lines);
  return lines.map((line, at) => {
    if (isSet(line.course) && !KDS_COURSES.includes(line.course)) throw new Error(COURSE_MESSAGE);
    const modifiers = checkedModifiers(line.modifiers);
    const allergen = typeof line.allergen_notes === 'string' ? line.allergen_notes : '';
    if (allergen.length > MAX_ALLERGEN_NOTE_LENGTH) throw new Error(ALLERGEN_MESSAGE);
    const item = plain[at];
    if (isSet(line.course)) item.course = line.course;
    if (modifiers.length) item.modifiers = modifiers;
    if (allergen.trim()) item.allergen_notes = allergen;
    if (Array.isArray(line.options) && line.options.length) item.options = line.options.map((option) => option.id);
    return item;
  });
}
