// Counter rules that need no page: menu filtering, card notices, the
// heading's figures, the submit button's state and the order body.
// Pure: no page, no network.
import { isOpen } from './core.js';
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
    readyToSettle: orders.filter((order) => (order.status === 'ready' || order.status === 'served') && isOpen(order)).length,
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

/**
 * The line under the menu-price estimate for the edge's quote of the draft:
 * the bill with taxes and charges, shown only when the outlet bills GST or a
 * service charge; '' otherwise. format(minor) writes the amount.
 */
export function quoteLine(quote, format) {
  const billing = quote?.billing;
  if (!billing || typeof billing !== 'object' || !Number.isSafeInteger(quote.total_minor)) return '';
  const charged = billing.tax_mode === 'gst' || (Number.isSafeInteger(billing.service_charge_bp) && billing.service_charge_bp > 0);
  return charged ? `Estimated bill ${format(quote.total_minor)} incl. taxes and charges` : '';
}
