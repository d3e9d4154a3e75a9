// What the guest devices' pages (kiosk, board) share: the DOM builder, the
// brand colour rule and reads of the edge API without a session.
import { API_BASE } from '../runtime-config.js';

export const DEVICE_BRAND_COLOR = '#B3262E';

export { h } from './dom-builder.js';

/** The tenant's colour when it is "#" and six hex digits (the staff app's rule), else the devices' own. */
export function deviceBrandColor(tenant) {
  const color = tenant?.primary_color;
  return typeof color === 'string' && /^#[0-9a-f]{6}$/i.test(color) ? color : DEVICE_BRAND_COLOR;
}

/** Mode and token of the page's path: "/kiosk/TOKEN" → { mode: 'kiosk', token }. */
export function pathCapability(pathname) {
  const [first = '', second = ''] = String(pathname).split('/').filter((part, i) => i > 0 || part !== '');
  let token;
  try {
    token = decodeURIComponent(second);
  } catch {
    token = '';
  }
  return { first, token };
}

export function apiUrl(path) {
  return `${API_BASE}/api/v1${path}`;
}

/**
 * One request to the edge: { ok, status, body } for any answer, { ok: false,
 * status: 0 } when nothing came back.
 */
export async function edgeFetch(path, init = {}) {
  let response;
  try {
    response = await fetch(apiUrl(path), { cache: 'no-store', credentials: 'omit', ...init });
  } catch {
    return { ok: false, status: 0, body: null };
  }
  let body;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  return { ok: response.ok, status: response.status, body };
}
