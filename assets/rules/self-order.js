// The self-order page's rules: the kiosk cart, the tax note and where a
// placed order stands. Pure: no page, no network.
import { MAX_LINE_QUANTITY } from './core.js';
import { unitPrice } from './options.js';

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
