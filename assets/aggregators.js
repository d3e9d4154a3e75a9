// Sales channels of orders: in-house or a delivery platform, the channel
// filter of the orders view and its badge text. Pure: no page, no network.
import { isOpen } from './core.js';

/** The channel filter's choices, in order. */
export const CHANNEL_FILTERS = Object.freeze([
  Object.freeze({ value: 'all', label: 'All channels' }),
  Object.freeze({ value: 'in_house', label: 'In-house' }),
  Object.freeze({ value: 'aggregator', label: 'Swiggy & Zomato' }),
  Object.freeze({ value: 'swiggy', label: 'Swiggy' }),
  Object.freeze({ value: 'zomato', label: 'Zomato' }),
  Object.freeze({ value: 'sandbox', label: 'Sandbox' }),
]);

const PLATFORMS = Object.freeze({ swiggy: 'Swiggy', zomato: 'Zomato', sandbox: 'Sandbox' });

/** True for an order that came from a delivery platform (the sandbox included). */
export function isAggregatorOrder(order) {
  return Object.hasOwn(PLATFORMS, order?.source ?? '');
}

/** The order's channel: its platform, or in_house. */
export function orderChannel(order) {
  return isAggregatorOrder(order) ? order.source : 'in_house';
}

function externalId(order) {
  const nested = order?.aggregator?.external_order_id;
  if (typeof nested === 'string' && nested !== '') return nested;
  const plain = order?.external_order_id;
  return typeof plain === 'string' ? plain : '';
}

/** "Swiggy · #A-981" for a platform order, "" for any other. */
export function aggregatorBadgeText(order) {
  if (!isAggregatorOrder(order)) return '';
  const id = externalId(order);
  return id ? `${PLATFORMS[order.source]} · #${id}` : PLATFORMS[order.source];
}

/** The orders of a channel filter value; a missing list is empty. */
export function filterByChannel(orders, channel) {
  const list = Array.isArray(orders) ? orders : [];
  if (!channel || channel === 'all') return [...list];
  if (channel === 'aggregator') return list.filter(isAggregatorOrder);
  return list.filter((order) => orderChannel(order) === channel);
}

/**
 * The orders view's list: the channel filter first, then `all`, `paid`
 * (settled), `open` or a table ID (that table's open tickets). Keeps the
 * list's order.
 */
export function filteredOrders(orders, filter, channel) {
  const list = filterByChannel(orders, channel);
  if (filter === 'all') return list;
  if (filter === 'paid') return list.filter((order) => order.payment_status === 'paid');
  if (filter === 'open' || !filter) return list.filter(isOpen);
  return list.filter((order) => order.table_id === filter && isOpen(order));
}

const IN_HOUSE_LABEL = 'In-house (POS, captain, QR, kiosk)';

/**
 * The daily report's sales by channel: its own channel rows when it has
 * them, else its touchpoints folded into in-house and each platform. Each
 * row gains a label and its share of the total in whole percent.
 */
export function channelSplit(report) {
  let rows;
  if (Array.isArray(report?.by_channel)) {
    rows = report.by_channel.filter((row) => row && typeof row === 'object')
      .map((row) => ({ channel: String(row.channel ?? ''), count: row.count, total_minor: row.total_minor }));
  } else {
    const byChannel = new Map();
    for (const row of Array.isArray(report?.by_source) ? report.by_source : []) {
      if (!row || typeof row !== 'object') continue;
      const channel = Object.hasOwn(PLATFORMS, row.source ?? '') ? row.source : 'in_house';
      const sum = byChannel.get(channel) ?? { channel, count: 0, total_minor: 0 };
      sum.count += Number.isSafeInteger(row.count) ? row.count : 0;
      sum.total_minor += Number.isSafeInteger(row.total_minor) ? row.total_minor : 0;
      byChannel.set(channel, sum);
    }
    rows = [...byChannel.values()];
  }
  const amount = (row) => (Number.isSafeInteger(row.total_minor) ? row.total_minor : 0);
  const total = rows.reduce((sum, row) => sum + amount(row), 0);
  return Object.freeze(rows.map((row) => Object.freeze({
    ...row,
    label: row.channel === 'in_house' ? IN_HOUSE_LABEL : (PLATFORMS[row.channel] ?? row.channel),
    // Whole percent, halves up, in integers: floor((200·part + total) / (2·total)).
    share: total > 0 ? Number((200n * BigInt(amount(row)) + BigInt(total)) / (2n * BigInt(total))) : 0,
  })));
}
