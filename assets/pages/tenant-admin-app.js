// The owner's administration page: one outlet at a glance, menu items and
// tables to create and edit, and their audit. It signs in by itself and
// keeps the session in this page's memory only.
import { request } from '../web/api.js';
import { h } from '../web/dom-builder.js';
import { field, signInAttempts, submitSignIn } from '../web/page-signin.js';
import {
  adminCatalogModel, adminMenuWriteBody, adminOverviewModel, adminRoles, adminTableWriteBody, formatAdminMoney,
  isOwnerSession,
} from '../rules/tenant-admin.js';

const DEFAULT_BRAND = '#226b5e';
const UNCERTAIN = 'The change may have completed. The latest server state is shown; review it before submitting another change.';
const OWNER_ONLY = 'Tenant administration is available only to an active owner with an assigned outlet.';
const DIETARY_LABELS = { '': 'Not specified', veg: 'Vegetarian', vegan: 'Vegan', nonveg: 'Non-vegetarian' };

const state = {
  session: null,
  outlet: '',
  overview: null,
  catalog: null,
  loading: false,
  mutating: false,
  error: '',
  notice: '',
  generation: 0,
};

const messageOf = (error) => error?.message || 'Something went wrong';
const capital = (text) => text.charAt(0).toUpperCase() + text.slice(1);

function call(path, options = {}) {
  return request(path, { ...options, token: state.session?.token, outlet: state.outlet });
}

function dropSession() {
  state.session = null;
  state.outlet = '';
  state.overview = null;
  state.catalog = null;
  closeDialog(true);
}

// Sign-in

function signinScreen() {
  const form = h('form', { id: 'admin-signin', class: 'card signin-form', novalidate: true, onsubmit: signIn },
    h('p', { class: 'eyebrow' }, 'SECURE ACCESS'),
    h('h1', {}, 'Sign in as an owner'),
    h('p', { class: 'muted' }, 'Your bearer session stays in this page’s memory and is cleared when you sign out or close the page.'),
    field('Workspace', h('input', { id: 'admin-workspace', name: 'tenant_slug', placeholder: 'your-restaurant',
      autocapitalize: 'off', spellcheck: 'false', autocomplete: 'organization' }),
    'Use the same tenant address as the restaurant workspace.'),
    field('Owner email', h('input', { id: 'admin-email', name: 'email', type: 'email', autocomplete: 'username' })),
    field('Password', h('input', { id: 'admin-password', name: 'password', type: 'password', autocomplete: 'current-password' })),
    h('p', { id: 'admin-signin-error', class: 'form-error', role: 'alert' }, state.error),
    h('button', { id: 'admin-signin-submit', type: 'submit', class: 'button primary large', disabled: state.loading },
      state.loading ? 'Signing in…' : 'Open tenant admin'),
    h('a', { href: '/pos' }, 'Return to restaurant workspace'));
  return h('div', { class: 'signin' },
    h('section', { class: 'story' },
      h('a', { class: 'story-brand', href: '/pos' },
        h('span', { class: 'mark', 'aria-hidden': 'true' }, 'T'),
        h('span', {}, h('strong', {}, 'Tabrix'), h('small', {}, 'TENANT ADMINISTRATION'))),
      h('p', { class: 'eyebrow' }, 'OWNER-ONLY CONTROL'),
      h('h2', {}, 'Your restaurant, at a glance.'),
      h('p', {}, 'Review outlet access, team coverage, menu readiness and floor status without exposing guest or credential data.')),
    h('main', { id: 'main-content', class: 'signin-panel' }, form));
}

const signInAttempt = signInAttempts({ refusal: (session) => (isOwnerSession(session) ? '' : OWNER_ONLY) });

async function signIn(event) {
  event.preventDefault();
  if (state.loading) return;
  state.loading = true;
  state.error = '';
  const outcome = await submitSignIn(event, {
    attempts: signInAttempt, submit: 'admin-signin-submit', error: 'admin-signin-error',
    label: 'Open tenant admin', busy: 'Signing in…',
  });
  state.loading = false;
  if (!outcome) return;
  if (outcome.error) {
    state.error = outcome.error;
    return;
  }
  state.session = outcome.session;
  state.outlet = outcome.session.outlets[0].id;
  await loadOverview();
}

// Loading

async function loadOverview() {
  if (!isOwnerSession(state.session) || !state.outlet) return;
  const generation = ++state.generation;
  state.loading = true;
  state.error = '';
  render();
  const isCurrent = () => generation === state.generation;
  try {
    const [overview, menu, tables, audit] = await Promise.all(
      ['/admin/overview', '/menu', '/tables', '/audit'].map((path) => call(path, { isCurrent })));
    if (!isCurrent()) return;
    state.overview = adminOverviewModel(overview);
    state.catalog = adminCatalogModel(menu, tables, audit);
  } catch (error) {
    if (!isCurrent()) return;
    if (error?.status === 401 || error?.status === 403) dropSession();
    state.error = messageOf(error);
  }
  if (!isCurrent()) return;
  state.loading = false;
  render();
}

// Saving

async function runMutation(path, method, body, button) {
  if (!state.session || state.mutating) return;
  const generation = state.generation;
  const token = state.session.token;
  const outlet = state.outlet;
  const isCurrent = () => generation === state.generation && token === state.session?.token && outlet === state.outlet;
  const label = button.textContent;
  state.mutating = true;
  button.disabled = true;
  button.textContent = 'Saving…';
  try {
    await call(path, { method, body, isCurrent });
    state.mutating = false;
    closeDialog(true);
    state.overview = null;
    state.catalog = null;
    await loadOverview();
  } catch (error) {
    state.mutating = false;
    if (error?.uncertain) {
      closeDialog(true);
      await loadOverview();
      state.notice = UNCERTAIN;
      render();
      return;
    }
    button.disabled = false;
    button.textContent = label;
    const line = document.getElementById('dialog-error');
    if (line) line.textContent = messageOf(error);
  }
}

async function signOut() {
  if (!state.session || state.loading) return;
  ++state.generation;
  try {
    await call('/auth/logout', { method: 'POST', body: {} });
    dropSession();
    state.error = '';
    state.notice = '';
  } catch (error) {
    state.error = `Sign out could not be confirmed: ${messageOf(error)}`;
  }
  render();
}

function changeOutlet(event) {
  state.outlet = event.currentTarget.value;
  closeDialog(true);
  state.overview = null;
  state.catalog = null;
  loadOverview();
}

// Dialogs

function closeDialog(force = false) {
  if (state.mutating && !force) return;
  document.getElementById('dialog-root')?.replaceChildren();
  document.body.classList.remove('dialog-open');
}

function showDialog(title, content, submitLabel, onSubmit) {
  const submit = h('button', { id: 'dialog-submit', type: 'submit', class: 'button primary' }, submitLabel);
  const form = h('form', { class: 'dialog-form', novalidate: true, onsubmit: (event) => {
    event.preventDefault();
    if (state.mutating) return;
    document.getElementById('dialog-error').textContent = '';
    onSubmit(form, submit);
  } },
  content,
  h('p', { id: 'dialog-error', class: 'form-error', role: 'alert' }),
  h('div', { class: 'dialog-actions' },
    h('button', { type: 'button', class: 'button', onclick: () => closeDialog() }, 'Cancel'),
    submit));
  const dialog = h('div', { class: 'dialog', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'dialog-title' },
    h('div', { class: 'dialog-head' },
      h('h2', { id: 'dialog-title' }, title),
      h('button', { type: 'button', class: 'close', 'aria-label': 'Close dialog', onclick: () => closeDialog() }, '×')),
    form);
  const backdrop = h('div', { class: 'backdrop', onclick: (event) => { if (event.target === backdrop) closeDialog(); } }, dialog);
  document.getElementById('dialog-root').replaceChildren(backdrop);
  document.body.classList.add('dialog-open');
  dialog.querySelector('input, select, textarea')?.focus();
}

function showMenuDialog(item) {
  const categories = h('datalist', { id: 'admin-categories' },
    (state.catalog?.categories ?? []).map((c) => h('option', { value: c.name })));
  const price = item ? (item.price_minor / 100).toFixed(2) : '';
  const content = [
    field('Item name', h('input', { name: 'name', maxlength: '120', value: item?.name ?? '' })),
    field('Category', h('input', { name: 'category', maxlength: '80', list: 'admin-categories', value: item?.category ?? '' }),
      'Choose an existing category or type a new category name.'),
    categories,
    field('Price', h('input', { name: 'price', inputmode: 'decimal', placeholder: '0.00', value: price })),
    field('Dietary category', h('select', { name: 'dietary' }, Object.entries(DIETARY_LABELS).map(([value, label]) =>
      h('option', { value, selected: (item?.dietary ?? '') === value }, label)))),
    field('Description', h('textarea', { name: 'description', maxlength: '500', rows: '4',
      placeholder: 'Description shown with the menu item' }, item?.description ?? '')),
    h('label', { class: 'check' },
      h('input', { name: 'available', type: 'checkbox', checked: item ? item.manual_available : true }), 'Available to order'),
  ];
  showDialog(item ? 'Edit menu item' : 'Create menu item', content, item ? 'Save changes' : 'Create menu item', (form, submit) => {
    let body;
    try {
      body = adminMenuWriteBody({
        name: form.elements.name.value, category: form.elements.category.value, price: form.elements.price.value,
        description: form.elements.description.value, dietary: form.elements.dietary.value,
        available: form.elements.available.checked,
      });
    } catch (error) {
      document.getElementById('dialog-error').textContent = messageOf(error);
      return;
    }
    runMutation(item ? `/menu/${encodeURIComponent(item.id)}` : '/menu', item ? 'PATCH' : 'POST', body, submit);
  });
}

function showTableDialog(table) {
  const content = [
    field('Table number', h('input', { name: 'number', type: 'number', min: '1', max: '9999', value: table?.number ?? '' })),
    field('Seats', h('input', { name: 'seats', type: 'number', min: '1', max: '50', value: table?.seats ?? '' })),
    field('Display label', h('input', { name: 'label', maxlength: '80', value: table?.label ?? '' })),
    table?.status === 'occupied'
      ? h('p', { class: 'notice' }, 'This table has an outstanding order. Renaming or changing seats does not alter that order or the guest link.')
      : null,
  ];
  showDialog(table ? 'Edit table' : 'Create table', content, table ? 'Save changes' : 'Create table', (form, submit) => {
    let body;
    try {
      body = adminTableWriteBody({ number: form.elements.number.value, label: form.elements.label.value, seats: form.elements.seats.value });
    } catch (error) {
      document.getElementById('dialog-error').textContent = messageOf(error);
      return;
    }
    runMutation(table ? `/tables/${encodeURIComponent(table.id)}` : '/tables', table ? 'PATCH' : 'POST', body, submit);
  });
}

// Dashboard

function brandColor(color) {
  return /^#[0-9a-f]{6}$/i.test(color) ? color : DEFAULT_BRAND;
}

function figure(label, value, note) {
  return h('div', { class: 'card figure' }, h('span', { class: 'muted' }, label), h('strong', {}, value), h('small', {}, note));
}

function dashboard() {
  const o = state.overview;
  const c = state.catalog;
  const busy = state.loading || state.mutating;
  const currency = o.brand.currency;
  return h('div', { class: 'dashboard' },
    h('header', { class: 'topbar' },
      h('div', { class: 'story-brand' }, h('span', { class: 'mark', 'aria-hidden': 'true' }, 'T'),
        h('span', {}, h('strong', {}, o.brand.name || 'Tabrix'), h('small', {}, 'TENANT ADMINISTRATION'))),
      h('div', { class: 'topbar-actions' },
        h('label', { class: 'inline-field' }, 'Outlet',
          h('select', { id: 'admin-outlet', disabled: busy, onchange: changeOutlet },
            (state.session?.outlets ?? []).map((outlet) =>
              h('option', { value: outlet.id, selected: outlet.id === state.outlet }, outlet.name)))),
        h('button', { id: 'admin-refresh', type: 'button', class: 'button', disabled: busy, onclick: () => loadOverview() },
          state.loading ? 'Refreshing…' : 'Refresh'),
        h('button', { id: 'admin-signout', type: 'button', class: 'button ghost', disabled: busy, onclick: signOut }, 'Sign out'))),
    h('main', { id: 'main-content', class: 'content' },
      state.error ? h('p', { class: 'alert error', role: 'alert' }, state.error) : null,
      state.notice ? h('p', { class: 'alert notice', role: 'status' }, state.notice) : null,
      h('section', { class: 'intro' },
        h('div', {},
          h('p', { class: 'eyebrow' }, 'RESTAURANT ADMINISTRATION'),
          h('h1', {}, 'Good service starts with a clear view.'),
          h('p', { class: 'muted' }, `${o.outlet.name} · ${o.outlet.timezone}`)),
        h('a', { class: 'button', href: '/pos' }, 'Open restaurant workspace')),
      h('section', { class: 'figures', 'aria-label': 'Outlet figures' },
        figure('Active staff', `${o.staff.active} / ${o.staff.assigned}`, 'Assigned to this outlet'),
        figure('Menu available', `${o.menu.available} / ${o.menu.items}`, `${o.menu.categories} categories`),
        figure('Occupied tables', `${o.tables.occupied} / ${o.tables.tables}`, 'With outstanding bills'),
        figure('Outstanding', formatAdminMoney(o.tables.outstanding_total_minor, currency), `${o.tables.outstanding_orders} unpaid orders`)),
      h('div', { class: 'columns' },
        h('section', { class: 'card' },
          h('p', { class: 'eyebrow' }, 'TEAM COVERAGE'),
          h('div', { class: 'card-head' }, h('h2', {}, 'Staff by role'), h('span', { class: 'badge' }, `${o.staff.active} active`)),
          h('ul', { class: 'rows', id: 'admin-roles' }, adminRoles().map((role) =>
            h('li', {}, h('span', {}, capital(role)), h('strong', {}, String(o.staff.byRole[role]))))),
          h('p', { class: 'muted' }, 'Staff identities and permissions remain in the existing owner workspace. This page exposes aggregate counts only.')),
        h('section', { class: 'card' },
          h('p', { class: 'eyebrow' }, 'RESTAURANT IDENTITY'),
          h('div', { class: 'card-head' }, h('h2', {}, o.brand.name),
            h('span', { class: 'swatch', title: brandColor(o.brand.primaryColor), style: `background:${brandColor(o.brand.primaryColor)}` })),
          h('ul', { class: 'rows' },
            h('li', {}, h('span', {}, 'Workspace'), h('strong', {}, o.tenant.slug)),
            h('li', {}, h('span', {}, 'Currency'), h('strong', {}, currency)),
            h('li', {}, h('span', {}, 'Accessible outlets'), h('strong', {}, String(o.accessibleOutlets)))),
          h('p', { class: 'muted' }, 'Brand and staff accounts are managed in Workspace settings of the restaurant workspace.'))),
      menuSection(c, currency),
      tablesSection(c),
      auditSection(c),
      h('p', { class: 'muted closing' }, 'Menu and table changes are outlet-scoped and audited. Existing order prices and table guest links remain unchanged. Deletion is not available in this beta.')),
    h('footer', { class: 'footer' },
      h('strong', {}, 'Owner-only tenant management'),
      h('ul', {}, h('li', {}, 'No deletion'), h('li', {}, 'No platform administration'), h('li', {}, 'No credential storage'))));
}

function menuSection(c, currency) {
  return h('section', { class: 'card', id: 'admin-menu' },
    h('p', { class: 'eyebrow' }, 'MENU MANAGEMENT'),
    h('div', { class: 'card-head' }, h('h2', {}, 'Categories and items'),
      h('button', { type: 'button', class: 'button primary', disabled: state.mutating, onclick: () => showMenuDialog(null) }, 'Create menu item')),
    h('p', { class: 'muted' }, 'Categories come directly from menu items. Type a new category while creating an item, or edit an item to move it.'),
    c.categories.length
      ? h('ul', { class: 'chips' }, c.categories.map((cat) => h('li', {}, `${cat.name} · ${cat.available}/${cat.items} available`)))
      : h('p', { class: 'muted' }, 'No categories yet'),
    c.items.length
      ? h('ul', { class: 'list' }, c.items.map((item) => h('li', {},
        h('div', {}, h('strong', {}, item.name),
          h('small', {}, `${item.category} · ${item.dietary ? DIETARY_LABELS[item.dietary] : 'Dietary not specified'}`)),
        h('span', {}, formatAdminMoney(item.price_minor, currency)),
        h('span', { class: item.available ? 'tag ok' : 'tag off' }, item.available ? 'Available' : 'Unavailable'),
        h('button', { type: 'button', class: 'button small', 'aria-label': `Edit ${item.name}`, disabled: state.mutating,
          onclick: () => showMenuDialog(item) }, 'Edit'))))
      : h('p', { class: 'muted' }, 'No menu items yet. Create the first item and its category.'));
}

function tablesSection(c) {
  return h('section', { class: 'card', id: 'admin-tables' },
    h('p', { class: 'eyebrow' }, 'FLOOR MANAGEMENT'),
    h('div', { class: 'card-head' }, h('h2', {}, 'Tables'),
      h('button', { type: 'button', class: 'button primary', disabled: state.mutating, onclick: () => showTableDialog(null) }, 'Create table')),
    h('p', { class: 'muted' }, 'Edit a table number, label or seat count without changing its private guest link.'),
    c.tables.length
      ? h('ul', { class: 'list' }, c.tables.map((table) => h('li', {},
        h('strong', { class: 'number' }, String(table.number)),
        h('div', {}, h('strong', {}, table.label), h('small', {}, `${table.seats} seats · ${table.open_order_count} outstanding orders`)),
        h('span', { class: table.status === 'occupied' ? 'tag warn' : 'tag ok' }, table.status === 'occupied' ? 'Occupied' : 'Available'),
        h('button', { type: 'button', class: 'button small', 'aria-label': `Edit ${table.label}`, disabled: state.mutating,
          onclick: () => showTableDialog(table) }, 'Edit'))))
      : h('p', { class: 'muted' }, 'No tables configured yet.'));
}

function auditSection(c) {
  return h('section', { class: 'card', id: 'admin-audit' },
    h('p', { class: 'eyebrow' }, 'CHANGE HISTORY'),
    h('h2', {}, 'Menu and table audit'),
    c.events.length
      ? h('ol', { class: 'list audit' }, c.events.map((event) => {
        const date = new Date(event.created_at);
        return h('li', {},
          h('strong', {}, event.action.replace('.', ' · ')),
          h('span', {}, event.detail),
          h('time', { datetime: event.created_at }, Number.isNaN(date.getTime()) ? event.created_at : date.toLocaleString()));
      }))
      : h('p', { class: 'muted' }, 'No menu or table changes recorded yet.'));
}

function unavailable() {
  return h('main', { id: 'main-content', class: 'content' },
    h('section', { class: 'card' },
      state.error ? h('p', { class: 'alert error', role: 'alert' }, state.error) : null,
      h('p', {}, state.loading ? 'Loading tenant overview…' : 'Tenant overview is unavailable.'),
      h('button', { type: 'button', class: 'button', disabled: state.loading, onclick: () => loadOverview() }, 'Try again')));
}

function render() {
  const root = document.getElementById('app');
  if (!state.session) {
    document.title = 'Tabrix · Tenant administration';
    root.replaceChildren(signinScreen());
    return;
  }
  if (state.overview && state.catalog) {
    document.title = `${state.overview.brand.name || 'Tabrix'} · Tenant administration`;
    document.documentElement.style.setProperty('--brand', brandColor(state.overview.brand.primaryColor));
    root.replaceChildren(dashboard());
  } else {
    root.replaceChildren(unavailable());
  }
}

// Nothing arriving after the page is left may apply.
window.addEventListener('pagehide', () => {
  state.generation += 1;
  signInAttempt.cancel();
});
render();
