// The owner's "Staff accounts" panel: the outlet's accounts page by page,
// creation with an initial password, role and active changes, session
// revocation, and the review of a staff write whose answer was lost. The
// staff endpoints keep no idempotency key, so a write is sent once and an
// unknown outcome waits for the owner's review; a password lives only in the
// creation form and in a pending creation, and is wiped when done with.
import { apiClient } from '../../../web/api.js';
import {
  STAFF_ROLES, isStaffOwner, canChangeStaff, staffChangeRequest, staffCreateBody, clearStaffCredential,
  staffListing, mergeStaffAccounts, pendingStaffAccount, confirmStaffWrite, staffOutletText, activeLabel,
  describeStaffWrite, staffReview, expectedStaffState,
} from '../../../rules/staff.js';
import { readable } from '../../../rules/core.js';
import {
  state, pendingPayments, guestOpen, renewController, abortController, registerAreaState, resetArea,
} from '../../ground/state.js';
import { h, button, field, applyBrand } from '../../ground/dom.js';
import { toast, showModal, closeModal, dropModal } from '../../services/feedback.js';
import { api, invalidateScope, resetPrivateUI } from '../../services/requests.js';
import { registerSettingsPanel, hooks, provide, ask, offered } from '../../ground/registry.js';
import { render, renderPreservingFocus } from '../../ground/render.js';

const freshStaff = () => ({
  accounts: [], nextAfter: '', loaded: false, loading: false, error: '', version: 0, pending: null,
  needsRefresh: true, denied: false,
});

const UNKNOWN_OUTCOME =
  'The staff action may already have completed. Refresh and review the pending action; no automatic retry was sent.';
const CONFLICT_SUFFIX = ' Refresh staff and explicitly confirm a new action. The previous confirmation cannot be reused.';
const REVOKED_OWN = 'Your sessions were revoked. Sign in again to continue.';

// The creation form's controls while its dialog exists; its fields are
// emptied whenever any dialog opens or closes.
let createForm = null;
// The staff dialog on screen, closed when the workspace changes.
let staffDialog = null;

const supported = () => !apiClient.isHA() || apiClient.supports('staff_administration');
const isOwn = (account) => account.id === state.session?.user?.id;
const outletText = (ids) => staffOutletText(state.session, ids);

export function clearStaffForm() {
  if (!createForm) return;
  for (const control of [createForm.name, createForm.email, createForm.password]) control.value = '';
  createForm.role.value = 'captain';
}

function credentialTyped() {
  return Boolean(createForm?.password.isConnected && createForm.password.value);
}

export function invalidateStaffRead() {
  state.staff.version += 1;
  abortController('staff');
  state.staff.loading = false;
}

// The private part of the panel goes with every scope change: a change
// still under review raises the workspace warning, its typed credential is
// wiped and the read under way ends.
function clearPrivateStaff() {
  if (state.staff.pending) state.staffScopeWarning = true;
  clearStaffCredential(state.staff.pending);
  abortController('staff');
  resetArea('staff', freshStaff);
  clearStaffForm();
  if (staffDialog?.isConnected) dropModal();
  staffDialog = null;
}

export function staffLocked() {
  const s = state.staff;
  return !isStaffOwner(state.session) || state.mutation || s.loading || s.needsRefresh || s.denied ||
    Boolean(s.pending);
}

export async function loadStaff(more = false) {
  const s = state.staff;
  if (!supported() || !isStaffOwner(state.session) || guestOpen() || state.mutation) return;
  if (more && !s.nextAfter) return;
  invalidateStaffRead();
  const version = s.version;
  const cursor = more ? s.nextAfter : '';
  const outlet = state.outlet;
  const controller = renewController('staff');
  s.loading = true;
  s.needsRefresh = true;
  s.error = '';
  if (s.pending) s.pending.reviewed = false;
  renderPreservingFocus();
  const current = () => state.staff === s && s.version === version && state.outlet === outlet;
  try {
    const query = cursor ? `&after=${encodeURIComponent(cursor)}` : '';
    const answer = await api(`/staff?limit=100${query}`, { signal: controller.signal });
    if (!current()) return;
    const page = staffListing(answer, outlet, cursor);
    s.accounts = more ? mergeStaffAccounts(s.accounts, page.accounts) : page.accounts;
    s.nextAfter = page.nextAfter;
    s.loaded = true;
    s.needsRefresh = false;
    s.denied = false;
    if (s.pending && (s.nextAfter === '' || pendingStaffAccount(s.pending, s.accounts))) s.pending.reviewed = true;
  } catch (error) {
    if (!current()) return;
    s.error = error?.message ?? String(error);
    if (error?.status === 403) {
      s.accounts = [];
      s.nextAfter = '';
      s.loaded = false;
      s.denied = true;
    }
  } finally {
    if (current()) {
      s.loading = false;
      renderPreservingFocus();
    }
  }
}

function signOutRevoked() {
  invalidateScope();
  resetPrivateUI();
  state.session = null;
  state.outlet = '';
  state.error = REVOKED_OWN;
  applyBrand(null);
}

export async function runStaffMutation() {
  const s = state.staff;
  const pending = s.pending;
  if (!isStaffOwner(state.session) || state.mutation || !pending) return;
  invalidateStaffRead();
  s.needsRefresh = true;
  pending.reviewed = false;
  state.mutation = true;
  s.error = '';
  renderPreservingFocus();
  const outlet = state.outlet;
  const ownRevocation = pending.kind === 'revoke' && isOwn(pending.target);
  let message = '';
  let signedOut = false;
  try {
    const answer = await api(pending.path, { method: pending.method, body: pending.body });
    if (state.staff !== s) return;
    try {
      const count = confirmStaffWrite(pending, answer, outlet);
      clearStaffCredential(pending);
      s.pending = null;
      if (ownRevocation) {
        signOutRevoked();
        signedOut = true;
      } else {
        toast(pending.kind === 'create' ? 'Staff account created'
          : pending.kind === 'revoke' ? `Sessions revoked: ${count}. Active staff can sign in again.`
            : 'Staff permissions updated; affected sessions revoked');
      }
    } catch (mismatch) {
      message = mismatch.message;
    }
  } catch (error) {
    if (state.staff !== s) return;
    if (error?.uncertain) {
      message = UNKNOWN_OUTCOME;
    } else {
      clearStaffCredential(pending);
      s.pending = null;
      message = `${error?.message ?? String(error)}${error?.status === 409 ? CONFLICT_SUFFIX : ''}`;
    }
  } finally {
    state.mutation = false;
  }
  if (signedOut) {
    render();
    return;
  }
  if (state.staff !== s) return;
  await loadStaff();
  if (state.staff !== s) return;
  s.error = [message, s.error].filter(Boolean).join(' ');
  renderPreservingFocus();
}

function openStaffDialog(title, content, large = false) {
  staffDialog = showModal(title, content, large);
  return staffDialog;
}

export function staffRolePicker(selected, id) {
  return h('select', { id, name: 'role' },
    STAFF_ROLES.map((role) => h('option', { value: role, selected: role === selected }, readable(role))));
}

export function showStaffCreate() {
  if (staffLocked()) return;
  const outlet = outletText([state.outlet]);
  const form = {
    name: h('input', { id: 'staff-name', name: 'name', maxlength: 160, autocomplete: 'off', required: true }),
    email: h('input', {
      id: 'staff-email', name: 'email', type: 'email', maxlength: 254, autocomplete: 'off', required: true,
    }),
    role: staffRolePicker('captain', 'staff-role'),
    password: h('input', {
      id: 'staff-password', name: 'password', type: 'password', maxlength: 1024, autocomplete: 'new-password',
      spellcheck: 'false', autocapitalize: 'none', autocorrect: 'off', required: true,
    }),
  };
  const error = h('p', { class: 'form-error', role: 'alert' });
  const submit = (event) => {
    event.preventDefault();
    if (staffLocked()) return;
    let body;
    try {
      body = staffCreateBody({
        name: form.name.value, email: form.email.value, role: form.role.value, password: form.password.value,
      });
    } catch (failure) {
      error.textContent = failure.message;
      return;
    }
    state.staff.pending = { kind: 'create', method: 'POST', path: '/staff', body, reviewed: false };
    form.password.value = '';
    closeModal();
    runStaffMutation();
  };
  const content = h('form', { class: 'staff-form', novalidate: true, onsubmit: submit },
    h('p', { class: 'panel-note' },
      `Creates an active account assigned only to ${outlet}. Its role is tenant-wide. Existing email addresses are rejected; credentials are never replaced.`),
    field('Staff name', form.name, '1–80 characters'),
    field('Email address', form.email),
    field('Role', form.role),
    field('Initial password', form.password,
      'Supply a unique password of 14–1024 bytes. It is not trimmed or generated, and this is not an expiring invitation. Share it privately with this employee.'),
    error,
    h('div', { class: 'dialog-actions' },
      button('Cancel', () => closeModal()),
      h('button', { type: 'submit', class: 'button primary', id: 'staff-create-submit' }, 'Create staff account')),
    h('p', { class: 'panel-footnote' },
      'The password remains only in this form or its pending request and is cleared after completion. No email is sent.'));
  createForm = form;
  openStaffDialog('Add staff account', content);
}

const CHANGE = {
  role: {
    title: 'Change tenant-wide role?',
    warning: 'The new role applies at every assigned outlet. All account sessions are revoked when the role changes; the employee must sign in again.',
    confirm: 'Confirm role change',
  },
  disable: {
    title: 'Disable staff account?',
    warning: 'The account will be disabled at every assigned outlet and all its sessions revoked. It cannot sign in until an owner enables it again.',
    confirm: 'Confirm disable account',
  },
  enable: {
    title: 'Enable staff account?',
    warning: 'The account will be enabled at every assigned outlet. Revoked sessions stay revoked; the employee must sign in again.',
    confirm: 'Confirm enable account',
  },
  revoke: {
    title: 'Revoke all account sessions?',
    warning: 'Every stored unrevoked session for this account will be revoked across all outlets. The password and active status do not change; active staff can sign in again.',
    confirm: 'Confirm revoke sessions',
  },
};

// Records a confirmed change as the pending staff write, closes its dialog
// and sends it; a builder error is thrown for the dialog to show. The outlet
// access dialog of the outlets screen sends its writes through this too.
export function submitStaffChange(account, action, value) {
  if (staffLocked()) return;
  const request = staffChangeRequest(state.session, account, action, value);
  state.staff.pending = { kind: action, ...request, reviewed: false };
  closeModal();
  runStaffMutation();
}

// A confirmation of the own session's work that a revocation would strand.
function ownWorkPending() {
  return Boolean(state.kds.pending || state.pendingShift || pendingPayments.size || state.sending ||
    [...state.carts.values()].some((draft) => draft?.pending));
}

export function showStaffChange(account, action) {
  if (staffLocked() || !canChangeStaff(state.session, account)) return;
  const own = isOwn(account);
  if (own && action !== 'revoke') return;
  if (own && ownWorkPending()) {
    toast('Resolve pending order, kitchen and payment confirmations before revoking your own sessions');
    return;
  }
  const texts = CHANGE[action === 'active' ? (account.active ? 'disable' : 'enable') : action];
  if (!texts) return;
  const picker = action === 'role' ? staffRolePicker(account.role, 'staff-new-role') : null;
  const error = h('p', { class: 'form-error', role: 'alert' });
  const confirm = h('button', {
    type: 'button',
    id: 'staff-change-confirm',
    class: action === 'active' && account.active ? 'button danger' : 'button primary',
    disabled: picker ? picker.value === account.role : false,
    onclick: () => {
      if (staffLocked()) return;
      if (picker && picker.value === account.role) return;
      const value = action === 'role' ? picker.value : action === 'active' ? !account.active : undefined;
      try {
        submitStaffChange(account, action, value);
      } catch (failure) {
        error.textContent = failure.message;
      }
    },
  }, texts.confirm);
  if (picker) picker.addEventListener('change', () => { confirm.disabled = picker.value === account.role; });
  const content = h('div', { class: 'staff-change' },
    h('p', {}, h('strong', {}, account.name), h('br'), account.email, h('br'), `Account ID: ${account.id}`),
    h('p', { class: 'staff-warning' }, `Tenant-wide action. ${texts.warning}`),
    h('p', {}, `Affected outlets: ${outletText(account.outlet_ids)}`),
    h('p', {}, `Last fetched state: ${readable(account.role)} · ${activeLabel(account.active)}`),
    picker ? field('New tenant-wide role', picker) : null,
    own ? h('p', { class: 'staff-notice' }, 'This is your account. You will be signed out too, and local unsent drafts will be cleared.') : null,
    error,
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal()), confirm),
    h('p', { class: 'panel-footnote' },
      'If permissions changed since this view was fetched, refresh and confirm again. Revocation does not guarantee that a request already executing will be stopped.'));
  openStaffDialog(texts.title, content);
}

export async function reviewPendingStaff() {
  const s = state.staff;
  const pending = s.pending;
  if (!pending) return;
  if (!pending.reviewed || s.needsRefresh) await loadStaff();
  if (state.staff === s && s.pending === pending) showPendingStaff();
}

function listedLine(review) {
  const { listed } = review;
  if (listed) {
    return `Current listing: ${readable(listed.role)} · ${activeLabel(listed.active)}. Outlets: ${outletText(listed.outlet_ids)}. This is current metadata, not proof of the original request outcome.`;
  }
  return review.complete && review.listingWhole
    ? 'No matching account appears in the refreshed selected-outlet list.'
    : 'Refresh and complete the relevant listing before reviewing this outcome.';
}

function reviewNotes(pending, review) {
  const notes = [];
  const { listed } = review;
  if (pending.kind === 'create') {
    if (listed) {
      notes.push('An account with this email exists. Its credential is not returned or verified. Creating again would not replace its password or add membership.');
    }
  } else {
    const expected = expectedStaffState(pending);
    if (listed && (listed.role !== expected.role || listed.active !== expected.active)) {
      notes.push('Current role or active state differs from the original expectation. Finish review, then start and confirm a new action from the refreshed list.');
    }
    if (pending.kind === 'revoke') {
      notes.push('A retry also revokes any new sessions created after the earlier request. Session state cannot be verified from this staff listing.');
    }
  }
  return notes;
}

export function showPendingStaff() {
  const s = state.staff;
  const pending = s.pending;
  if (!pending) return;
  const review = staffReview(pending, s);
  const who = pending.kind === 'create' ? pending.body : pending.target;
  const more = Boolean(s.nextAfter) && !pending.reviewed;
  const reread = async () => {
    await loadStaff(more);
    if (state.staff === s && s.pending === pending) showPendingStaff();
  };
  const retry = () => {
    if (state.staff.pending !== pending || !staffReview(pending, state.staff).canRetry) return;
    closeModal();
    runStaffMutation();
  };
  const clear = () => {
    if (state.staff.pending !== pending || !staffReview(pending, state.staff).canClear || state.mutation) return;
    clearStaffCredential(pending);
    state.staff.pending = null;
    closeModal();
    toast('Pending staff action cleared after review. No further change was sent.');
    renderPreservingFocus();
  };
  const busy = s.loading || state.mutation;
  const content = h('div', { class: 'staff-review' },
    h('p', {}, h('strong', {}, who.name), h('br'), who.email),
    h('p', {}, 'Original request: ', h('strong', {}, describeStaffWrite(pending, state.session, state.outlet))),
    h('p', { class: 'staff-warning' },
      'The previous response was not confirmed. These staff endpoints do not provide an idempotency-key guarantee. Review the refreshed state before deciding what to do.'),
    pending.kind === 'create' ? null : h('p', {}, `Original affected outlets: ${outletText(pending.target.outlet_ids)}`),
    h('p', { id: 'staff-review-listing' }, listedLine(review)),
    reviewNotes(pending, review).map((note) => h('p', { class: 'staff-notice' }, note)),
    h('div', { class: 'dialog-actions' },
      button('Close', () => closeModal()),
      button(more ? 'Load more staff for review' : 'Refresh staff for review', reread, 'button', { id: 'staff-review-reread', disabled: busy }),
      button('Confirm retry original staff action', retry, 'button primary', { id: 'staff-review-retry', disabled: !review.canRetry }),
      button('I have reviewed; clear pending action', clear, 'button', { id: 'staff-review-clear', disabled: !review.canClear })),
    h('p', { class: 'panel-footnote' },
      'Retry sends the exact original body and expected state. Clearing this pending action drops its local details and initial password; it neither undoes nor verifies a server change.'));
  openStaffDialog('Review pending staff action', content, true);
}

function accountCard(account) {
  const own = isOwn(account);
  const changeable = canChangeStaff(state.session, account);
  const locked = staffLocked();
  const limited = locked || !changeable || own;
  // The outlet access dialog belongs to the outlets screen, which offers it.
  const multiOutlet = offered('staff-outlet-access') &&
    (!apiClient.isHA() || apiClient.supports('multi_outlet')) && (state.session?.outlets.length ?? 0) > 1;
  return h('li', { class: `staff-card${account.active ? '' : ' disabled'}`, 'data-staff-id': account.id },
    h('div', { class: 'staff-card-head' },
      h('strong', {}, account.name),
      own ? h('span', { class: 'tag tag-owner' }, 'You') : null,
      h('span', { class: `tag tag-${account.role}` }, readable(account.role)),
      h('span', { class: `tag ${account.active ? 'tag-active' : 'tag-disabled'}` }, activeLabel(account.active))),
    h('p', { class: 'staff-card-email' }, account.email),
    h('p', { class: 'panel-footnote' }, `Account ID: ${account.id}`),
    h('p', { class: 'panel-footnote' }, `Affected outlets: ${outletText(account.outlet_ids)}`),
    changeable ? null : h('p', { class: 'staff-notice' }, 'Read only: you must be assigned to every affected outlet to change this account.'),
    own ? h('p', { class: 'staff-notice' }, 'You cannot demote or disable your own owner account.') : null,
    h('div', { class: 'staff-card-actions' },
      button('Change role', () => showStaffChange(account, 'role'), 'button small staff-role', { disabled: limited }),
      button(account.active ? 'Disable account' : 'Enable account', () => showStaffChange(account, 'active'),
        'button small staff-active', { disabled: limited }),
      multiOutlet ? button('Outlet access', () => ask('staff-outlet-access', account), 'button small staff-access', { disabled: limited }) : null,
      button('Revoke sessions', () => showStaffChange(account, 'revoke'), 'button small staff-revoke',
        { disabled: locked || !changeable })));
}

export function renderStaff() {
  const s = state.staff;
  const locked = staffLocked();
  const error = s.error
    ? `${s.error}${s.denied ? ' Staff access is not confirmed. Sign in again with an authorized owner account.' : ' Refresh before making another change.'}`
    : '';
  return h('div', { class: 'staff-panel' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'Staff accounts'),
        h('p', { class: 'panel-note' }, 'Owner administration · Accounts assigned to the selected outlet')),
      h('div', { class: 'panel-actions' },
        button('Refresh staff', () => loadStaff(), 'button', { id: 'staff-refresh', disabled: s.loading || state.mutation }),
        s.denied ? null : button('Add staff account', () => showStaffCreate(), 'button primary', { id: 'staff-add', disabled: locked }))),
    h('p', { class: 'panel-note' },
      'Roles, active status and session revocation apply across the entire tenant. Changes affect every assigned outlet shown below and require your membership in all of them. New accounts are assigned only to the selected outlet.'),
    h('p', { class: 'panel-footnote' }, `Selected outlet: ${outletText([state.outlet])}`),
    error ? h('p', { class: 'form-error', role: 'alert', id: 'staff-error' }, error) : null,
    s.loading ? h('p', { class: 'panel-note', role: 'status' }, 'Refreshing staff…') : null,
    s.loaded && s.accounts.length === 0
      ? h('div', { class: 'empty' }, h('h3', {}, 'No staff accounts in this outlet'), h('p', {}, 'Only explicitly assigned accounts appear here.'))
      : h('ul', { class: 'staff-list' }, s.accounts.map(accountCard)),
    s.nextAfter
      ? button('Load more staff', () => loadStaff(true), 'button', { id: 'staff-more', disabled: s.loading || state.mutation })
      : null,
    h('p', { class: 'panel-footnote' },
      'The list includes disabled accounts and is live, not a snapshot across pages. This screen does not reset passwords or send invitations. Outlet access changes revoke the account’s sessions.'));
}

registerSettingsPanel({
  id: 'staff',
  order: 40,
  visible: () => isStaffOwner(state.session) && supported(),
  load: () => loadStaff(),
  render: renderStaff,
});

provide('staff-change', submitStaffChange);

registerAreaState('staff', freshStaff, { scope: clearPrivateStaff });

Object.assign(hooks, {
  clearCredentialForm: clearStaffForm,
  credentialTyped,
  openStaffReview: () => { reviewPendingStaff(); },
  loadStaff: () => loadStaff(),
});
