// The platform operator's console: the sign-up policy, the workspaces that
// sign-up created (approve, suspend) and the sign-ups still waiting for their
// email. The operator's session lives in this tab's memory only.
import { request } from '../web/api.js';
import { h } from '../web/dom-builder.js';
import { field, signInAttempts, submitSignIn } from '../web/page-signin.js';
import { STATUS_LABELS, platformSignupModel } from '../rules/signup.js';

const state = { session: null, settings: null, listing: null, busy: false, error: '', notice: '' };

const messageOf = (error) => error?.message || 'Something went wrong';
const call = (path, options = {}) =>
  request(path, { ...options, token: state.session?.token, outlet: state.session?.outlets?.[0]?.id });

const timeFormat = new Intl.DateTimeFormat('en-IN', { dateStyle: 'medium', timeStyle: 'short' });
function when(text) {
  const date = new Date(text);
  return text && !Number.isNaN(date.getTime()) ? timeFormat.format(date) : '—';
}

// Sign-in

function signinScreen() {
  const form = h('form', { id: 'console-signin', class: 'signin-form', novalidate: true, onsubmit: signIn },
    field('Workspace', h('input', { id: 'console-workspace', name: 'tenant_slug', placeholder: 'operator workspace',
      autocapitalize: 'off', spellcheck: 'false', autocomplete: 'organization' })),
    field('Email', h('input', { id: 'console-email', name: 'email', type: 'email', autocomplete: 'username' })),
    field('Password', h('input', { id: 'console-password', name: 'password', type: 'password', autocomplete: 'current-password' })),
    h('p', { id: 'console-signin-error', class: 'form-error', role: 'alert' }, state.error),
    h('button', { id: 'console-signin-submit', type: 'submit', class: 'button primary large' }, 'Sign in'));
  return h('div', { class: 'signin signup' },
    h('section', { class: 'signin-story signup-story' },
      h('a', { class: 'story-brand', href: '/pos' },
        h('span', { class: 'brand-mark large', 'aria-hidden': 'true' }, 'T'),
        h('strong', { class: 'story-name' }, 'Tabrix'))),
    h('main', { id: 'main-content', class: 'signin-panel' },
      h('div', { class: 'signin-card' },
        h('p', { class: 'eyebrow' }, 'PLATFORM'),
        h('h1', {}, 'Sign-up administration'),
        h('p', { class: 'subtitle' }, 'Operator-tenant owners only. Sessions are kept in this tab’s memory.'),
        form)));
}

const signInAttempt = signInAttempts({
  refusal: (session) => (session?.platform_operator === true ? '' : 'This account cannot administer sign-ups.'),
});

async function signIn(event) {
  const outcome = await submitSignIn(event, {
    attempts: signInAttempt, submit: 'console-signin-submit', error: 'console-signin-error', label: 'Sign in',
  });
  if (!outcome?.session) return;
  state.session = outcome.session;
  state.error = '';
  await load();
}

// Console

function policyCard() {
  const s = state.settings;
  return h('section', { class: 'console-card', 'aria-labelledby': 'policy-title' },
    h('h2', { id: 'policy-title' }, 'Sign-up policy'),
    s ? h('p', {}, s.effective_open === true
      ? 'Open sign-up: anyone can create a workspace after confirming their email.'
      : 'Invite-only: the public sign-up form is closed and existing invitation and bootstrap flows are unchanged.') : null,
    s ? h('p', { class: 'subtitle' }, `Verification mail is sent from ${s.mail_sender || 'not configured'}.`) : null,
    h('form', { id: 'policy-form', class: 'signup-actions', onsubmit: savePolicy },
      h('label', { class: 'check' }, h('input', { id: 'policy-open', type: 'checkbox', checked: s?.open === true }), 'Open sign-up'),
      h('label', { class: 'check' },
        h('input', { id: 'policy-approval', type: 'checkbox', checked: s?.require_approval === true }),
        'Require approval after verification'),
      h('button', { id: 'policy-save', type: 'submit', class: 'button primary', disabled: state.busy }, 'Save policy')));
}

function workspaceRow(w) {
  const outlets = `${w.slug} · ${w.outlets} ${w.outlets === 1 ? 'outlet' : 'outlets'}`;
  return h('tr', { 'data-slug': w.slug },
    h('td', {}, h('strong', {}, w.name), h('small', {}, outlets)),
    h('td', {}, w.ownerName, h('small', {}, w.ownerEmail), h('small', {}, w.ownerPhone)),
    h('td', {}, w.city),
    h('td', {}, h('span', { class: `tag status-${w.status}` }, STATUS_LABELS[w.status])),
    h('td', {}, when(w.createdAt)),
    h('td', {}, h('div', { class: 'console-actions' },
      w.actions.includes('approve')
        ? h('button', { type: 'button', class: 'button primary small', disabled: state.busy, onclick: () => review(w, 'approve') }, 'Approve')
        : null,
      w.actions.includes('suspend')
        ? h('button', { type: 'button', class: 'button small', disabled: state.busy, onclick: () => review(w, 'suspend') }, 'Suspend')
        : null)));
}

function workspacesCard() {
  const listing = state.listing;
  return h('section', { class: 'console-card', 'aria-labelledby': 'workspaces-title' },
    h('h2', { id: 'workspaces-title' }, 'Workspaces from sign-up'),
    listing ? h('ul', { class: 'console-counts' },
      Object.entries(STATUS_LABELS).map(([status, label]) => h('li', {}, `${label}: ${listing.counts[status]}`))) : null,
    listing?.workspaces.length
      ? h('table', { class: 'console-table' },
        h('thead', {}, h('tr', {}, ['Workspace', 'Owner', 'City', 'Status', 'Created', ''].map((t) => h('th', { scope: 'col' }, t)))),
        h('tbody', {}, listing.workspaces.map(workspaceRow)))
      : h('p', { class: 'subtitle' }, 'No workspaces have been created through sign-up yet.'));
}

function pendingCard() {
  const pending = state.listing?.pending ?? [];
  return h('section', { class: 'console-card', 'aria-labelledby': 'pending-title' },
    h('h2', { id: 'pending-title' }, 'Awaiting email verification'),
    pending.length
      ? h('ul', { class: 'signup-staff' }, pending.map((p) =>
        h('li', {}, `${p.restaurant} (${p.slug}) · ${p.email} · ${p.city} · expires ${when(p.expiresAt)}`)))
      : h('p', { class: 'subtitle' }, 'None. Unverified requests are deleted after 30 minutes.'));
}

function consoleScreen() {
  return h('main', { id: 'main-content', class: 'console' },
    h('header', { class: 'console-card console-head' },
      h('div', {}, h('p', { class: 'eyebrow' }, 'PLATFORM'), h('h1', {}, 'Sign-up administration')),
      h('div', { class: 'signup-actions' },
        h('button', { id: 'console-refresh', type: 'button', class: 'button', disabled: state.busy, onclick: () => load() }, 'Refresh'),
        h('button', { id: 'console-signout', type: 'button', class: 'button ghost', onclick: signOut }, 'Sign out'))),
    state.error ? h('p', { class: 'alert error', role: 'alert' }, state.error) : null,
    state.notice ? h('p', { class: 'alert notice', role: 'status' }, state.notice) : null,
    policyCard(),
    workspacesCard(),
    pendingCard());
}

function render() {
  document.getElementById('app').replaceChildren(state.session ? consoleScreen() : signinScreen());
}

async function load() {
  try {
    const [settings, listing] = await Promise.all([call('/platform/signup-settings'), call('/platform/signups')]);
    state.settings = settings;
    state.listing = platformSignupModel(listing);
    state.error = '';
  } catch (error) {
    state.error = messageOf(error);
  }
  render();
}

async function savePolicy(event) {
  event.preventDefault();
  if (state.busy) return;
  const body = {
    open: document.getElementById('policy-open').checked === true,
    require_approval: document.getElementById('policy-approval').checked === true,
  };
  state.busy = true;
  state.notice = '';
  render();
  try {
    state.settings = await call('/platform/signup-settings', { method: 'PATCH', body });
    state.notice = 'Sign-up policy saved.';
    state.error = '';
  } catch (error) {
    state.error = messageOf(error);
  }
  state.busy = false;
  render();
}

async function review(workspace, action) {
  if (state.busy) return;
  if (action === 'suspend'
      && !window.confirm(`Suspend ${workspace.name}? Everyone in that workspace is signed out immediately.`)) return;
  state.busy = true;
  state.error = '';
  state.notice = '';
  render();
  try {
    await call(`/platform/signups/${encodeURIComponent(workspace.tenantId)}/${action}`, { method: 'POST', body: {} });
    state.notice = `${workspace.name} ${action === 'approve' ? 'approved' : 'suspended'}.`;
  } catch (error) {
    state.error = messageOf(error);
  }
  state.busy = false;
  await load();
}

async function signOut() {
  await call('/auth/logout', { method: 'POST', body: {} }).catch(() => {});
  state.session = null;
  state.settings = null;
  state.listing = null;
  state.error = '';
  state.notice = '';
  render();
}

// Nothing arriving after the page is left may apply.
window.addEventListener('pagehide', () => signInAttempt.cancel());
render();
