// The owner's "Outlets" panel: the restaurant's outlets with their dialogs
// (add, edit, deactivate, reactivate, switch), copying a menu between
// outlets, the per-dish override tags with "Use source", and the outlet
// access dialog of staff cards. Outlet writes carry no idempotency key: a
// lost answer is shown as such above the reloaded list for the owner to check.
import { apiClient } from '../../../web/api.js';
import { withOutlets } from '../../../rules/records.js';
import { staffOutletText } from '../../../rules/staff.js';
import { counted } from '../../../rules/core.js';
import {
  outletCreateBody, outletPatchBody, canDeactivate, menuCopyBody, overrideLabels,
} from '../../../rules/outlets.js';
import { state, scopeGuard, currentOutlet, registerAreaState } from '../../ground/state.js';
import { h, button, field, currency } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { api } from '../../services/requests.js';
import { registerSettingsPanel, provide, ask } from '../../ground/registry.js';
import { render, renderPreservingFocus } from '../../ground/render.js';
import { refresh } from '../../flows/refresh.js';
import { switchOutlet } from '../../flows/actions.js';
import './overview.js';

const freshOutlets = () => ({ list: [], loaded: false, loading: false, error: '' });
registerAreaState('outlets', freshOutlets, { outlet: true });

const UNCERTAIN = 'The outlet change may already have completed. The list below was refreshed; check it before trying again.';

export const multiOutletSupported = () => !apiClient.isHA() || apiClient.supports('multi_outlet');
const isOwner = () => state.session?.user?.role === 'owner';
const sessionOutlets = () => state.session?.outlets ?? [];

export async function loadOutlets() {
  const o = state.outlets;
  if (!state.session || !isOwner() || !multiOutletSupported() || o.loading) return;
  const snapshot = scopeGuard.capture(state.session.token, state.outlet);
  o.loading = true;
  o.error = '';
  try {
    const answer = await api('/outlets');
    if (state.outlets !== o || !scopeGuard.current(snapshot, state.session?.token, state.outlet)) return;
    if (!Array.isArray(answer?.outlets)) throw new Error('The outlet list was incomplete.');
    o.list = answer.outlets;
    o.loaded = true;
  } catch (error) {
    if (state.outlets === o) o.error = error?.message ?? String(error);
  } finally {
    o.loading = false;
    renderPreservingFocus();
  }
}

export async function reloadSessionOutlets() {
  const session = state.session;
  if (!session) return;
  try {
    const answer = await api('/session');
    if (state.session === session) state.session = withOutlets(session, answer);
  } catch {
    // The picker keeps what it had; the next sign-in reads it afresh.
  }
}

/** Runs one outlet change; gives the answer, or nothing when refused or unsure. */
export async function outletMutation({ method, path, body }, success) {
  if (state.mutation) return undefined;
  state.mutation = true;
  renderPreservingFocus();
  let answer;
  let failure = '';
  try {
    answer = await api(path, { method, body });
  } catch (error) {
    failure = error?.uncertain ? UNCERTAIN : (error?.message ?? String(error));
  }
  state.mutation = false;
  closeModal();
  if (!failure) toast(typeof success === 'function' ? success(answer) : success);
  await reloadSessionOutlets();
  state.outlets = freshOutlets();
  await loadOutlets();
  if (failure) state.outlets.error = [failure, state.outlets.error].filter(Boolean).join(' ');
  render();
  return failure ? undefined : answer;
}

function formError() {
  return h('p', { class: 'form-error', role: 'alert' });
}

export function outletFormFields(outlet) {
  const value = (name, fallback = '') => outlet?.[name] ?? fallback;
  const zone = outlet ? outlet.timezone : (currentOutlet()?.timezone || 'Asia/Kolkata');
  return {
    name: h('input', { id: 'outlet-name', maxlength: 80, required: true, value: value('name'), autocomplete: 'off' }),
    timezone: h('input', { id: 'outlet-timezone', maxlength: 64, required: true, value: zone, autocomplete: 'off', spellcheck: 'false' }),
    address: h('textarea', { id: 'outlet-address', rows: 2, maxlength: 240 }, value('address')),
    gstin: h('input', { id: 'outlet-gstin', maxlength: 15, value: value('gstin'), autocomplete: 'off', spellcheck: 'false' }),
    fssai_number: h('input', { id: 'outlet-fssai', maxlength: 20, inputmode: 'numeric', value: value('fssai_number'), autocomplete: 'off' }),
  };
}

export function showOutletForm(outlet = null) {
  if (state.mutation) return;
  const fields = outletFormFields(outlet);
  const error = formError();
  const submit = (event) => {
    event.preventDefault();
    if (state.mutation) return;
    const input = Object.fromEntries(Object.entries(fields).map(([name, control]) => [name, control.value]));
    let body;
    try {
      body = outlet ? outletPatchBody(outlet, input) : outletCreateBody(input);
    } catch (failure) {
      error.textContent = failure.message;
      return;
    }
    if (outlet) {
      outletMutation({ method: 'PATCH', path: `/outlets/${encodeURIComponent(outlet.id)}`, body }, 'Outlet updated');
    } else {
      outletMutation({ method: 'POST', path: '/outlets', body }, 'Outlet created with default tables and billing settings');
    }
  };
  const content = h('form', { class: 'outlet-form', novalidate: true, onsubmit: submit },
    outlet ? null : h('p', { class: 'panel-note', id: 'outlet-new-notice' },
      'The new outlet starts with 6 tables, a kitchen station and this outlet’s billing settings. Its menu starts empty: fill it with “Copy menu” from any of your outlets.'),
    field('Outlet name', fields.name),
    field('Timezone', fields.timezone, 'IANA name, e.g. Asia/Kolkata'),
    field('Address', fields.address),
    field('GSTIN', fields.gstin, 'Printed on this outlet’s tax invoices. Optional.'),
    field('FSSAI number', fields.fssai_number, '14 digits. Optional.'),
    error,
    h('div', { class: 'dialog-actions' },
      button('Cancel', () => closeModal()),
      h('button', { type: 'submit', class: 'button primary', id: 'outlet-submit' }, outlet ? 'Save outlet' : 'Create outlet')));
  showModal(outlet ? `Edit ${outlet.name}` : 'Add an outlet', content);
}

export function toggleOutletActive(outlet) {
  if (state.mutation) return;
  const path = `/outlets/${encodeURIComponent(outlet.id)}`;
  if (!outlet.active) {
    outletMutation({ method: 'PATCH', path, body: { active: true } }, 'Outlet reactivated');
    return;
  }
  if (!canDeactivate(outlet, state.outlet, state.outlets.list)) return;
  const content = h('div', { class: 'outlet-confirm' },
    h('p', {}, `Staff lose access to ${outlet.name}, and its table QR codes and kiosk links stop taking orders.`),
    h('p', {}, 'Its menu, orders, reports and stock stay, so you can reactivate it at any time.'),
    h('div', { class: 'dialog-actions' },
      button('Cancel', () => closeModal()),
      button('Deactivate outlet', () => outletMutation({ method: 'PATCH', path, body: { active: false } }, 'Outlet deactivated'),
        'button danger', { id: 'outlet-deactivate-confirm' })));
  showModal(`Deactivate ${outlet.name}?`, content);
}

// Outlets the owner may copy between: active and assigned.
const copyable = () => (state.outlets.list ?? []).filter((outlet) => outlet.active && outlet.member);

export function showMenuCopy() {
  const choices = copyable();
  if (state.mutation || choices.length < 2) return;
  const option = (outlet, selected) => h('option', { value: outlet.id, selected }, `${outlet.name} · ${counted(outlet.menu_items, 'dish', 'dishes')}`);
  const source = choices.some((outlet) => outlet.id === state.outlet) ? state.outlet : choices[0].id;
  const target = choices.find((outlet) => outlet.id !== source).id;
  const from = h('select', { id: 'copy-from' }, choices.map((outlet) => option(outlet, outlet.id === source)));
  const to = h('select', { id: 'copy-to' }, choices.map((outlet) => option(outlet, outlet.id === target)));
  const recipes = h('input', { type: 'checkbox', id: 'copy-recipes' });
  const reset = h('input', { type: 'checkbox', id: 'copy-reset' });
  const error = formError();
  const submit = async (event) => {
    event.preventDefault();
    if (state.mutation) return;
    let body;
    try {
      body = menuCopyBody(from.value, to.value, { includeRecipes: recipes.checked, resetOverrides: reset.checked });
    } catch (failure) {
      error.textContent = failure.message;
      return;
    }
    const answer = await outletMutation({ method: 'POST', path: '/menu/copy', body }, (result) => {
      const kept = Number.isSafeInteger(result?.kept_price_overrides) ? result.kept_price_overrides : 0;
      return `Menu copied: ${result?.created ?? 0} new, ${result?.updated ?? 0} refreshed${kept !== 0 ? `, ${counted(kept, 'outlet price')} kept` : ''}`;
    });
    if (answer && body.target_outlet_id === state.outlet) refresh(false);
  };
  const check = (control, label) => h('label', { class: 'check' }, control, h('span', {}, label));
  const content = h('form', { class: 'outlet-form', novalidate: true, onsubmit: submit },
    h('p', { class: 'panel-note' },
      'Copies dishes with categories, photos, tax codes, kitchen routing and option groups. Dishes copied earlier are refreshed; a price or availability changed at the target outlet is kept unless you reset overrides.'),
    field('From outlet', from),
    field('To outlet', to),
    check(recipes, 'Also copy recipes (ingredients are created without stock)'),
    check(reset, 'Reset target outlet price and availability overrides'),
    error,
    h('div', { class: 'dialog-actions' },
      button('Cancel', () => closeModal()),
      h('button', { type: 'submit', class: 'button primary', id: 'copy-submit' }, 'Copy menu')));
  showModal('Copy menu between outlets', content);
}

function outletRow(outlet) {
  const current = outlet.id === state.outlet;
  const busy = state.mutation;
  const meta = [
    outlet.timezone, outlet.address, outlet.gstin ? `GSTIN ${outlet.gstin}` : '',
    `${counted(outlet.tables, 'table')} · ${counted(outlet.menu_items, 'dish', 'dishes')}`,
  ].filter(Boolean).join(' · ');
  const member = outlet.member === true;
  return h('li', { class: 'admin-row outlet-row', 'data-outlet-id': outlet.id },
    h('span', { class: 'admin-row-text' },
      h('strong', { class: 'admin-row-name' }, outlet.name, current ? h('span', { class: 'tag tag-owner' }, 'Current') : null),
      h('span', { class: 'admin-row-meta' }, meta)),
    h('span', { class: outlet.active ? 'tag tag-available' : 'tag tag-sold-out' }, outlet.active ? 'Active' : 'Inactive'),
    member && outlet.active && !current
      ? button('Switch', () => switchOutlet(outlet.id), 'button small', { disabled: busy, 'aria-label': `Switch to ${outlet.name}` }) : null,
    member ? button('Edit', () => showOutletForm(outlet), 'button small ghost', { disabled: busy, 'aria-label': `Edit ${outlet.name}` }) : null,
    member && canDeactivate(outlet, state.outlet, state.outlets.list)
      ? button('Deactivate', () => toggleOutletActive(outlet), 'button small ghost', { disabled: busy, 'aria-label': `Deactivate ${outlet.name}` }) : null,
    member && !outlet.active
      ? button('Reactivate', () => toggleOutletActive(outlet), 'button small', { disabled: busy, 'aria-label': `Reactivate ${outlet.name}` }) : null);
}

export function renderOutletsPanel() {
  const o = state.outlets;
  if (!o.loaded && !o.error && !o.loading) queueMicrotask(loadOutlets);
  const busy = state.mutation;
  return h('div', { class: 'outlets-panel' },
    h('header', { class: 'panel-head' },
      h('div', { class: 'panel-head-text' },
        h('h3', {}, 'Outlets'),
        h('p', { class: 'panel-note' }, 'Every branch of your restaurant. Switch, edit or add one; copy a menu between them.')),
      h('div', { class: 'panel-actions' },
        button('Copy menu', () => showMenuCopy(), 'button small ghost', { id: 'outlets-copy', disabled: busy || copyable().length < 2 }),
        button('Add outlet', () => showOutletForm(), 'button small primary', { id: 'outlets-add', disabled: busy }))),
    o.error ? h('p', { class: 'form-error', role: 'alert', id: 'outlets-error' }, o.error) : null,
    o.loaded
      ? h('ul', { class: 'admin-list outlet-list' }, o.list.map(outletRow))
      : h('p', { class: 'panel-note', role: 'status' }, o.loading ? 'Loading outlets…' : ''));
}

// ---- menu overrides ----

export async function resetMenuOverride(item) {
  const link = item?.copy_link;
  if (state.mutation || !link) return;
  const price = link.price_overridden === true;
  const availability = link.availability_overridden === true;
  if (!price && !availability) return;
  const what = price && availability ? 'price and availability' : price ? 'price' : 'availability';
  const send = async () => {
    if (state.mutation) return;
    state.mutation = true;
    renderPreservingFocus();
    try {
      await api(`/menu/${encodeURIComponent(item.id)}/overrides/reset`, { method: 'POST', body: { price, availability } });
      toast('Dish now follows the source outlet');
    } catch (error) {
      state.error = error?.message ?? String(error);
    } finally {
      state.mutation = false;
      closeModal();
      await refresh(false);
    }
  };
  showModal('Use source', h('div', { class: 'outlet-confirm' },
    h('p', {}, `Use the source outlet’s ${what} for ${item.name}?`),
    h('div', { class: 'dialog-actions' },
      button('Cancel', () => closeModal()),
      button('Use source', send, 'button primary', { id: 'override-reset-confirm' }))));
}

function menuOverrides(item) {
  const labels = overrideLabels(item);
  if (labels.length === 0) return null;
  const link = item.copy_link;
  const sourcePrice = link.price_overridden === true && Number.isSafeInteger(link.source_price_minor)
    ? h('span', { class: 'override-source' }, `Source ${currency(link.source_price_minor)}`) : null;
  return h('span', { class: 'override-tags' },
    labels.map((label) => h('span', { class: 'tag tag-neutral' }, label)),
    sourcePrice,
    button('Use source', () => resetMenuOverride(item), 'link-button', {
      title: 'Restore the price and availability from the outlet this dish was copied from',
      disabled: state.mutation, 'aria-label': `Use source for ${item.name}`,
    }));
}

// ---- outlet access of staff accounts ----

export function showStaffOutlets(account) {
  if (!isOwner() || !multiOutletSupported()) return;
  const outlets = sessionOutlets();
  const assigned = new Set(account.outlet_ids ?? []);
  const missing = outlets.filter((outlet) => !assigned.has(outlet.id));
  const held = outlets.filter((outlet) => assigned.has(outlet.id));
  const error = formError();
  const send = (kind, picker) => {
    try {
      ask('staff-change', account, kind, picker.value);
    } catch (failure) {
      error.textContent = failure.message;
    }
  };
  const assignPicker = h('select', { id: 'access-assign' }, missing.map((outlet) => h('option', { value: outlet.id }, outlet.name)));
  const removePicker = h('select', { id: 'access-remove' }, held.map((outlet) => h('option', { value: outlet.id }, outlet.name)));
  const content = h('div', { class: 'staff-change' },
    h('p', {}, h('strong', {}, account.name), h('br'), account.email),
    h('p', {}, `Assigned outlets: ${staffOutletText(state.session, account.outlet_ids ?? [])}`),
    h('p', { class: 'staff-warning' },
      'Changing outlet access revokes the account’s sessions; the employee signs in again and then sees only their outlets.'),
    missing.length
      ? h('div', { class: 'access-row' }, field('Assign to', assignPicker),
        button('Assign outlet', () => send('assign', assignPicker), 'button primary', { id: 'access-assign-submit' }))
      : h('p', { class: 'panel-note' }, 'Already assigned to every outlet you run.'),
    held.length > 1
      ? h('div', { class: 'access-row' }, field('Remove from', removePicker),
        button('Remove outlet', () => send('unassign', removePicker), 'button danger', { id: 'access-remove-submit' }))
      : h('p', { class: 'panel-note' }, 'An account keeps at least one outlet.'),
    error,
    h('div', { class: 'dialog-actions' }, button('Close', () => closeModal())));
  showModal('Outlet access', content);
}

registerSettingsPanel({
  id: 'outlets',
  order: 15,
  visible: () => isOwner() && multiOutletSupported(),
  load: () => loadOutlets(),
  render: renderOutletsPanel,
});

provide('menu-overrides', menuOverrides);
provide('staff-outlet-access', showStaffOutlets);
