// Counter service: service points and boards, token labels, device links
// and the pickup board's newly ready tokens. Pure: no page, no network.
import { isCollected, readyForCollection } from './records.js';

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
  return !isCollected(order) && readyForCollection(order);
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

