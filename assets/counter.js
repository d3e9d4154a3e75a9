// Counter rules that need no page: menu filtering, card notices, the
// heading's figures, the submit button's state and the order body.
// Pure: no page, no network.
import { isOpen, MAX_LINE_QUANTITY } from './core.js';
import { unitPrice } from './options.js';
import { dietaryLabels } from './records.js';
import { menuInventoryState } from './inventory.js';
import { preparationPayload } from './kds.js';

export const ALL_ITEMS = 'All items';

/** Lower-cased text a dish is searched by: name, description and category. */
export function searchText(item) {
  return [item.name, item.description, item.category].join(' ').toLowerCase();
}

/**
 * The dishes shown for a category and a search, in menu order. `index`
 * (optional) maps a dish to its precomputed search text.
 */
export function filterMenu(menu, category, search, index) {
  const needle = String(search ?? '').toLowerCase();
  const all = !category || category === ALL_ITEMS;
  return menu.filter((item) => (all || item.category === category)
    && (!needle || (index?.get(item) ?? searchText(item)).includes(needle)));
}

/** Whether the counter may add the dish: its switch and, when tracked, its stock. */
export function canSell(item) {
  return menuInventoryState(item).available;
}

/** A stock notice for a tracked dish that is low or sold out, else ''. */
export function stockNotice(item) {
  const stock = menuInventoryState(item);
  if (!stock.tracked) return '';
  if (!stock.available) return 'Unavailable · ingredient stock';
  if (!stock.low) return '';
  if (stock.maxServings === null) return 'Low stock';
  return `Only ${stock.maxServings} ${stock.maxServings === 1 ? 'serving' : 'servings'} left`;
}

/** Whether an unavailable dish is a stock-tracked one (its ingredients ran out). */
export function stockDepleted(item) {
  const stock = menuInventoryState(item);
  return stock.tracked && !stock.available;
}

/** The toast for a dish the counter cannot add. */
export function unavailableToast(item) {
  return stockDepleted(item) ? 'This item is unavailable because an ingredient is depleted' : 'This item is unavailable';
}

/** The dietary mark's tooltip. */
export function dietaryTitle(item) {
  const labels = dietaryLabels(item);
  if (labels.length) return labels.join(', ');
  return item?.dietary ? String(item.dietary) : 'Dietary information unavailable';
}

/** The add button's text and accessible label. */
export function addButtonText(item) {
  if (canSell(item)) return { text: '+', label: `Add ${item.name}` };
  if (stockDepleted(item)) return { text: 'Sold out', label: `${item.name} is unavailable because ingredient stock is depleted` };
  return { text: 'Sold out', label: `${item.name} is unavailable` };
}

const KITCHEN_STATUSES = new Set(['new', 'accepted', 'preparing']);

/** The heading's three figures. */
export function counterFigures(tables, orders) {
  const inService = tables.filter((table) => Number.isSafeInteger(table.open_order_count) && table.open_order_count > 0).length;
  return {
    inService,
    tables: tables.length,
    withKitchen: orders.filter((order) => KITCHEN_STATUSES.has(order.status)).length,
    readyToSettle: orders.filter((order) => order.status === 'served' && isOpen(order)).length,
  };
}

/** A table's option in the target select. */
export function tableOptionLabel(table) {
  const open = Number.isSafeInteger(table.open_order_count) && table.open_order_count > 0
    ? ` · ${table.open_order_count} open` : '';
  return `${table.label} · ${table.seats} seats${open}`;
}

/** Units of a dish in a draft, across all its lines. */
export function unitsInDraft(items, dishId) {
  let units = 0;
  for (const line of items) if (line.menu_item_id === dishId) units += line.quantity;
  return units;
}

/** The submit button's text: sending, pending (retry), guest, or the staff send. */
export function submitLabel({ sending, pending, guest }) {
  if (sending) return 'Waiting for confirmation…';
  if (pending) return 'Retry this order';
  return guest ? 'Place order · Pay at table' : 'Send to kitchen';
}

/** "Sun, 31 Mar": weekday, day and month of an instant in a time zone (the device's when empty). */
const dateFormats = new Map();

// Formatters are costly to make and the heading is drawn on every render.
function dateFormat(timeZone) {
  let format = dateFormats.get(timeZone);
  if (!format) {
    const options = { weekday: 'short', day: 'numeric', month: 'short' };
    try {
      format = new Intl.DateTimeFormat('en-GB', { ...options, ...(timeZone ? { timeZone } : {}) });
    } catch {
      // An outlet zone the platform does not know falls back to the device's calendar.
      format = new Intl.DateTimeFormat('en-GB', options);
    }
    dateFormats.set(timeZone, format);
  }
  return format;
}

export function headingDate(now, timeZone) {
  const parts = dateFormat(timeZone ?? '').formatToParts(now);
  const part = (type) => parts.find((p) => p.type === type)?.value ?? '';
  return `${part('weekday')}, ${part('day')} ${part('month')}`;
}

/**
 * The staff order body for a draft. `target` is { id, point }: point is
 * true for a counter service point, whose orders carry a service type.
 * Throws the preparation rules' message.
 */
export function staffOrderBody(draft, target, source) {
  const body = { table_id: target.id, source };
  if (target.point) body.service_type = draft.service_type === 'dine_in' ? 'dine_in' : 'takeaway';
  body.guest_name = draft.guest_name ?? '';
  body.notes = draft.notes ?? '';
  body.items = preparationPayload(draft.items);
  return body;
}

// Counter service: service points, token labels, the kiosk cart and the
// pickup board's newly ready tokens.

/** Eat here or takeaway, in the order offered. */
export const SERVICE_TYPES = Object.freeze([
  Object.freeze({ id: 'dine_in', label: 'Eat here' }),
  Object.freeze({ id: 'takeaway', label: 'Takeaway' }),
]);

export function serviceLabel(type) {
  return SERVICE_TYPES.find((entry) => entry.id === type)?.label ?? '';
}

/** "Token 17 · Takeaway · Kiosk", or '' for an order without a usable token. */
export function tokenLabel(order) {
  const service = order?.service;
  const number = service?.token_number;
  if (!service || !Number.isSafeInteger(number) || number < 1) return '';
  const kiosk = service.point === 'kiosk' ? ' · Kiosk' : '';
  const type = serviceLabel(service.type);
  return `Token ${number}${type ? ` · ${type}` : ''}${kiosk}`;
}

/** Active counter and kiosk points, in list order. */
export function counterTargets(points) {
  if (!Array.isArray(points)) return [];
  return points.filter((point) => point?.active === true && (point.kind === 'counter' || point.kind === 'kiosk'));
}

export function isServicePoint(points, id) {
  return Array.isArray(points) && points.some((point) => point?.id === id);
}

const COLLECTING_ROLES = new Set(['owner', 'manager', 'cashier', 'captain']);

/** Whether staff with this role may hand the token order over now. */
export function canCollect(order, role) {
  if (!COLLECTING_ROLES.has(role) || !order?.service || order.status === 'cancelled') return false;
  const collected = order.service.collected_at;
  if (typeof collected === 'string' && collected !== '') return false;
  return order.service.ready === true || order.status === 'served';
}

function link(origin, kind, token) {
  return `${String(origin ?? '')}/${kind}/${encodeURIComponent(String(token ?? ''))}`;
}
export const kioskUrl = (origin, token) => link(origin, 'kiosk', token);
export const scanUrl = (origin, token) => link(origin, 'scan', token);
export const boardUrl = (origin, token) => link(origin, 'board', token);

/** The suggested name of a new point of a kind. */
export function suggestedPointName(kind, points) {
  if (kind === 'kiosk') {
    const kiosks = Array.isArray(points) ? points.filter((point) => point?.kind === 'kiosk').length : 0;
    return `Kiosk ${kiosks + 1}`;
  }
  return kind === 'board' ? 'Pickup board' : 'Counter';
}

/** "Pickup board", "Self-order kiosk" or "Counter / takeaway". */
export function pointKindName(kind) {
  if (kind === 'board') return 'Pickup board';
  if (kind === 'kiosk') return 'Self-order kiosk';
  return 'Counter / takeaway';
}

// The kiosk cart: dish id → quantity for a plain dish, option line key →
// { menu_item_id, qty, options } for a dish with choices.

function lineQuantity(value) {
  const qty = typeof value === 'number' ? value : value?.qty;
  return Number.isSafeInteger(qty) && qty > 0 ? Math.min(qty, MAX_LINE_QUANTITY) : 0;
}

export function kioskLines(cart) {
  const lines = [];
  for (const [key, value] of Object.entries(cart ?? {})) {
    const qty = lineQuantity(value);
    if (qty === 0) continue;
    const plain = typeof value === 'number';
    lines.push({
      key,
      menu_item_id: plain ? key : String(value.menu_item_id ?? ''),
      qty,
      options: plain || !Array.isArray(value.options) ? [] : value.options,
    });
  }
  return lines;
}

export function kioskItems(cart) {
  return kioskLines(cart).map((line) => {
    const item = { menu_item_id: line.menu_item_id, quantity: Math.min(line.qty, MAX_LINE_QUANTITY), notes: '' };
    if (line.options.length) item.options = line.options.map((option) => option.id);
    return item;
  });
}

export function kioskTotal(cart, menu) {
  const byId = new Map((Array.isArray(menu) ? menu : []).map((item) => [item.id, item]));
  let total = 0;
  for (const line of kioskLines(cart)) {
    const item = byId.get(line.menu_item_id);
    if (!item) continue;
    const unit = unitPrice(item, line.options);
    if (unit !== null) total += unit * line.qty;
  }
  return total;
}

export function kioskCount(cart) {
  return kioskLines(cart).reduce((sum, line) => sum + line.qty, 0);
}

export function kioskDishCount(cart, dishId) {
  return kioskLines(cart).reduce((sum, line) => sum + (line.menu_item_id === dishId ? line.qty : 0), 0);
}

/**
 * A new cart with a line's quantity changed by `delta`, kept within 0..20
 * (a line at 0 is removed). `template` ({ menu_item_id, options }) makes a
 * new option line; without it the key is a plain dish.
 */
export function kioskChange(cart, key, delta, template) {
  const next = { ...(cart ?? {}) };
  const current = next[key];
  const qty = Math.max(0, Math.min(MAX_LINE_QUANTITY, lineQuantity(current) + delta));
  if (qty === 0) delete next[key];
  else if (typeof current === 'object' || template) next[key] = { ...(current ?? template), qty };
  else next[key] = qty;
  return next;
}

/** Token numbers in the current Ready list that were not in the previous one, in the current order. */
export function newlyReady(previous, current) {
  const before = new Set((Array.isArray(previous) ? previous : []).map((token) => token?.number));
  return (Array.isArray(current) ? current : []).map((token) => token?.number).filter((number) => !before.has(number));
}

/** The tokens a board announces for a new answer: none on its first answer, so a restarted screen stays quiet. */
export function announcedTokens(previousAnswer, answer) {
  if (!previousAnswer) return [];
  return newlyReady(previousAnswer.ready, answer?.ready);
}

/** The self-order tax note from the outlet's billing settings; '' without them. */
export function selfOrderTaxNote(billing) {
  if (!billing || typeof billing !== 'object') return '';
  const parts = [];
  if (billing.tax_mode === 'gst') parts.push(billing.prices_include_tax === true ? 'Prices include GST' : 'GST is added to your total');
  const bp = billing.service_charge_bp;
  if (Number.isSafeInteger(bp) && bp > 0) parts.push(`${bp / 100}% service charge applies`);
  return parts.join(' · ');
}

/**
 * Where a self-ordered order stands: 0 received, 1 being prepared, 2 ready,
 * 3 collected (or served on a table); null when there is no status yet.
 */
export function selfOrderStage(status, table) {
  if (!status) return null;
  if (status.collected === true || (table && status.status === 'served')) return 3;
  if (status.ready === true) return 2;
  if (status.status === 'accepted' || status.status === 'preparing') return 1;
  return 0;
}

/** Whether status polling can stop: cancelled, collected or, on a table, paid. */
export function selfOrderFinished(status, table) {
  if (!status) return false;
  return status.status === 'cancelled' || status.collected === true || (table && status.payment_status === 'paid');
}
