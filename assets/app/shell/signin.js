// The sign-in page, the sign-in request and the sign-up line.
import { DEFAULT_SURFACE } from '../../runtime-config.js';
import { apiClient } from '../../web/api.js';
import { sessionRecord } from '../../rules/records.js';
import { outletDate } from '../../rules/scope.js';
import { tooManyAttemptsText } from '../../rules/retry-time.js';
import { staffSurface, surfacePath } from '../../rules/kds.js';
import { state, shell, renewController, setOutletDate } from '../ground/state.js';
import { h, field, applyBrand } from '../ground/dom.js';
import { greeting, workspaceFromQuery } from '../ground/rules.js';
import { transportBanner } from '../services/connection.js';
import { render, focusScreen, focusLost } from '../ground/render.js';
import { invalidateScope, resetPrivateUI } from '../services/requests.js';
import { refresh } from '../flows/refresh.js';
import { route } from '../flows/router.js';

const UNREADABLE = 'The server returned an unreadable sign-in answer. Try again.';

function readSession(answer) {
  const session = sessionRecord(answer);
  if (!session.token) throw new Error(UNREADABLE);
  return session;
}

async function submit(event) {
  event.preventDefault();
  const form = event.currentTarget;
  const submitButton = form.querySelector('#login-submit');
  if (submitButton.disabled) return;
  const attempt = ++shell.loginGeneration;
  const controller = renewController('login');
  const password = form.querySelector('#login-password');
  const errorLine = form.querySelector('#login-error');
  submitButton.disabled = true;
  submitButton.textContent = 'Signing in…';
  errorLine.textContent = '';
  const body = {
    tenant_slug: form.querySelector('#login-tenant').value.trim(),
    email: form.querySelector('#login-email').value.trim(),
    password: password.value,
  };
  let session;
  try {
    session = readSession(await apiClient.request('/auth/login', {
      method: 'POST', body, signal: controller.signal,
      isCurrent: () => attempt === shell.loginGeneration,
    }));
  } catch (error) {
    password.value = '';
    if (attempt !== shell.loginGeneration) return;
    // No outlet is known before sign-in, so the time is the device's. The
    // button stays usable: the edge alone decides when the wait is over.
    errorLine.textContent = error.status === 429
      ? tooManyAttemptsText(error.retryAfterSeconds, new Date(), '', error.message)
      : error.message;
    submitButton.disabled = false;
    submitButton.textContent = 'Open workspace';
    return;
  }
  password.value = '';
  if (attempt !== shell.loginGeneration) return;
  await begin(session);
}

async function begin(session) {
  invalidateScope();
  resetPrivateUI();
  state.session = session;
  const first = session.outlets[0];
  state.outlet = first?.id ?? '';
  setOutletDate(first);
  state.error = '';
  state.menu = [];
  state.tables = [];
  state.orders = [];
  state.carts.clear();
  const { mode, view } = staffSurface(session.user.role, location.pathname, DEFAULT_SURFACE);
  state.mode = mode;
  state.view = view;
  history.replaceState(null, '', surfacePath(mode, view));
  applyBrand(session.tenant);
  // The workspace reads go out first; the frame is drawn while they travel.
  const reading = refresh(false);
  render();
  focusScreen();
  await reading;
  if (focusLost()) focusScreen();
}

// Asked once per page life, and never of a replicated authority.
function checkSignup() {
  if (state.signupOpen !== undefined || apiClient.isHA()) return;
  state.signupOpen = null;
  apiClient.request('/public/signup/config')
    .then((answer) => { state.signupOpen = answer?.open === true; })
    .catch(() => { state.signupOpen = false; })
    .finally(showSignupLine);
}

// A page's first date format loads the platform's calendar data (some 30 ms),
// which the outlet date after sign-in would otherwise wait for; it is done
// once while the form is being filled in.
let calendarWarm = false;
function warmCalendar() {
  if (calendarWarm) return;
  calendarWarm = true;
  setTimeout(() => outletDate(new Date(), ''), 0);
}

function showSignupLine() {
  const line = document.getElementById('signup-line');
  if (line) line.hidden = state.signupOpen !== true;
}

function surfaceLink(label, path) {
  return h('a', {
    href: path,
    class: `surface-link${location.pathname.startsWith(path) ? ' active' : ''}`,
    onclick: (event) => {
      if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
      event.preventDefault();
      if (location.pathname !== path) history.pushState(null, '', path);
      route();
    },
  }, label);
}

function story() {
  return h('section', { class: 'signin-story', 'aria-hidden': 'false' },
    h('div', { class: 'story-brand' },
      h('span', { class: 'brand-mark large', 'aria-hidden': 'true' }, 'T'),
      h('div', {},
        h('strong', { class: 'story-name' }, 'Tabrix'),
        h('span', { class: 'story-tagline' }, 'BUILT FOR BETTER SERVICE'))),
    h('p', { class: 'story-welcome' },
      'Orders, tables and the kitchen in one calm place — so the team can look after guests, not screens.'),
    h('ul', { class: 'story-labels' },
      ['Counter & billing', 'Table service', 'Kitchen flow'].map((label) => h('li', {}, label))),
    h('div', { class: 'story-ticket', 'aria-hidden': 'true' },
      h('div', { class: 'ticket-head' }, h('span', {}, 'Table 07'), h('span', {}, '12:42')),
      h('div', { class: 'ticket-line' }, h('span', {}, '2 × Paneer tikka'), h('span', { class: 'ticket-tag' }, 'Starter')),
      h('div', { class: 'ticket-line' }, h('span', {}, '1 × Dal makhani'), h('span', { class: 'ticket-tag' }, 'Main')),
      h('div', { class: 'ticket-line' }, h('span', {}, '3 × Butter naan'), h('span', { class: 'ticket-tag' }, 'Main')),
      h('div', { class: 'ticket-foot' }, h('span', {}, 'Sent to kitchen'), h('span', { class: 'ticket-check' }, '✓'))));
}

export function renderSignin() {
  checkSignup();
  warmCalendar();
  const form = h('form', { id: 'login-form', class: 'signin-form', novalidate: true, onsubmit: submit },
    field('Workspace', h('input', {
      id: 'login-tenant', name: 'tenant_slug', placeholder: 'your-restaurant', autocomplete: 'organization',
      autocapitalize: 'off', spellcheck: 'false', required: true, value: workspaceFromQuery(location.search),
    }), 'Your restaurant’s tenant address'),
    field('Email address', h('input', {
      id: 'login-email', name: 'email', type: 'email', placeholder: 'you@restaurant.example',
      autocomplete: 'username', required: true,
    })),
    field('Password', h('input', {
      id: 'login-password', name: 'password', type: 'password', placeholder: 'Enter your password',
      autocomplete: 'current-password', required: true,
    })),
    h('p', { id: 'login-error', class: 'form-error', role: 'alert' }, state.error),
    h('button', { id: 'login-submit', type: 'submit', class: 'button primary large' }, 'Open workspace'));
  return h('div', { class: `signin mode-${state.mode}` },
    story(),
    h('main', { id: 'main-content', class: 'signin-panel', tabindex: '-1' },
      h('div', { class: 'signin-card' },
        h('p', { class: 'eyebrow' }, greeting(state.mode)),
        h('h1', {}, 'Let’s get to work.'),
        h('p', { class: 'subtitle' }, 'Sign in to your restaurant workspace.'),
        transportBanner(),
        form,
        h('p', { class: 'signin-note' }, 'Tenant-isolated workspace · Role-based access'),
        h('nav', { class: 'surface-links', 'aria-label': 'Surfaces' },
          surfaceLink('Counter', '/pos'), surfaceLink('Captain', '/captain'), surfaceLink('Kitchen', '/kitchen')),
        h('p', { class: 'signin-fine' }, 'Staff access only. Guest ordering is available through your table’s private link.'),
        h('p', { id: 'signup-line', class: 'signin-fine', hidden: state.signupOpen !== true },
          'New to Tabrix? ', h('a', { href: '/signup' }, 'Create your restaurant workspace')))));
}
