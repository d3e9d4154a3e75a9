// Money in integer minor units, cart arithmetic, the order status step,
// labels and idempotency keys. Pure: no page, no network, no shared state
// beyond the platform's random source.

/** Most units of one cart line. */
export const MAX_LINE_QUANTITY = 20;

const MONEY_TEXT = /^\d+(?:\.\d{1,2})?$/;
const MAX_SAFE = BigInt(Number.MAX_SAFE_INTEGER);
const formatters = new Map();

function currencyFormatter(currency) {
  let formatter = formatters.get(currency);
  if (!formatter) {
    formatter = new Intl.NumberFormat('en-IN', { style: 'currency', currency, minimumFractionDigits: 2 });
    formatters.set(currency, formatter);
  }
  return formatter;
}

/**
 * Formats minor units for display ("₹1,00,000.00"); throws a TypeError for
 * anything but a safe integer.
 */
export function money(amount, currency = 'INR') {
  if (!Number.isSafeInteger(amount)) throw new TypeError('Money must be an integer');
  // Whole units and paise are formatted separately so that no binary
  // fraction can round the last paisa of a large amount.
  const negative = amount < 0;
  const minor = BigInt(Math.abs(amount));
  const whole = minor / 100n;
  const paise = String(minor % 100n).padStart(2, '0');
  // Below one unit a negative amount has no negative whole part to carry the
  // sign, so −1 stands in and its digit is replaced by 0.
  const shown = negative ? -(whole || 1n) : whole;
  return currencyFormatter(currency)
    .formatToParts(shown)
    .map((part) => {
      if (part.type === 'fraction') return paise;
      if (part.type === 'integer' && whole === 0n) return '0';
      return part.value;
    })
    .join('');
}

/** Parses typed text ("12.5") into minor units (1250) without forming a float fraction. */
export function parseMoney(value) {
  const text = String(value).trim();
  if (!MONEY_TEXT.test(text)) throw new Error('Enter an amount with up to two decimal places');
  const [whole, fraction = ''] = text.split('.');
  const minor = BigInt(whole) * 100n + BigInt(fraction.padEnd(2, '0'));
  if (minor > MAX_SAFE) throw new Error('Amount is too large');
  return Number(minor);
}

/** Change to hand back for cash tendered against a bill total. */
export function changeDue(total, tendered) {
  if (!Number.isSafeInteger(total) || !Number.isSafeInteger(tendered) || total < 0 || tendered < total) {
    throw new Error('Cash received must cover the bill');
  }
  return tendered - total;
}

const CASH_NOTES = Object.freeze([10000, 20000, 50000, 200000]);

/**
 * Cash amounts a guest is likely to hand over for a bill: the exact amount,
 * then the bill rounded up to each larger note, ascending without repeats.
 */
export function quickCashAmounts(due) {
  if (!Number.isSafeInteger(due) || due <= 0) return [];
  const amounts = new Set([due]);
  for (const note of CASH_NOTES) {
    const rounded = Math.ceil(due / note) * note;
    if (rounded > due && Number.isSafeInteger(rounded)) amounts.add(rounded);
  }
  return [...amounts].sort((a, b) => a - b);
}

const METHOD_LABELS = Object.freeze({ cash: 'Cash', card: 'Card', upi: 'UPI' });

/** A payment method as staff and guests read it: "Cash", "Card", "UPI". */
export function methodLabel(method) {
  return Object.hasOwn(METHOD_LABELS, method) ? METHOD_LABELS[method] : readable(method);
}

/** "1 payment", "2 payments": a count with its noun, singular for one. */
export function counted(count, one, many = `${one}s`) {
  return `${count} ${count === 1 ? one : many}`;
}

/** A line's identity: its option key when it has one, else its dish. */
export function lineIdentity(line) {
  return line.key ?? line.menu_item_id;
}

function copyLine(line) {
  const copy = { ...line };
  if (Array.isArray(line.options)) copy.options = line.options.map((option) => ({ ...option }));
  if (Array.isArray(line.modifiers)) copy.modifiers = [...line.modifiers];
  return copy;
}

/** New cart with the line of that identity set to quantity (0 removes it, a new identity appends a plain line). */
export function setQuantity(cart, identity, quantity) {
  if (!Number.isInteger(quantity) || quantity < 0 || quantity > MAX_LINE_QUANTITY) {
    throw new Error('Quantity must be between 0 and 20');
  }
  const lines = cart.map(copyLine);
  if (quantity === 0) return lines.filter((line) => lineIdentity(line) !== identity);
  const line = lines.find((candidate) => lineIdentity(candidate) === identity);
  if (line) line.quantity = quantity;
  else lines.push({ menu_item_id: identity, quantity, notes: '' });
  return lines;
}

/** Menu-price estimate of a cart in minor units; throws when a dish left the menu. */
export function cartTotal(cart, menu) {
  const dishes = new Map(menu.map((item) => [item.id, item]));
  let total = 0;
  for (const line of cart) {
    const dish = dishes.get(line.menu_item_id);
    if (!dish || !Number.isSafeInteger(dish.price_minor)) {
      throw new Error('An item is no longer on the menu. Refresh before ordering.');
    }
    const deltas = (line.options ?? []).reduce((sum, option) => sum + (option.price_delta_minor ?? 0), 0);
    total += (dish.price_minor + deltas) * line.quantity;
  }
  return total;
}

/** Number of units in a cart. */
export function cartCount(cart) {
  return cart.reduce((sum, line) => sum + line.quantity, 0);
}

/** The order body's lines: only dish, quantity and notes. */
export function orderPayload(cart) {
  return cart.map((line) => ({ menu_item_id: line.menu_item_id, quantity: line.quantity, notes: line.notes ?? '' }));
}

const NEXT_STATUS = Object.freeze({ new: 'accepted', accepted: 'preparing', preparing: 'served', ready: 'served' });

/** The front-of-house step after a status, or undefined when there is none. */
export function nextStatus(status) {
  return Object.hasOwn(NEXT_STATUS, status) ? NEXT_STATUS[status] : undefined;
}

/** True while an order is neither cancelled nor paid. */
export function isOpen(order) {
  return order.status !== 'cancelled' && order.payment_status !== 'paid';
}

/** Label for a machine value: "dine_in" → "Dine in". */
export function readable(value) {
  const text = String(value ?? '').replaceAll('_', ' ');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** A fresh random idempotency key. */
export function newKey() {
  if (typeof globalThis.crypto?.randomUUID === 'function') return globalThis.crypto.randomUUID();
  const bytes = globalThis.crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}
