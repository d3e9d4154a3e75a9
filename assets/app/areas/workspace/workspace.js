// The owner's and manager's own panels of the settings view: restaurant
// identity, tables and the menu catalogue with its bulk tools.
import { brandColor, withTenant, DEFAULT_BRAND_COLOR } from '../../../rules/records.js';
import { ALL_ITEMS, filterMenu } from '../../../rules/counter.js';
import { state, registerAreaState } from '../../ground/state.js';
import { h, button, field, empty, currency, applyBrand } from '../../ground/dom.js';
import { toast } from '../../services/feedback.js';
import { api } from '../../services/requests.js';
import { registerSettingsPanel, ask } from '../../ground/registry.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { showTableForm, showTableService, showDishRetire, showMenuForm, supports } from './menu-forms.js';
import { downloadTemplate, exportMenuCSV, showMenuImport, showBulkPhotos } from './menu-bulk.js';

const isOwner = () => state.session?.user?.role === 'owner';

// Unsaved brand form values survive the re-renders of the view.
const brandDraft = { token: '', name: null, color: null, error: '', saving: false };

function currentDraft() {
  const token = state.session?.token ?? '';
  if (brandDraft.token !== token) Object.assign(brandDraft, { token, name: null, color: null, error: '' });
  return brandDraft;
}

function panelHead(title, note, badge, actions) {
  return h('header', { class: 'panel-head' },
    h('div', { class: 'panel-head-text' },
      h('h3', {}, title, badge ? h('span', { class: 'tag tag-owner' }, badge) : null),
      note ? h('p', { class: 'panel-note' }, note) : null),
    actions ? h('div', { class: 'panel-actions' }, actions) : null);
}

function previewColor(preview, value) {
  // The same rule the frame applies, so the preview never shows a colour
  // the workspace would not use.
  preview.style.setProperty('--preview', brandColor({ primary_color: value }));
}

export function renderBrandForm() {
  const tenant = state.session?.tenant ?? {};
  const owner = isOwner();
  currentDraft();
  const name = brandDraft.name ?? tenant.brand_name ?? '';
  const color = brandDraft.color ?? (/^#[0-9a-f]{6}$/i.test(tenant.primary_color ?? '') ? tenant.primary_color.toLowerCase() : DEFAULT_BRAND_COLOR);
  const error = h('p', { class: 'form-error', role: 'alert' }, brandDraft.error);
  const previewName = h('strong', {}, name || 'Your restaurant');
  const preview = h('div', { class: 'brand-preview', 'aria-hidden': 'true' },
    h('span', { class: 'brand-preview-mark' }, (name || 'T').charAt(0).toUpperCase()),
    previewName,
    h('span', { class: 'brand-preview-button' }, 'Send to kitchen'));
  previewColor(preview, color);
  const save = h('button', { type: 'submit', class: 'button primary', id: 'brand-save', disabled: !owner || brandDraft.saving },
    brandDraft.saving ? 'Saving…' : 'Save identity');

  const form = h('form', {
    class: 'brand-form',
    onsubmit: async (event) => {
      event.preventDefault();
      if (!owner || brandDraft.saving) return;
      const values = new FormData(form);
      brandDraft.saving = true;
      brandDraft.error = '';
      save.disabled = true;
      save.textContent = 'Saving…';
      error.textContent = '';
      try {
        const tenantAnswer = await api('/brand', {
          method: 'PATCH',
          body: { brand_name: String(values.get('brand_name')).trim(), primary_color: String(values.get('primary_color')) },
        });
        state.session = withTenant(state.session, tenantAnswer);
        applyBrand(state.session.tenant);
        brandDraft.name = null;
        brandDraft.color = null;
        toast('Restaurant identity updated');
      } catch (failure) {
        brandDraft.error = failure.message;
        error.textContent = failure.message;
      } finally {
        brandDraft.saving = false;
        save.disabled = !owner;
        save.textContent = 'Save identity';
        // The frame shows the name too.
        renderPreservingFocus();
      }
    },
  },
  h('div', { class: 'brand-fields' },
    field('Restaurant name', h('input', {
      id: 'brand-name', name: 'brand_name', required: true, maxlength: '80', value: name, disabled: !owner,
      autocomplete: 'organization',
      oninput: (event) => {
        brandDraft.name = event.target.value;
        previewName.textContent = event.target.value || 'Your restaurant';
        preview.firstChild.textContent = (event.target.value || 'T').charAt(0).toUpperCase();
      },
    })),
    field('Signature color', h('input', {
      id: 'brand-color', name: 'primary_color', type: 'color', value: color, disabled: !owner,
      oninput: (event) => {
        brandDraft.color = event.target.value;
        previewColor(preview, event.target.value);
      },
    }))),
  preview,
  error,
  h('div', { class: 'form-actions' },
    save,
    owner ? null : h('p', { class: 'panel-footnote' }, 'Only the workspace owner can change the brand.')));
  return form;
}

function renderIdentity() {
  return [
    panelHead('Restaurant identity', 'Your brand flows through the staff workspace and guest menu.', 'Owner'),
    renderBrandForm(),
  ];
}

function tableRow(table, inService) {
  const actions = inService
    ? [button('Edit', () => showTableForm(table), 'button small ghost', { 'aria-label': `Edit ${table.label}` }),
      button('Out of service', () => showTableService(table, false), 'button small ghost', { 'aria-label': `Take ${table.label} out of service` })]
    : [button('Bring back', () => showTableService(table, true), 'button small ghost', { 'aria-label': `Bring back ${table.label}` })];
  return h('li', { class: `admin-row${inService ? '' : ' admin-row-resting'}`, 'data-table-id': table.id },
    h('span', { class: 'table-number' }, String(table.number ?? '').padStart(2, '0')),
    h('strong', { class: 'admin-row-name' }, table.label),
    h('span', { class: 'admin-row-meta' }, `${table.seats} seats`),
    h('span', { class: 'admin-row-actions' }, actions));
}

function renderTables() {
  const tables = state.tables;
  const resting = state.tablesOutOfService;
  return [
    panelHead('Tables', `${tables.length} ${tables.length === 1 ? 'table' : 'tables'} on the floor`, null,
      button('Add table', () => showTableForm(), 'button small', { id: 'add-table' })),
    tables.length
      ? h('ul', { class: 'admin-list table-admin-list' }, tables.map((table) => tableRow(table, true)))
      : empty('No tables yet', 'Add the tables of your floor so captains and guests can order at them.'),
    resting.length ? [
      h('h4', { class: 'admin-subhead' }, `Out of service (${resting.length})`),
      h('ul', { class: 'admin-list table-admin-list', id: 'tables-out-of-service' }, resting.map((table) => tableRow(table, false))),
    ] : null,
  ];
}

function thumbnail(item) {
  if (item.image_url) return h('img', { class: 'dish-thumb', src: item.image_url, alt: '', loading: 'lazy' });
  return h('span', { class: 'dish-thumb dish-thumb-letter', 'aria-hidden': 'true' }, (item.name || '?').charAt(0).toUpperCase());
}

function renderMenuCatalog() {
  const tools = supports('menu_import')
    ? [
      // Bulk photos go through the per-dish photo request.
      supports('menu_photos') ? button('Bulk photos', () => showBulkPhotos(), 'button small ghost', { id: 'bulk-photos' }) : null,
      button('Import CSV', () => showMenuImport(), 'button small ghost', { id: 'import-csv' }),
      button('Export CSV', () => exportMenuCSV(), 'button small ghost', { id: 'export-csv' }),
      h('a', {
        href: '/menu-template.csv', class: 'template-link', id: 'csv-template',
        onclick: (event) => { event.preventDefault(); downloadTemplate(); },
      }, 'CSV template'),
    ]
    : [];
  const menu = state.menu;
  const filter = state.catalogFilter;
  const categories = [...new Set(menu.map((item) => item.category).filter(Boolean))];
  const category = categories.includes(filter.category) ? filter.category : ALL_ITEMS;
  const shown = filterMenu(menu, category, filter.search.trim());
  const setFilter = (change) => {
    Object.assign(filter, change);
    renderPreservingFocus();
  };
  const filters = menu.length ? h('div', { class: 'catalog-filters' },
    h('input', {
      type: 'search', id: 'catalog-search', class: 'catalog-search', placeholder: 'Search dishes', 'aria-label': 'Search dishes',
      value: filter.search, autocomplete: 'off', oninput: (event) => setFilter({ search: event.target.value }),
    }),
    h('select', { id: 'catalog-category', 'aria-label': 'Category', onchange: (event) => setFilter({ category: event.target.value }) },
      [ALL_ITEMS, ...categories].map((name) => h('option', { value: name, selected: name === category }, name))),
    h('span', { class: 'panel-note', id: 'catalog-count' },
      shown.length === menu.length ? `${menu.length} dishes` : `${shown.length} of ${menu.length} dishes`)) : null;
  return [
    panelHead('Menu catalog', 'Prices use your workspace currency. Changes apply to new orders.', null,
      [...tools, button('Add menu item', () => showMenuForm(), 'button small primary', { id: 'add-menu-item' })]),
    filters,
    menu.length && !shown.length ? empty('No dish matches', 'Try another word or choose All items.') : null,
    shown.length
      ? h('ul', { class: 'admin-list menu-admin-list' }, shown.map((item) => h('li', { class: 'admin-row', 'data-item': item.id },
        thumbnail(item),
        h('span', { class: 'admin-row-text' },
          h('strong', { class: 'admin-row-name' }, item.name),
          h('span', { class: 'admin-row-meta' }, item.category),
          ask('menu-overrides', item) ?? null),
        h('span', { class: 'admin-row-price' }, Number.isSafeInteger(item.price_minor) ? currency(item.price_minor) : '—'),
        h('span', { class: item.available ? 'tag tag-available' : 'tag tag-sold-out' }, item.available ? 'Available' : 'Sold out'),
        h('span', { class: 'admin-row-actions' },
          button('Edit', () => showMenuForm(item), 'button small ghost', { 'aria-label': `Edit ${item.name}` }),
          button('Retire', () => showDishRetire(item, true), 'button small ghost', { 'aria-label': `Retire ${item.name}` })))))
      : (menu.length ? null : empty('No dishes yet', 'Add your first dish, or import the whole menu from a CSV file.')),
    state.menuRetired.length ? [
      h('h4', { class: 'admin-subhead' }, `Retired dishes (${state.menuRetired.length})`),
      h('ul', { class: 'admin-list', id: 'menu-retired' }, state.menuRetired.map((item) => h('li', { class: 'admin-row admin-row-resting', 'data-item': item.id },
        h('span', { class: 'admin-row-text' },
          h('strong', { class: 'admin-row-name' }, item.name),
          h('span', { class: 'admin-row-meta' }, item.category)),
        h('span', { class: 'admin-row-price' }, Number.isSafeInteger(item.price_minor) ? currency(item.price_minor) : '—'),
        button('Restore', () => showDishRetire(item, false), 'button small ghost', { 'aria-label': `Restore ${item.name}` })))),
    ] : null,
  ];
}

registerAreaState('catalogFilter', () => ({ search: '', category: ALL_ITEMS }), { outlet: true });

registerSettingsPanel({ id: 'identity', order: 10, render: renderIdentity });
registerSettingsPanel({ id: 'tables', order: 20, render: renderTables });
registerSettingsPanel({ id: 'menu', order: 30, render: renderMenuCatalog });
