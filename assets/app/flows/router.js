// Routing by path, the 15-second poll and the warning before leaving.
import { DEFAULT_SURFACE } from '../../runtime-config.js';
import { signedOutMode, staffSurface } from '../../rules/kds.js';
import {
  state, publicGuard, guestDrafts, trackingTables, pendingPayments, freshDraft, guestOpen, draftHasItems,
} from '../ground/state.js';
import { hooks } from '../ground/registry.js';
import { pollSkipReason, STAFF_OUTCOME_WARNING } from '../ground/rules.js';
import { applyBrand } from '../ground/dom.js';
import { modalOpen } from '../services/feedback.js';
import { render } from '../ground/render.js';
import { invalidateScope } from '../services/requests.js';
import { refresh } from './refresh.js';

export const POLL_MS = 15000;

function tokenAfter(path, prefix) {
  if (!path.startsWith(prefix)) return null;
  const raw = path.slice(prefix.length).split('/')[0];
  if (!raw) return null;
  try {
    return decodeURIComponent(raw);
  } catch {
    return null;
  }
}

export async function route() {
  const staffWasPending = Boolean(state.staff.pending);
  publicGuard.invalidate();
  invalidateScope();
  state.error = staffWasPending ? STAFF_OUTCOME_WARNING : '';
  state.tracked = null;
  if (state.publicToken) guestDrafts.set(state.publicToken, state.guestDraft);

  const path = location.pathname;
  const table = tokenAfter(path, '/order/');
  const tracking = tokenAfter(path, '/track/');
  if (table !== null) {
    state.publicToken = table;
    if (!guestDrafts.has(table)) guestDrafts.set(table, freshDraft());
    state.guestDraft = guestDrafts.get(table);
    state.trackingToken = '';
    state.publicData = null;
    state.menu = [];
    render();
    await hooks.loadGuestMenu();
    return;
  }
  if (tracking !== null) {
    state.trackingToken = tracking;
    // A link this page ordered from becomes current again with its draft.
    const from = trackingTables.get(tracking);
    if (from !== undefined) {
      state.publicToken = from;
      state.guestDraft = guestDrafts.get(from) ?? freshDraft();
    } else {
      state.publicToken = '';
      state.publicData = null;
      state.menu = [];
      state.guestDraft = freshDraft();
      applyBrand(null);
    }
    render();
    await hooks.loadTracked();
    return;
  }
  state.publicToken = '';
  state.trackingToken = '';
  if (state.session) {
    const { mode, view } = staffSurface(state.session.user?.role, path, DEFAULT_SURFACE);
    state.mode = mode;
    state.view = view;
    state.menu = [];
    state.tables = [];
    state.tablesOutOfService = [];
    state.menuRetired = [];
    state.orders = [];
    render();
    await refresh(false);
  } else {
    state.mode = signedOutMode(path, DEFAULT_SURFACE);
    render();
  }
}

function focusedTag() {
  const active = document.activeElement;
  return active && active !== document.body ? active.tagName : '';
}

export function pollOnce() {
  const reason = pollSkipReason({
    hidden: document.hidden,
    sending: state.sending,
    mutation: state.mutation,
    dialogOpen: modalOpen(),
    hasSession: Boolean(state.session),
    view: state.view,
    focusedTag: focusedTag(),
  });
  if (reason) return reason;
  if (state.trackingToken) hooks.loadTracked();
  else if (state.session && !guestOpen()) refresh(false);
  return '';
}

export function startPoll(interval = POLL_MS) {
  return setInterval(pollOnce, interval);
}

function anyDraftWithItems(drafts) {
  for (const draft of drafts) if (draftHasItems(draft)) return true;
  return false;
}

// True while leaving would lose something not yet confirmed or typed.
export function unsavedWork() {
  return Boolean(state.pendingStatus || pendingPayments.size || state.pendingShift
    || state.kds.pending || state.inventory.pending || state.staff.pending
    || draftHasItems(state.guestDraft) || anyDraftWithItems(guestDrafts.values())
    || anyDraftWithItems(state.carts.values()) || hooks.credentialTyped());
}

export function warnBeforeLeaving(event) {
  if (!unsavedWork()) return undefined;
  event.preventDefault();
  event.returnValue = '';
  return '';
}
