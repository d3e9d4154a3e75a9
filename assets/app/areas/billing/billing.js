// The "Billing & tax" panel of the workspace settings: whether bills carry
// GST, the rates, the item tax rows, service charge, rounding, the cashier's
// discount limit and the seller's details. These writes carry the edge's
// version and no key: a lost answer is seen on the next read.
import { counted } from '../../../rules/core.js';
import { apiClient } from '../../../web/api.js';
import { TAX_MODES, ROUND_STEPS, parsePercent, percentLabel, settingsBody } from '../../../rules/invoicing.js';
import { state, registerAreaState } from '../../ground/state.js';
import { h, button, field } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { api } from '../../services/requests.js';
import { registerSettingsPanel } from '../../ground/registry.js';
import { renderPreservingFocus } from '../../ground/render.js';

registerAreaState('invoicing', () => ({ data: null, loading: false, error: '', formError: '', version: 0 }), { outlet: true });

const READERS = new Set(['owner', 'manager', 'cashier']);

const supported = () => !apiClient.isHA() || apiClient.supports('invoicing');
const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const list = (value) => (Array.isArray(value) ? value.filter(isObject) : []);

// The settings record as the panel shows it: the three parts, lists always lists.
function settingsRecord(answer) {
  if (!isObject(answer?.settings)) throw new Error('The billing settings answer was incomplete.');
  return Object.freeze({
    settings: answer.settings, tax_rates: list(answer.tax_rates), items: list(answer.items),
    outlet_address: typeof answer.outlet_address === 'string' ? answer.outlet_address : '',
  });
}

// What the form holds between redraws, made again from each new record.
let draft = null;
let draftFor = null;
// Item rows' choices between redraws, by menu item.
const rowDrafts = new Map();

const bpText = (bp) => (Number.isSafeInteger(bp) && bp >= 0 ? percentLabel(bp).slice(0, -1) : '');

function formDraft(data) {
  if (draftFor !== data) {
    const s = data.settings;
    draft = {
      tax_mode: s.tax_mode === 'gst' ? 'gst' : 'none',
      prices_include_tax: s.prices_include_tax === true,
      default_tax_rate_id: typeof s.default_tax_rate_id === 'string' ? s.default_tax_rate_id : '',
      service_charge: bpText(s.service_charge_bp),
      round_to_minor: String(Number.isSafeInteger(s.round_to_minor) ? s.round_to_minor : 0),
      cashier_max_discount: bpText(s.cashier_max_discount_bp),
      invoice_prefix: typeof s.invoice_prefix === 'string' ? s.invoice_prefix : '',
      legal_name: typeof s.legal_name === 'string' ? s.legal_name : '',
      gstin: typeof s.gstin === 'string' ? s.gstin : '',
      fssai_number: typeof s.fssai_number === 'string' ? s.fssai_number : '',
      address: '',
      address_required: data.outlet_address.trim() === '',
    };
    draftFor = data;
    rowDrafts.clear();
  }
  return draft;
}

export async function loadInvoicing() {
  if (!state.session || !supported() || !READERS.has(state.session.user?.role)) return;
  const s = state.invoicing;
  s.version += 1;
  const version = s.version;
  s.loading = true;
  s.error = '';
  renderPreservingFocus();
  const current = () => state.invoicing === s && s.version === version;
  try {
    const answer = settingsRecord(await api('/invoicing/settings'));
    if (current()) s.data = answer;
  } catch (error) {
    if (current()) s.error = error?.message ?? String(error);
  } finally {
    if (current()) {
      s.loading = false;
      renderPreservingFocus();
    }
  }
}

const modeLabel = (mode) => (mode === 'gst' ? 'with tax' : 'without tax');

async function saveSettings() {
  const s = state.invoicing;
  if (state.mutation || !s.data) return;
  let body;
  try {
    body = settingsBody(draft, s.data.settings.version);
  } catch (failure) {
    s.formError = failure.message;
    renderPreservingFocus();
    return;
  }
  const before = s.data.settings.tax_mode;
  state.mutation = true;
  s.formError = '';
  renderPreservingFocus();
  let conflict = false;
  try {
    const answer = settingsRecord(await api('/invoicing/settings', { method: 'PATCH', body }));
    if (state.invoicing === s) s.data = answer;
    toast(answer.settings.tax_mode !== before
      ? `Billing switched to ${modeLabel(answer.settings.tax_mode)} · applies to new orders`
      : 'Billing settings saved');
  } catch (error) {
    if (state.invoicing === s) s.formError = error?.message ?? String(error);
    conflict = error?.status === 409 && error.code !== 'scope_changed';
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
  if (conflict && state.invoicing === s) await loadInvoicing();
}

function input(id, key, props = {}) {
  return h('input', {
    id, name: key, value: draft[key], ...props,
    oninput: (event) => { draft[key] = event.target.value; },
  });
}

function modeCards() {
  return h('div', { class: 'mode-cards', role: 'radiogroup', 'aria-label': 'Tax mode' },
    TAX_MODES.map((mode) => h('label', { class: `mode-card${draft.tax_mode === mode.value ? ' selected' : ''}` },
      h('input', {
        type: 'radio', name: 'tax_mode', value: mode.value, id: `tax-mode-${mode.value}`,
        checked: draft.tax_mode === mode.value,
        onchange: () => {
          draft.tax_mode = mode.value;
          renderPreservingFocus();
        },
      }),
      h('strong', {}, mode.label),
      h('span', {}, mode.hint))));
}

const activeRates = (data) => data.tax_rates.filter((rate) => rate.active === true);
const rateText = (rate) => `${rate.name} · ${Number.isSafeInteger(rate.rate_bp) && rate.rate_bp >= 0 ? percentLabel(rate.rate_bp) : ''}`;

function gstFields(data) {
  return h('div', { class: 'form-grid gst-fields' },
    field('Registered legal name', input('billing-legal-name', 'legal_name', { maxlength: 120, placeholder: 'As on the GST certificate' })),
    field('GSTIN', input('billing-gstin', 'gstin', {
      maxlength: 15, placeholder: '27AAAAA0000A1Z5', autocapitalize: 'characters', spellcheck: 'false', class: 'upper',
    })),
    field('Default GST rate', h('select', {
      id: 'billing-default-rate', name: 'default_tax_rate_id',
      onchange: (event) => { draft.default_tax_rate_id = event.target.value; },
    },
    h('option', { value: '', selected: draft.default_tax_rate_id === '' }, 'No default (0%)'),
    activeRates(data).map((rate) => h('option', { value: rate.id, selected: draft.default_tax_rate_id === rate.id }, rateText(rate)))),
    'Used for items without their own rate.'),
    h('label', { class: 'check' },
      h('input', {
        type: 'checkbox', id: 'billing-inclusive', checked: draft.prices_include_tax,
        onchange: (event) => { draft.prices_include_tax = event.target.checked; },
      }),
      h('span', {}, 'Menu prices already include GST')),
    draft.address_required ? field('Outlet address', h('textarea', {
      id: 'billing-address', name: 'address', rows: 2, maxlength: 240,
      oninput: (event) => { draft.address = event.target.value; },
    }, draft.address), 'Printed on every tax invoice; this outlet has none yet.') : null);
}

function settingsForm(data) {
  const s = state.invoicing;
  return h('form', {
    class: 'billing-form', novalidate: true,
    onsubmit: (event) => {
      event.preventDefault();
      saveSettings();
    },
  },
  modeCards(),
  draft.tax_mode === 'gst' ? gstFields(data) : null,
  h('div', { class: 'form-grid' },
    field('Service charge %', input('billing-service-charge', 'service_charge', { inputmode: 'decimal' }), 'Optional; 0 to turn off.'),
    field('Round bill total', h('select', {
      id: 'billing-round', name: 'round_to_minor',
      onchange: (event) => { draft.round_to_minor = event.target.value; },
    }, ROUND_STEPS.map((step) => h('option', { value: String(step.value), selected: draft.round_to_minor === String(step.value) }, step.label)))),
    field('Cashier discount limit %', input('billing-discount-limit', 'cashier_max_discount', { inputmode: 'decimal' }), 'Managers can discount more.'),
    field('Invoice prefix', input('billing-prefix', 'invoice_prefix', { maxlength: 4 }), 'Numbers look like INV/2627/000001.'),
    field('FSSAI licence or registration no.',
      input('billing-fssai', 'fssai_number', { inputmode: 'numeric', maxlength: 17, placeholder: '14 digits' }),
      'Printed on every bill and receipt.')),
  s.formError ? h('p', { class: 'form-error', role: 'alert', id: 'billing-error' }, s.formError) : null,
  h('div', { class: 'form-actions' },
    h('button', { type: 'submit', class: 'button primary', id: 'billing-save', disabled: state.mutation }, 'Save billing settings')),
  h('p', { class: 'panel-footnote' }, 'Changes apply to new orders. Bills already raised keep the tax and charges they were created with.'));
}

// ---- tax rates ----

export function showTaxRateForm(rate) {
  const name = h('input', { id: 'rate-name', maxlength: 60, required: true, placeholder: 'GST 5%', value: rate?.name ?? '' });
  const percent = h('input', {
    id: 'rate-percent', inputmode: 'decimal', required: true, placeholder: '5', value: rate ? bpText(rate.rate_bp) : '',
  });
  const active = rate ? h('input', { type: 'checkbox', id: 'rate-active', checked: rate.active === true }) : null;
  const error = h('p', { class: 'form-error', role: 'alert' });
  const submit = async (event) => {
    event.preventDefault();
    if (state.mutation) return;
    let body;
    try {
      const bp = parsePercent(percent.value, 5000);
      if (name.value.trim() === '') throw new Error('Enter a name');
      body = { name: name.value.trim(), rate_bp: bp };
      if (rate) Object.assign(body, { active: active.checked, version: rate.version });
    } catch (failure) {
      error.textContent = failure.message;
      return;
    }
    const s = state.invoicing;
    state.mutation = true;
    error.textContent = '';
    saveButton.disabled = true;
    try {
      await api(rate ? `/invoicing/tax-rates/${encodeURIComponent(rate.id)}` : '/invoicing/tax-rates',
        { method: rate ? 'PATCH' : 'POST', body });
      state.mutation = false;
      closeModal();
      toast('Tax rate saved');
      if (state.invoicing === s) loadInvoicing();
    } catch (failure) {
      error.textContent = failure?.message ?? String(failure);
    } finally {
      state.mutation = false;
      saveButton.disabled = false;
    }
  };
  const saveButton = h('button', { type: 'submit', class: 'button primary', id: 'rate-save' }, 'Save rate');
  showModal(rate ? `Edit ${rate.name}` : 'Add GST rate', h('form', { class: 'dialog-form', novalidate: true, onsubmit: submit },
    field('Name', name),
    field('Rate %', percent, 'Total GST; receipts show half as CGST and half as SGST.'),
    active ? h('label', { class: 'check' }, active, h('span', {}, 'Active for new orders')) : null,
    error,
    h('p', { class: 'panel-footnote' }, 'Changing a rate affects new orders only.'),
    h('div', { class: 'dialog-actions' }, button('Cancel', () => closeModal()), saveButton)));
}

function rateList(data) {
  return h('section', { class: 'billing-rates' },
    h('div', { class: 'panel-head' },
      h('h4', {}, 'GST rates'),
      button('Add rate', () => showTaxRateForm(null), 'button small', { id: 'rate-add', disabled: state.mutation })),
    data.tax_rates.length === 0
      ? h('p', { class: 'panel-note' }, 'Add the rates you charge, for example GST 5% for restaurant service.')
      : h('ul', { class: 'admin-list' }, data.tax_rates.map((rate) => h('li', { class: 'admin-row', 'data-rate-id': rate.id },
        h('div', { class: 'admin-row-text' },
          h('strong', { class: 'admin-row-name' }, rate.name),
          h('span', { class: `tag ${rate.active ? 'tag-active' : 'tag-disabled'}` }, rate.active ? 'Active' : 'Inactive')),
        h('span', { class: 'admin-row-price' }, Number.isSafeInteger(rate.rate_bp) && rate.rate_bp >= 0 ? percentLabel(rate.rate_bp) : ''),
        button('Edit', () => showTaxRateForm(rate), 'button small ghost', { disabled: state.mutation })))));
}

// ---- item tax rows ----

async function saveItemTax(item, row) {
  if (state.mutation) return;
  const body = { tax_rate_id: row.tax_rate_id, hsn_sac: row.hsn_sac.trim() };
  const s = state.invoicing;
  state.mutation = true;
  renderPreservingFocus();
  try {
    await api(`/invoicing/items/${encodeURIComponent(item.menu_item_id)}`, { method: 'PATCH', body });
    if (state.invoicing === s && s.data) {
      // The row's entry takes what was saved; the rest of the record stays.
      const items = s.data.items.map((entry) => (entry.menu_item_id === item.menu_item_id ? { ...entry, ...body } : entry));
      s.data = Object.freeze({ ...s.data, items });
      draftFor = s.data;
      rowDrafts.delete(item.menu_item_id);
    }
    toast(`${item.name} tax saved`);
  } catch (error) {
    toast(error?.message ?? String(error));
  } finally {
    state.mutation = false;
    renderPreservingFocus();
  }
}

export function renderItemTaxRow(item, data) {
  const active = activeRates(data);
  let row = rowDrafts.get(item.menu_item_id);
  if (!row) {
    // An inactive rate is not offered, so the row starts on the outlet default.
    const own = active.some((rate) => rate.id === item.tax_rate_id) ? item.tax_rate_id : '';
    row = { tax_rate_id: own, hsn_sac: typeof item.hsn_sac === 'string' ? item.hsn_sac : '' };
    rowDrafts.set(item.menu_item_id, row);
  }
  const key = encodeURIComponent(item.menu_item_id);
  return h('li', { class: 'admin-row item-tax-row', 'data-item-id': item.menu_item_id },
    h('span', { class: 'admin-row-name' }, item.name),
    h('select', {
      id: `item-rate-${key}`, 'aria-label': `${item.name} GST rate`,
      onchange: (event) => { row.tax_rate_id = event.target.value; },
    },
    h('option', { value: '', selected: row.tax_rate_id === '' }, 'Outlet default'),
    active.map((rate) => h('option', { value: rate.id, selected: row.tax_rate_id === rate.id }, rateText(rate)))),
    h('input', {
      id: `item-hsn-${key}`, 'aria-label': `${item.name} HSN/SAC`, inputmode: 'numeric', maxlength: 8,
      placeholder: 'HSN/SAC', value: row.hsn_sac,
      oninput: (event) => { row.hsn_sac = event.target.value; },
    }),
    button('Save', () => saveItemTax(item, row), 'button small', { disabled: state.mutation }));
}

// Open or closed, the item list stays so across redraws.
let itemsOpen = false;

function itemList(data) {
  return h('details', {
    class: 'billing-items', open: itemsOpen,
    ontoggle: (event) => { itemsOpen = event.target.open; },
  },
  h('summary', { id: 'billing-items-toggle' }, `Item tax & HSN/SAC (${counted(data.items.length, 'item')})`),
  h('ul', { class: 'admin-list' }, data.items.map((item) => renderItemTaxRow(item, data))));
}

export function renderInvoicingPanel() {
  if (!supported()) return null;
  const s = state.invoicing;
  const data = s.data;
  const badge = data ? (data.settings.tax_mode === 'gst' ? 'With tax' : 'Without tax') : '…';
  const head = h('header', { class: 'panel-head' },
    h('div', { class: 'panel-head-text' },
      h('h3', {}, 'Billing & tax', ' ', h('span', { class: `tag ${data?.settings.tax_mode === 'gst' ? 'tag-active' : 'tag-view-only'}`, id: 'billing-badge' }, badge))));
  if (!data) {
    return h('div', { class: 'billing-panel' }, head,
      h('p', { class: s.error ? 'form-error' : 'panel-note', role: s.error ? 'alert' : 'status' }, s.error || 'Loading billing settings…'),
      s.error ? button('Retry', () => loadInvoicing(), 'button', { id: 'billing-retry' }) : null);
  }
  formDraft(data);
  return h('div', { class: 'billing-panel' }, head,
    h('p', { class: 'panel-note' }, 'Choose whether bills carry GST. You can switch at any time.'),
    settingsForm(data),
    rateList(data),
    draft.tax_mode === 'gst' ? itemList(data) : null);
}

registerSettingsPanel({
  id: 'billing',
  order: 35,
  visible: () => supported() && READERS.has(state.session?.user?.role),
  load: () => loadInvoicing(),
  render: renderInvoicingPanel,
});
