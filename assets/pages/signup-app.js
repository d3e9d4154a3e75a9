// The public sign-up page: the form, the email code or link, the waiting
// screen, and the first-run setup (menu, tables, staff) with the new owner's
// session, which lives in this page's memory only.
import * as runtime from '../runtime-config.js';
import { request } from '../web/api.js';
import { h } from '../web/dom-builder.js';
import {
  DEFAULT_SALES_EMAIL, FieldError, ONBOARDING_STEPS, STAFF_ROLES, TIMEZONES, codeBody, fieldInputId, maskEmail,
  nextStep, signupBody, slugify, staffBody, tablesPlan, validEmail, verificationToken,
} from '../rules/signup.js';
import { errorLines } from '../rules/menu-import.js';

const MAX_MENU_BYTES = 1_000_000;
const SALES_EMAIL = validEmail(runtime.SALES_EMAIL) ? runtime.SALES_EMAIL.trim() : DEFAULT_SALES_EMAIL;

const state = {
  config: null,
  step: 'loading',
  error: '',
  busy: false,
  signup: null,
  session: null,
  outlet: '',
  slug: '',
  onboarding: 'menu',
  menuPreview: null,
  menuErrors: [],
  menuPreviewId: '',
  menuCSV: '',
  menuImported: 0,
  tablesCreated: 0,
  staffAdded: [],
  slugTouched: false,
  linkToken: '',
  mailWatch: 0,  // the newest watch of the verification email; older ones stop
};

const messageOf = (error) => error?.message || 'Something went wrong';

// Public requests carry nothing; setup requests the owner's token and outlet.
const send = (path, body) => request(path, { method: 'POST', body });
const sendAsOwner = (path, body) =>
  request(path, { method: 'POST', body, token: state.session?.token, outlet: state.outlet });

function showError(message, field) {
  state.error = message;
  const line = document.getElementById('signup-error');
  if (line) line.textContent = message;
  if (field) document.getElementById(fieldInputId(field))?.focus();
}

function failed(error) {
  showError(messageOf(error), error instanceof FieldError ? error.field : undefined);
}

function setBusy(busy, buttonId, busyLabel) {
  state.busy = busy;
  const button = buttonId && document.getElementById(buttonId);
  if (!button) return;
  button.disabled = busy;
  if (busyLabel) button.dataset.label ??= button.textContent;
  // Back to its own label after any outcome, whether or not one is named.
  if (button.dataset.label) button.textContent = busy && busyLabel ? busyLabel : button.dataset.label;
}

const MAIL_POLL_MS = 1500;
const MAIL_POLL_TRIES = 120;
const pause = (ms) => new Promise((resolve) => { setTimeout(resolve, ms); });

// Follows the newest verification email of the sign-up on the code step:
// a refused address or a mail that could not be sent goes back to the form
// with the reason; while the mail server is unreachable the step says so.
async function watchMail() {
  const watch = ++state.mailWatch;
  const id = state.signup?.id;
  const current = () => watch === state.mailWatch && state.step === 'code' && state.signup?.id === id;
  let notice = '';
  for (let i = 0; i < MAIL_POLL_TRIES && current(); i += 1) {
    const answer = await request(`/public/signup/${encodeURIComponent(id)}/mail`).catch(() => null);
    if (!current()) return;
    const message = typeof answer?.message === 'string' ? answer.message : '';
    if (answer?.state === 'refused' || answer?.state === 'failed') {
      state.signup = null;
      state.error = message;
      go('form');
      return;
    }
    if (answer?.state === 'retrying' && message !== notice) showError((notice = message));
    if (answer?.state === 'sent') {
      if (notice && state.error === notice) showError('');
      return;
    }
    await pause(MAIL_POLL_MS);
  }
}

function go(step) {
  state.step = step;
  render();
}

// Layout

function story() {
  return h('section', { class: 'signin-story signup-story' },
    h('a', { class: 'story-brand', href: '/pos' },
      h('span', { class: 'brand-mark large', 'aria-hidden': 'true' }, 'T'),
      h('strong', { class: 'story-name' }, 'Tabrix')),
    h('h2', { class: 'story-welcome' }, 'Run your restaurant on Tabrix.'),
    h('p', { class: 'signup-story-text' },
      'Counter billing, captain table service, QR and kiosk ordering, kitchen display and inventory in one workspace.'));
}

function errorLine() {
  return h('p', { id: 'signup-error', class: 'form-error', role: 'alert' }, state.error);
}

function heading(eyebrow, title, ...rest) {
  return [h('p', { class: 'eyebrow' }, eyebrow), h('h1', { id: 'signup-title', tabindex: '-1' }, title), ...rest];
}

function field(label, name, control, hint) {
  const id = fieldInputId(name);
  control.id = id;
  control.name = name;
  return h('div', { class: 'field' },
    h('label', { class: 'field-label', for: id }, label),
    control,
    hint ? h('span', { class: 'field-hint', id: `${id}-hint` }, hint) : null);
}

function spinner(text) {
  return h('div', { class: 'loading-panel', role: 'status' }, h('span', { class: 'spinner', 'aria-hidden': 'true' }), h('p', {}, text));
}

function signInLink(label = 'Sign in') {
  return h('a', { href: '/pos' }, label);
}

// Screens

function closedPanel() {
  return [
    ...heading('INVITATION ONLY', 'Sign-up is not open right now.',
      h('p', { class: 'subtitle' },
        'Tabrix is onboarding restaurants by invitation at the moment. Tell us about your restaurant and we will set you up.')),
    h('div', { class: 'signup-actions' },
      h('a', { class: 'button primary large', href: `mailto:${SALES_EMAIL}?subject=${encodeURIComponent('Tabrix access')}` },
        SALES_EMAIL),
      h('a', { class: 'button large', href: '/pos' }, 'Sign in')),
  ];
}

function errorPanel() {
  return [
    ...heading('SIGN-UP', 'We could not open sign-up.', h('p', { class: 'subtitle' }, state.error)),
    h('button', { type: 'button', class: 'button primary large', onclick: () => boot() }, 'Try again'),
  ];
}

function signupForm() {
  const slugInput = h('input', {
    maxlength: '63', autocapitalize: 'off', autocorrect: 'off', spellcheck: 'false', placeholder: 'dosa-house',
    autocomplete: 'off', value: state.slug,
    oninput: () => { state.slugTouched = true; },
  });
  const nameInput = h('input', {
    maxlength: '80', placeholder: 'Dosa House', autocomplete: 'organization', autofocus: true,
    oninput: (event) => {
      if (!state.slugTouched) slugInput.value = slugify(event.target.value);
    },
  });
  const zones = h('select', {}, TIMEZONES.map((zone, i) => h('option', { value: zone.value, selected: i === 0 }, zone.label)));
  const form = h('form', { id: 'signup-form', class: 'signin-form signup-form', novalidate: true, onsubmit: submitSignup },
    h('div', { class: 'signup-grid' },
      field('Restaurant name', 'restaurant_name', nameInput),
      field('First outlet', 'outlet_name', h('input', { maxlength: '80', placeholder: 'Koramangala' }),
        'You can add more outlets later'),
      field('City', 'city', h('input', { maxlength: '80', placeholder: 'Bengaluru', autocomplete: 'address-level2' })),
      field('Time zone', 'timezone', zones),
      field('Workspace address', 'workspace_slug', slugInput,
        'Your team signs in with this. Lowercase letters, digits and hyphens.'),
      field('Your name', 'owner_name', h('input', { maxlength: '80', autocomplete: 'name' })),
      field('Mobile number', 'phone', h('input', { type: 'tel', maxlength: '20', placeholder: '+91 98765 43210', autocomplete: 'tel' })),
      field('Work email', 'email', h('input', { type: 'email', maxlength: '254', placeholder: 'you@restaurant.example', autocomplete: 'email' }),
        'We send a 6-digit code to confirm it.'),
      field('Password', 'password', h('input', { type: 'password', autocomplete: 'new-password' }), 'At least 14 characters'),
      field('Confirm password', 'password_confirmation', h('input', { type: 'password', autocomplete: 'new-password' }))),
    // People never see this field; form-filling robots do.
    h('div', { class: 'signup-trap', 'aria-hidden': 'true' },
      h('label', { for: 'signup-website' }, 'Website'),
      h('input', { id: 'signup-website', name: 'website', tabindex: '-1', autocomplete: 'off' })),
    errorLine(),
    h('button', { id: 'signup-submit', type: 'submit', class: 'button primary large' }, 'Create my workspace'),
    h('p', { class: 'signin-fine' }, 'By creating a workspace you accept the ', h('a', { href: '/terms/' }, 'terms'),
      ' and the ', h('a', { href: '/privacy/' }, 'privacy policy'), '. This page carries no tracking scripts.'));
  return [
    ...heading('SIGN UP TODAY', 'Create your restaurant workspace.',
      h('p', { class: 'subtitle' }, 'Two minutes to set up. Already have one? ', signInLink())),
    form,
  ];
}

function codePanel() {
  return [
    ...heading('CHECK YOUR EMAIL', 'Enter your verification code.',
      h('p', { class: 'subtitle' },
        `We sent a 6-digit code to ${maskEmail(state.signup?.email)}. It expires in 30 minutes. You can also open the link in that email.`)),
    h('form', { id: 'signup-code-form', class: 'signin-form', novalidate: true, onsubmit: submitCode },
      field('Verification code', 'code', h('input', {
        inputmode: 'numeric', maxlength: '7', autocomplete: 'one-time-code', placeholder: '123456', autofocus: true,
      })),
      errorLine(),
      h('button', { id: 'signup-verify', type: 'submit', class: 'button primary large' }, 'Verify and continue')),
    h('div', { class: 'signup-actions' },
      h('button', { id: 'signup-resend', type: 'button', class: 'button', onclick: resend }, 'Send a new code'),
      h('button', { type: 'button', class: 'button ghost', onclick: differentEmail }, 'Use a different email')),
  ];
}

function pendingPanel() {
  return [
    ...heading('EMAIL CONFIRMED', 'Your workspace is waiting for approval.',
      h('p', { class: 'subtitle' },
        `We have reserved ${state.slug}. Our team reviews new workspaces quickly; we will email you as soon as it is ready to use.`)),
    h('a', { class: 'button primary large', href: '/pos' }, 'Back to sign in'),
  ];
}

function stepper() {
  const current = ONBOARDING_STEPS.findIndex((s) => s.value === state.onboarding);
  return h('ol', { class: 'signup-stepper' }, ONBOARDING_STEPS.map((s, i) => {
    const status = i < current ? 'done' : i === current ? 'current' : 'later';
    return h('li', { class: `step-${status}`, 'aria-current': i === current ? 'step' : null },
      h('span', { class: 'step-mark', 'aria-hidden': 'true' }, i < current ? '✓' : String(i + 1)),
      h('span', {}, s.label));
  }));
}

function skipButton(label = 'Skip for now') {
  return h('button', { id: 'signup-skip', type: 'button', class: 'button ghost', onclick: () => advance() }, label);
}

function previewText(summary) {
  const n = (key) => (Number.isSafeInteger(summary?.[key]) ? summary[key] : 0);
  return `${n('create')} new dishes, ${n('update')} updates, ${n('error')} rows with errors.`;
}

function canImport() {
  const p = state.menuPreview;
  if (!p || state.busy) return false;
  const n = (key) => (Number.isSafeInteger(p[key]) ? p[key] : 0);
  return n('error') === 0 && n('create') + n('update') > 0;
}

function menuErrorList() {
  return h('ul', { id: 'signup-menu-errors', class: 'signup-menu-errors' },
    state.menuErrors.map((line) => h('li', {}, line)));
}

function menuStep() {
  return h('section', { class: 'signup-step' },
    h('h2', {}, 'Import your menu'),
    h('p', {}, 'Upload a CSV with category, name and price columns. ',
      h('a', { href: '/menu-template.csv', download: 'tabrix-menu-template.csv' }, 'Download the template'),
      '. You can also add dishes one by one later.'),
    field('Menu CSV', 'menu_file', h('input', { type: 'file', accept: '.csv,text/csv', onchange: previewMenu })),
    h('p', { id: 'signup-menu-preview', class: 'signup-note', role: 'status' },
      state.menuPreview ? previewText(state.menuPreview) : ''),
    menuErrorList(),
    errorLine(),
    h('div', { class: 'signup-actions' },
      h('button', { id: 'signup-import', type: 'button', class: 'button primary large', disabled: !canImport(), onclick: importMenu },
        'Import menu'),
      skipButton()));
}

function tablesMadeText() {
  return state.tablesCreated ? `${state.tablesCreated} tables created so far.` : '';
}

function tablesStep() {
  return h('section', { class: 'signup-step' },
    h('h2', {}, 'Set up your floor'),
    h('p', {}, 'Each table gets its own QR ordering link. Counters and kiosks can be added from the workspace.'),
    h('div', { class: 'signup-grid' },
      field('Number of tables', 'table_count', h('input', { type: 'number', min: '1', max: '100', value: '8', inputmode: 'numeric' })),
      field('Seats per table', 'table_seats', h('input', { type: 'number', min: '1', max: '50', value: '4', inputmode: 'numeric' }))),
    h('p', { id: 'signup-tables-made', class: 'signup-note', role: 'status' }, tablesMadeText()),
    errorLine(),
    h('div', { class: 'signup-actions' },
      h('button', { id: 'signup-create-tables', type: 'button', class: 'button primary large', onclick: createTables }, 'Create tables'),
      skipButton()));
}

function roleLabel(value) {
  return STAFF_ROLES.find((r) => r.value === value)?.label ?? value;
}

function staffStep() {
  return h('section', { class: 'signup-step' },
    h('h2', {}, 'Invite your team'),
    h('p', {}, 'Create sign-ins for managers, cashiers, captains and the kitchen. Share the temporary password in person.'),
    state.staffAdded.length
      ? h('ul', { class: 'signup-staff' }, state.staffAdded.map((m) => h('li', {}, `${m.name} · ${roleLabel(m.role)} · ${m.email}`)))
      : null,
    h('form', { id: 'signup-staff-form', class: 'signup-grid', novalidate: true, onsubmit: addStaff },
      field('Name', 'staff_name', h('input', { maxlength: '80', autocomplete: 'off' })),
      field('Role', 'staff_role', h('select', {}, STAFF_ROLES.map((r) => h('option', { value: r.value }, r.label)))),
      field('Email', 'staff_email', h('input', { type: 'email', maxlength: '254', autocomplete: 'off' })),
      field('Temporary password', 'staff_password', h('input', { type: 'password', autocomplete: 'new-password' }),
        'At least 14 characters'),
      h('div', { class: 'signup-wide' }, errorLine()),
      h('div', { class: 'signup-actions signup-wide' },
        h('button', { id: 'signup-add-staff', type: 'submit', class: 'button primary large' }, 'Add staff member'),
        skipButton(state.staffAdded.length ? 'Continue' : 'Skip for now'))));
}

function doneStep() {
  return h('section', { class: 'signup-step' },
    h('h2', {}, 'You are ready to take orders.'),
    h('ul', { class: 'signup-summary' },
      h('li', {}, `Workspace address: ${state.slug}`),
      h('li', {}, `${state.menuImported} dishes imported`),
      h('li', {}, `${state.tablesCreated} tables created`),
      h('li', {}, `${state.staffAdded.length} staff accounts`)),
    h('p', {}, 'Sign in on the POS with your workspace address, email and password. Add dishes, printers, kiosks and GST settings any time from Workspace settings.'),
    h('button', { id: 'signup-open-pos', type: 'button', class: 'button primary large', onclick: openPos }, 'Open the POS'));
}

function onboardingPanel() {
  const steps = { menu: menuStep, tables: tablesStep, staff: staffStep, done: doneStep };
  const name = String(state.session?.user?.name ?? '');
  const tenant = state.session?.tenant?.brand_name || state.session?.tenant?.name || '';
  return [
    ...heading(`WELCOME, ${name.toUpperCase()}`, `Let’s set up ${tenant}.`),
    stepper(),
    steps[state.onboarding](),
  ];
}

function panel() {
  switch (state.step) {
    case 'loading': return [spinner('Loading…')];
    case 'verifying': return [spinner('Confirming your email…')];
    case 'closed': return closedPanel();
    case 'error': return errorPanel();
    case 'form': return signupForm();
    case 'code': return codePanel();
    case 'pending': return pendingPanel();
    default: return onboardingPanel();
  }
}

function render() {
  const root = document.getElementById('app');
  root.replaceChildren(h('div', { class: 'signin signup' },
    story(),
    h('main', { id: 'main-content', class: 'signin-panel' },
      h('div', { class: `signin-card signup-card step-${state.step}` }, panel()))));
  const focus = root.querySelector('[autofocus]');
  if (focus) focus.focus();
}

// Actions

async function submitSignup(event) {
  event.preventDefault();
  if (state.busy) return;
  const form = event.currentTarget;
  const values = Object.fromEntries(new FormData(form));
  let body;
  try {
    body = signupBody(values);
  } catch (error) {
    failed(error);
    return;
  }
  showError('');
  setBusy(true, 'signup-submit', 'Creating…');
  try {
    const answer = await send('/public/signup', body);
    form.elements.password.value = '';
    form.elements.password_confirmation.value = '';
    state.signup = { id: answer?.signup_id, email: answer?.email ?? body.email, slug: answer?.workspace_slug ?? body.workspace_slug };
    state.slug = state.signup.slug;
    state.busy = false;
    state.error = '';
    go('code');
    watchMail();
  } catch (error) {
    setBusy(false, 'signup-submit');
    showError(messageOf(error), error?.code === 'slug_taken' ? 'workspace_slug' : undefined);
  }
}

async function submitCode(event) {
  event.preventDefault();
  if (state.busy) return;
  let body;
  try {
    body = codeBody(state.signup?.id, event.currentTarget.elements.code.value);
  } catch (error) {
    failed(error);
    return;
  }
  setBusy(true, 'signup-verify', 'Checking…');
  await verify(body);
}

async function verify(body) {
  state.busy = true;
  try {
    const answer = await send('/public/signup/verify', body);
    state.busy = false;
    state.error = '';
    state.slug = String(answer?.workspace_slug ?? state.slug);
    if (answer?.status === 'pending_approval' || !answer?.session) {
      go('pending');
      return;
    }
    state.session = answer.session;
    state.outlet = answer.session.outlets?.[0]?.id ?? '';
    state.signup = null;
    state.onboarding = 'menu';
    go('onboarding');
  } catch (error) {
    state.busy = false;
    if (error?.code === 'verification_expired') state.signup = null;
    state.error = messageOf(error);
    go(state.signup ? 'code' : 'form');
    if (error instanceof FieldError) showError(state.error, error.field);
    else if (state.step === 'code') document.getElementById(fieldInputId('code'))?.focus();
  }
}

async function resend() {
  const button = document.getElementById('signup-resend');
  if (button?.disabled || !state.signup) return;
  button.disabled = true;
  try {
    await send('/public/signup/resend', { signup_id: state.signup.id });
    showError('A new code is on its way. Earlier codes no longer work.');
    watchMail();
  } catch (error) {
    if (error?.code === 'verification_expired') {
      state.signup = null;
      state.error = messageOf(error);
      go('form');
      return;
    }
    failed(error);
  } finally {
    button.disabled = false;
  }
}

function differentEmail() {
  state.signup = null;
  state.error = '';
  go('form');
}

function advance() {
  if (state.busy) return;
  state.error = '';
  state.onboarding = nextStep(state.onboarding);
  render();
}

async function previewMenu(event) {
  const file = event.currentTarget.files?.[0];
  state.menuPreview = null;
  state.menuErrors = [];
  state.menuPreviewId = '';
  state.menuCSV = '';
  if (!file || state.busy) return;
  if (file.size > MAX_MENU_BYTES) {
    render();
    showError('Upload a CSV of at most 1 MB');
    return;
  }
  state.busy = true;
  try {
    await loadMenuPreview(await file.text());
    state.error = '';
  } catch (error) {
    state.error = messageOf(error);
  }
  state.busy = false;
  updateMenuStep();
}

async function loadMenuPreview(csv) {
  const answer = await sendAsOwner('/menu/import', { csv, apply: false });
  state.menuPreview = answer?.summary ?? {};
  state.menuErrors = errorLines(answer?.rows);
  state.menuPreviewId = typeof answer?.preview_id === 'string' ? answer.preview_id : '';
  state.menuCSV = csv;
}

function updateMenuStep() {
  document.getElementById('signup-menu-preview').textContent = state.menuPreview ? previewText(state.menuPreview) : '';
  document.getElementById('signup-menu-errors').replaceWith(menuErrorList());
  document.getElementById('signup-import').disabled = !canImport();
  showError(state.error);
}

async function importMenu() {
  if (!canImport()) return;
  setBusy(true, 'signup-import', 'Importing…');
  try {
    const answer = await sendAsOwner('/menu/import', { csv: state.menuCSV, apply: true, preview_id: state.menuPreviewId });
    const n = (key) => (Number.isSafeInteger(answer?.summary?.[key]) ? answer.summary[key] : 0);
    state.menuImported = n('create') + n('update');
    state.busy = false;
    advance();
  } catch (error) {
    // The menu moved since the preview: show what the file would do now.
    if (error?.code === 'preview_changed') await loadMenuPreview(state.menuCSV).catch(() => {});
    setBusy(false, 'signup-import');
    updateMenuStep();
    failed(error);
  }
}

async function createTables() {
  if (state.busy) return;
  let plan;
  try {
    plan = tablesPlan(document.getElementById('signup-table-count').value,
      document.getElementById('signup-table-seats').value, state.tablesCreated + 1);
  } catch (error) {
    failed(error);
    return;
  }
  showError('');
  setBusy(true, 'signup-create-tables', 'Creating…');
  for (const table of plan) {
    try {
      // One at a time: the numbering continues from the last success.
      await sendAsOwner('/tables', table);
      state.tablesCreated += 1;
      document.getElementById('signup-tables-made').textContent = tablesMadeText();
    } catch (error) {
      setBusy(false, 'signup-create-tables');
      showError(messageOf(error));
      return;
    }
  }
  state.busy = false;
  advance();
}

async function addStaff(event) {
  event.preventDefault();
  if (state.busy) return;
  const form = event.currentTarget;
  const values = {
    name: form.elements.staff_name.value,
    email: form.elements.staff_email.value,
    role: form.elements.staff_role.value,
    password: form.elements.staff_password.value,
  };
  form.elements.staff_password.value = '';
  let body;
  try {
    body = staffBody(values);
  } catch (error) {
    failed(error);
    return;
  }
  setBusy(true, 'signup-add-staff', 'Adding…');
  try {
    await sendAsOwner('/staff', body);
    state.staffAdded.push(Object.freeze({ name: body.name, email: body.email, role: body.role }));
    state.busy = false;
    state.error = '';
    render();
  } catch (error) {
    setBusy(false, 'signup-add-staff');
    failed(error);
  }
}

async function openPos() {
  if (state.busy) return;
  setBusy(true, 'signup-open-pos');
  // A refused sign-out only leaves the session to expire on its own.
  await sendAsOwner('/auth/logout', {}).catch(() => {});
  state.session = null;
  state.outlet = '';
  location.assign(`/pos?workspace=${encodeURIComponent(state.slug)}`);
}

// Start

async function boot() {
  state.error = '';
  go('loading');
  let config;
  try {
    config = await request('/public/signup/config');
  } catch (error) {
    state.error = messageOf(error);
    go('error');
    return;
  }
  state.config = config;
  const open = config?.open === true;
  if (state.linkToken) {
    if (!open) {
      go('closed');
      return;
    }
    const token = state.linkToken;
    state.linkToken = '';
    go('verifying');
    await verify({ token });
    return;
  }
  go(open ? 'form' : 'closed');
}

// The link's token leaves the address bar and the history before anything else runs.
if (location.pathname === '/signup/verify') {
  state.linkToken = verificationToken(location.hash);
  if (location.hash) history.replaceState(null, '', '/signup/verify');
}
boot();
