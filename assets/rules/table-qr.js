// Checks of a table QR answer before anything of it is shown or saved. The
// client never builds a guest address or draws a QR itself: it shows only
// what the outlet server made and this check let through. Pure.
import { orderPaid } from './invoicing.js';

export const INVALID_QR = 'The server returned an invalid table QR. Ask the outlet administrator to verify its public origin.';
export const PUBLIC_ORIGIN_REQUIRED = 'Table QR needs an administrator-configured public HTTPS origin. Ask the outlet administrator to set --public-origin, then try again. No QR was generated.';
export const MAX_QR_BASE64 = 1500000;

const PNG_BASE64 = /^iVBORw0KGgo[A-Za-z0-9+/]*={0,2}$/;

/**
 * The verified parts of a `GET /tables/{id}/qr?format=json` answer for a
 * table of that number, or with `tableNumber` null for a kiosk point's
 * counter QR (points have no number): { url, png_base64 }. Throws the
 * platform's own message for an address that does not parse, INVALID_QR for
 * any other fault.
 */
export function checkTableQr(answer, tableNumber) {
  if (answer === null || typeof answer !== 'object' || typeof answer.url !== 'string') throw new Error(INVALID_QR);
  const url = new URL(answer.url);
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '') throw new Error(INVALID_QR);
  if (tableNumber !== null && (!Number.isSafeInteger(answer.table_number) || answer.table_number !== tableNumber)) {
    throw new Error(INVALID_QR);
  }
  const png = answer.png_base64;
  if (typeof png !== 'string' || png.length > MAX_QR_BASE64 || !PNG_BASE64.test(png)) throw new Error(INVALID_QR);
  return Object.freeze({ url: url.href, png_base64: png });
}

/** The bytes of standard Base64 text. */
export function base64Bytes(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The download name of a kiosk point's counter QR image. */
export function pointQrFileName(label) {
  const slug = String(label ?? '').toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
  return `tabrix-${slug || 'counter'}-counter-qr.png`;
}

/** The download name of a table's QR image. */
export function qrFileName(number) {
  return `tabrix-table-${number}.png`;
}

/**
 * The orders a table's guest link placed that staff may still cancel
 * together: not served or cancelled, and nothing paid on them.
 */
export function openGuestOrders(orders, tableId) {
  return (Array.isArray(orders) ? orders : []).filter((order) => order?.table_id === tableId
    && order.source === 'qr' && !['served', 'cancelled'].includes(order.status)
    && order.payment_status !== 'paid' && orderPaid(order) === 0);
}

/** How many guest orders, in words: "1 open guest order", "3 open guest orders". */
export function guestOrderCount(count) {
  return `${count} open guest order${count === 1 ? '' : 's'}`;
}
