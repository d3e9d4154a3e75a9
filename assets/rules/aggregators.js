// Sales channels of orders: in-house or a delivery platform, the channel
// filter of the orders view and its badge text. Pure: no page, no network.
import { isOpen } from './core.js';
import { isCollected } from './records.js';
import { gstinProblem } from './gst.js';

// A paid token order still waiting at the counter stays among the open ones.
const stillOpen = (order) => isOpen(order)
  || (Boolean(order.service) && order.status !== 'cancelled' && !isCollected(order));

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
  if (filter === 'open' || !filter) return list.filter(stillOpen);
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
      const channel = channelOf(row);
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
    label: channelLabel(row.channel),
    // Whole percent, halves up, in integers: floor((200·part + total) / (2·total)).
    share: total > 0 ? Number((200n * BigInt(amount(row)) + BigInt(total)) / (2n * BigInt(total))) : 0,
  })));
}

/** The delivery channels, in order. */
export const AGGREGATORS = Object.freeze(Object.entries(PLATFORMS)
  .map(([value, label]) => Object.freeze({ value, label })));

/** True for the three channel sources only. */
export function isAggregatorSource(source) {
  return typeof source === 'string' && Object.hasOwn(PLATFORMS, source);
}

/** The channel's label, or "" for any other source. */
export function aggregatorLabel(source) {
  return isAggregatorSource(source) ? PLATFORMS[source] : '';
}

/** The order's source for a channel order, else in_house. */
export function channelOf(order) {
  return orderChannel(order);
}

/** The platform's order number: the nested one, else the top-level one, else "". */
export function externalOrderId(value) {
  return externalId(value);
}

/** A channel row's label: in-house, a platform, or the channel's own text. */
export function channelLabel(channel) {
  if (channel === 'in_house') return IN_HOUSE_LABEL;
  return aggregatorLabel(channel) || String(channel ?? '');
}

/** The status callback events with their labels. */
export const CALLBACK_EVENTS = Object.freeze({
  accepted: 'Accepted', food_ready: 'Food ready', picked_up: 'Picked up', cancelled: 'Cancelled',
});

/** An event's label, or the event itself. */
export function callbackLabel(event) {
  return Object.hasOwn(CALLBACK_EVENTS, event ?? '') ? CALLBACK_EVENTS[event] : String(event ?? '');
}

/** The words on a callback's state tag. */
export function callbackStateLabel(state) {
  if (state === 'delivered') return 'Delivered';
  if (state === 'failed') return 'Failed';
  return 'Queued';
}

/**
 * The settings form's body: the channel's version, the boxes and texts that
 * were given, the secret only when one was typed, and rotation only when asked.
 */
export function providerSettingsBody(provider, form) {
  const body = { version: Number.isSafeInteger(provider?.version) ? provider.version : 0 };
  for (const key of ['enabled', 'accepting']) if (typeof form?.[key] === 'boolean') body[key] = form[key];
  for (const key of ['external_store_id', 'callback_url']) if (typeof form?.[key] === 'string') body[key] = form[key].trim();
  if (typeof form?.platform_gstin === 'string') body.platform_gstin = form.platform_gstin.trim().toUpperCase();
  const secret = typeof form?.secret === 'string' ? form.secret.trim() : '';
  if (secret) body.secret = secret;
  if (form?.rotate_webhook === true) body.rotate_webhook = true;
  return body;
}

/** Why a typed platform GSTIN cannot be saved, or "" (empty clears it). */
export function platformGstinError(text) {
  return String(text ?? '').trim() === '' ? '' : gstinProblem(text);
}

/** Why a typed webhook secret cannot be saved, or "" (an empty field keeps the stored one). */
export function secretError(text) {
  const secret = String(text ?? '').trim();
  if (secret === '') return '';
  if (secret.length < 32) return 'Use at least 32 characters for the webhook secret.';
  if (secret.length > 256 || !/^[!-~]+$/.test(secret)) return 'Use up to 256 printable characters without spaces.';
  return '';
}

const SECRET_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
const SECRET_LENGTH = 48;
// The largest multiple of the alphabet's size below 256: bytes from here up
// are drawn again, so every character is equally likely.
const SECRET_BYTE_LIMIT = 256 - (256 % SECRET_ALPHABET.length);

/** A 48-character secret from the 57-character alphabet; `random` fills a byte array. */
export function generateSecret(random = (bytes) => globalThis.crypto.getRandomValues(bytes)) {
  let secret = '';
  while (secret.length < SECRET_LENGTH) {
    const bytes = random(new Uint8Array(SECRET_LENGTH));
    for (const byte of bytes) {
      if (byte >= SECRET_BYTE_LIMIT) continue;
      secret += SECRET_ALPHABET[byte % SECRET_ALPHABET.length];
      if (secret.length === SECRET_LENGTH) break;
    }
  }
  return secret;
}

/** Shown instead of a webhook URL while the edge has no public origin. */
export const WEBHOOK_NO_ORIGIN = 'The webhook URL needs an administrator-configured public HTTPS origin: integrators cannot reach this window\'s own address. Ask the outlet administrator to set --public-origin, then open these settings again.';

/**
 * The address an integrator posts to: the edge's own absolute https address
 * on its public origin, or "" without one (no address made up from the page).
 */
export function webhookUrl(provider) {
  const absolute = typeof provider?.webhook_url === 'string' ? provider.webhook_url : '';
  return /^https:\/\/[^/]/.test(absolute) ? absolute : '';
}

const names = (list) => (Array.isArray(list) ? list.filter((name) => typeof name === 'string' && name !== '') : []);

/** "Needs a choice for Spice level" (and "…for Spice level and Portion"), or "" when nothing is missing. */
export function missingChoiceText(groupNames) {
  const list = names(groupNames);
  if (list.length === 0) return '';
  const joined = list.length === 1 ? list[0] : `${list.slice(0, -1).join(', ')} and ${list.at(-1)}`;
  return `Needs a choice for ${joined}`;
}

/**
 * Mapping rows with the dish's name, whether they need a dish, and the
 * required groups a channel order would miss; unmapped first, then those
 * missing a choice, then by name.
 */
export function mappingRows(mappings, menu) {
  const dishNames = new Map((Array.isArray(menu) ? menu : []).filter((item) => item && typeof item === 'object')
    .map((item) => [item.id, item.name]));
  const rows = (Array.isArray(mappings) ? mappings : []).filter((row) => row && typeof row === 'object').map((row) => {
    const dish = typeof row.menu_item_id === 'string' ? row.menu_item_id : '';
    const own = typeof row.menu_item_name === 'string' ? row.menu_item_name : '';
    return Object.freeze({
      ...row,
      menu_item_name: own || (dish && typeof dishNames.get(dish) === 'string' ? dishNames.get(dish) : ''),
      needs_attention: dish === '',
      needs_choice: dish === '' ? [] : names(row.needs_choice),
      required_groups: dish === '' || !Array.isArray(row.required_groups)
        ? [] : row.required_groups.filter((group) => group && typeof group === 'object'),
    });
  });
  const rank = (row) => (row.needs_attention ? 0 : row.needs_choice.length > 0 ? 1 : 2);
  return rows.sort((a, b) => (rank(a) - rank(b))
    || String(a.external_name ?? '').localeCompare(String(b.external_name ?? '')));
}

/** A choice as the default picker offers it: "Extra hot (+₹20.00)"; `money` formats the extra. */
export function choiceLabel(choice, money) {
  const delta = Number.isSafeInteger(choice?.price_delta_minor) ? choice.price_delta_minor : 0;
  const name = String(choice?.name ?? '');
  return delta > 0 ? `${name} (+${money(delta)})` : name;
}

const CATALOGUE_ID = /^[A-Za-z0-9_.:-]{1,64}$/;

/** A pasted catalogue: one "item id, item name" (or tab) per line; bad lines by number from 1. */
export function parseCatalogue(text) {
  const items = [];
  const errors = [];
  String(text ?? '').split(/\r?\n/).forEach((raw, index) => {
    const line = raw.trim();
    if (line === '') return;
    const cut = line.search(/[,\t]/);
    const id = cut < 0 ? '' : line.slice(0, cut).trim();
    const name = cut < 0 ? '' : line.slice(cut + 1).trim();
    if (!CATALOGUE_ID.test(id) || name === '') errors.push(index + 1);
    else items.push({ external_item_id: id, name });
  });
  return { items, errors };
}
