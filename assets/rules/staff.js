// Rules of staff administration. Roles and the active flag are tenant-wide,
// and the staff endpoints keep no idempotency key: every write states the
// role and active flag the owner saw, is sent once, and a write whose answer
// was lost stays pending until a fresh listing has been reviewed. Pure: no
// page, no network, no global state.
import { sessionOutlet } from './records.js';

/** The staff roles, in the order the pickers show them. */
export const STAFF_ROLES = Object.freeze(['owner', 'manager', 'cashier', 'captain', 'kitchen']);

export const STAFF_METADATA_INCOMPLETE = 'Staff metadata was incomplete. Refresh before making changes.';
export const STAFF_LISTING_INCOMPLETE = 'Staff listing was incomplete. Refresh before making changes.';
export const STAFF_LISTING_MISMATCH = 'Staff listing did not match the selected outlet. Refresh before making changes.';
export const STAFF_REVOKE_INCOMPLETE =
  'Session revocation confirmation was incomplete. Refresh and review the pending staff action.';
export const STAFF_CONFIRM_INCOMPLETE =
  'Staff confirmation was incomplete. Refresh and review the pending staff action.';
export const STAFF_CONFIRM_MISMATCH = 'Staff confirmation did not match this request. Refresh and review its outcome.';

const CONTROL = /\p{Cc}/u;
const utf8Bytes = (text) => new TextEncoder().encode(text).length;
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const nonEmptyText = (value) => typeof value === 'string' && value !== '';

/** True when the session's user is an owner. */
export function isStaffOwner(session) {
  return session?.user?.role === 'owner';
}

/** Checked, frozen copy of a staff account: any credential or other field is dropped. */
export function staffAccount(value) {
  if (!isObject(value)) throw new Error(STAFF_METADATA_INCOMPLETE);
  const { id, name, email, role, active } = value;
  const outlets = value.outlet_ids;
  const valid = nonEmptyText(id) && typeof name === 'string' && typeof email === 'string' &&
    STAFF_ROLES.includes(role) && typeof active === 'boolean' && Array.isArray(outlets) && outlets.length > 0 &&
    outlets.every(nonEmptyText);
  if (!valid) throw new Error(STAFF_METADATA_INCOMPLETE);
  return Object.freeze({ id, name, email, role, active, outlet_ids: Object.freeze([...outlets]) });
}

const sessionOutletIds = (session) => (session?.outlets ?? []).map((outlet) => outlet.id);

/** True when an owner runs every outlet of the account (roles are tenant-wide). */
export function canChangeStaff(session, account) {
  if (!isStaffOwner(session)) return false;
  const ids = account?.outlet_ids;
  if (!Array.isArray(ids) || ids.length === 0) return false;
  const own = sessionOutletIds(session);
  return ids.every((id) => own.includes(id));
}

/**
 * The request for a change to a listed account: `action` is `role`, `active`,
 * `revoke`, `assign` or `unassign`, `value` the new role, active flag or
 * outlet. Throws the message to show.
 */
export function staffChangeRequest(session, account, action, value) {
  const target = staffAccount(account);
  if (!canChangeStaff(session, target)) throw new Error('Owner membership in every affected outlet is required.');
  const own = target.id === session.user.id;
  const body = { expected_role: target.role, expected_active: target.active };
  const base = `/staff/${encodeURIComponent(target.id)}`;
  const done = (method, path) => Object.freeze({ method, path, body: Object.freeze(body), target });

  if (action === 'revoke') return done('POST', `${base}/sessions/revoke`);
  if (action === 'assign' || action === 'unassign') {
    if (!nonEmptyText(value)) throw new Error('Choose an outlet.');
    if (own) {
      throw new Error('Owners are assigned to new outlets automatically; change your own outlets from another owner account.');
    }
    const assigned = target.outlet_ids.includes(value);
    if (action === 'assign') {
      if (!sessionOutletIds(session).includes(value)) throw new Error('You can assign staff only to outlets you run.');
      if (assigned) throw new Error('The account is already assigned to this outlet.');
      if (!target.active) throw new Error('Enable the account before assigning another outlet.');
    } else {
      if (!assigned) throw new Error('The account is not assigned to this outlet.');
      if (target.outlet_ids.length < 2) throw new Error('An account must keep at least one outlet; disable it instead.');
    }
    body.outlet_id = value;
    return done('POST', `${base}/memberships${action === 'unassign' ? '/remove' : ''}`);
  }
  if (action === 'role') {
    if (!STAFF_ROLES.includes(value)) throw new Error('Choose a supported staff role.');
    if (own && value !== 'owner') throw new Error('Owners cannot demote themselves.');
    body.role = value;
  } else if (action === 'active') {
    if (typeof value !== 'boolean') throw new Error('Choose an explicit active status.');
    if (own && !value) throw new Error('Owners cannot disable themselves.');
    body.active = value;
  } else {
    throw new Error('Unsupported staff action.');
  }
  body.permission_scope = 'tenant';
  return done('PATCH', base);
}

/**
 * The body of a new account from what the owner typed. The password is kept
 * exactly as typed; the body stays writable so it can be wiped later.
 */
export function staffCreateBody({ name, email, role, password }) {
  const trimmedName = String(name ?? '').trim();
  const points = [...trimmedName].length;
  if (points < 1 || points > 80 || CONTROL.test(trimmedName)) {
    throw new Error('Enter a name of 1–80 characters without control characters.');
  }
  const address = String(email ?? '').trim().toLowerCase();
  if (utf8Bytes(address) > 254 || /[\s<>]/u.test(address) || CONTROL.test(address) || !/^[^@]+@[^@]+$/u.test(address)) {
    throw new Error('Enter a bare email address.');
  }
  if (!STAFF_ROLES.includes(role)) throw new Error('Choose a supported staff role.');
  const bytes = typeof password === 'string' ? utf8Bytes(password) : 0;
  if (bytes < 14 || bytes > 1024) throw new Error('The initial password must be 14–1024 bytes. It is not trimmed.');
  return { name: trimmedName, email: address, role, password };
}

/** Overwrites the password of a pending creation. */
export function clearStaffCredential(pending) {
  if (pending?.kind === 'create' && isObject(pending.body)) pending.body.password = '';
}

/**
 * A page of `GET /staff` for the selected outlet, read after sending
 * `cursor` (empty for the first page): `{ accounts, nextAfter }`. Throws the
 * panel message.
 */
export function staffListing(answer, outletId, cursor) {
  const complete = isObject(answer) && answer.outlet_id === outletId && answer.permission_scope === 'tenant' &&
    Array.isArray(answer.staff) && typeof answer.next_after === 'string' &&
    (answer.next_after === '' || answer.next_after !== cursor);
  if (!complete) throw new Error(STAFF_LISTING_INCOMPLETE);
  let accounts;
  try {
    accounts = answer.staff.map(staffAccount);
  } catch {
    throw new Error(STAFF_LISTING_INCOMPLETE);
  }
  if (!accounts.every((account) => account.outlet_ids.includes(outletId))) throw new Error(STAFF_LISTING_MISMATCH);
  return { accounts, nextAfter: answer.next_after };
}

/** Held accounts with a further page merged by id: a newer copy replaces an older in its first place. */
export function mergeStaffAccounts(held, fresh) {
  const merged = [...held];
  for (const account of fresh) {
    const at = merged.findIndex((known) => known.id === account.id);
    if (at === -1) merged.push(account);
    else merged[at] = account;
  }
  return merged;
}

/** The listed account a pending write is about: by email for a creation, by id otherwise. */
export function pendingStaffAccount(pending, accounts) {
  if (!pending) return undefined;
  if (pending.kind === 'create') return accounts.find((account) => account.email === pending.body.email);
  return accounts.find((account) => account.id === pending.target.id);
}

/** The role and active flag a change expects the account to have when it is retried. */
export function expectedStaffState(pending) {
  return { role: pending.body.expected_role, active: pending.body.expected_active };
}

/**
 * Checks the answer to a staff write; throws the message when it does not
 * confirm this exact request (the outcome then counts as unknown). Returns the
 * number of revoked sessions for a revocation.
 */
export function confirmStaffWrite(pending, answer, outletId) {
  if (pending.kind === 'revoke') {
    const count = answer?.revoked_sessions;
    if (!isObject(answer) || answer.id !== pending.target.id || !Number.isSafeInteger(count) || count < 0) {
      throw new Error(STAFF_REVOKE_INCOMPLETE);
    }
    return count;
  }
  let account;
  try {
    account = staffAccount(answer);
  } catch {
    throw new Error(STAFF_CONFIRM_INCOMPLETE);
  }
  const { body } = pending;
  const matches = pending.kind === 'create'
    ? account.email === body.email && account.name === body.name && account.role === body.role && account.active &&
      account.outlet_ids.length === 1 && account.outlet_ids[0] === outletId
    : account.id === pending.target.id && account.role === (body.role ?? body.expected_role) &&
      account.active === (body.active ?? body.expected_active);
  if (!matches) throw new Error(STAFF_CONFIRM_MISMATCH);
  return undefined;
}

/** "Active" or "Disabled". */
export function activeLabel(active) {
  return active ? 'Active' : 'Disabled';
}

/** Outlets as "Name (id)", or "id (outside your assigned outlets)" when the session does not run one. */
export function staffOutletText(session, ids) {
  return ids.map((id) => {
    const outlet = sessionOutlet(session, id);
    return outlet ? `${outlet.name} (${id})` : `${id} (outside your assigned outlets)`;
  }).join(', ');
}

/** One line naming what a pending write asked for. */
export function describeStaffWrite(pending, session, outletId) {
  const { body, target } = pending;
  switch (pending.kind) {
    case 'create': return `Create active ${body.role} in ${staffOutletText(session, [outletId])}`;
    case 'role': return `Role ${target.role} → ${body.role}`;
    case 'active': return `${activeLabel(target.active)} → ${activeLabel(body.active)}`;
    case 'revoke': return 'Revoke all sessions';
    case 'assign': return `Give access to ${staffOutletText(session, [body.outlet_id])}`;
    case 'unassign': return `Remove access to ${staffOutletText(session, [body.outlet_id])}`;
    default: return '';
  }
}

/**
 * What the review of a pending write allows, from the panel's listing:
 * `complete` when a listing read after the attempt has settled, `listed` the
 * relevant account, `canRetry` and `canClear`.
 */
export function staffReview(pending, panel) {
  const listed = pendingStaffAccount(pending, panel.accounts);
  const complete = Boolean(pending.reviewed) && !panel.needsRefresh && !panel.loading;
  const listingWhole = panel.loaded && panel.nextAfter === '';
  let canRetry = false;
  if (complete) {
    if (pending.kind === 'create') {
      canRetry = !listed && listingWhole;
    } else {
      const expected = expectedStaffState(pending);
      canRetry = Boolean(listed) && listed.role === expected.role && listed.active === expected.active;
    }
  }
  return { listed, complete, listingWhole, canRetry, canClear: complete };
}
