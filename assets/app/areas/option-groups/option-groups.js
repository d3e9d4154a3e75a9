// Option group administration: the workspace settings panel listing the
// add-on, size and combo groups, and the form that creates, edits and
// deletes them (owner and manager, where the authority supports options).
import { apiClient } from '../../../web/api.js';
import { parseMoney } from '../../../rules/core.js';
import { OPTION_KINDS, ruleLabel } from '../../../rules/options.js';
import { state } from '../../ground/state.js';
import { h, button, field, currency } from '../../ground/dom.js';
import { toast, showModal, closeModal } from '../../services/feedback.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { refresh } from '../../flows/refresh.js';
import { registerSettingsPanel } from '../../ground/registry.js';

const MAX_DISHES_SHOWN = 200;
const KIND_LABEL = Object.fromEntries(OPTION_KINDS.map((kind) => [kind.value, kind.label]));

function allowed() {
  const role = state.session?.user?.role;
  return (role === 'owner' || role === 'manager') && apiClient.supports('menu_options');
}

const amount = (value) => (Number.isSafeInteger(value) ? currency(value) : '—');

// Groups belong to an outlet: a list read for another one is never shown or edited.
let loadedFor = null;
let loading = false;

/** Reads the group list; a failed read keeps the list there was, silently. */
export async function loadOptionGroups() {
  if (!state.session || !allowed()) return;
  const outlet = state.outlet;
  loading = true;
  try {
    const answer = await api('/option-groups');
    state.optionGroups = Array.isArray(answer?.groups) ? answer.groups : [];
    loadedFor = outlet;
  } catch {
    if (loadedFor !== state.outlet) {
      state.optionGroups = [];
      loadedFor = state.outlet;
    }
  } finally {
    loading = false;
  }
  if (state.view === 'settings') renderPreservingFocus();
}

function choiceText(choice) {
  const delta = choice?.price_delta_minor;
  return Number.isSafeInteger(delta) && delta !== 0 ? `${choice.name} +${amount(delta)}` : String(choice?.name ?? '');
}

function groupRow(group) {
  const dishes = Array.isArray(group.menu_item_ids) ? group.menu_item_ids.length : 0;
  const choices = Array.isArray(group.choices) ? group.choices : [];
  return h('li', { class: 'option-group-row' },
    h('div', { class: 'og-text' },
      h('strong', {}, group.name),
      h('span', { class: 'og-detail' },
        [KIND_LABEL[group.kind] ?? group.kind, ruleLabel(group), choices.map(choiceText).join(', ')].join(' · '))),
    h('span', { class: 'og-dishes' }, `${dishes} ${dishes === 1 ? 'dish' : 'dishes'}${group.active === false ? ' · off' : ''}`),
    button('Edit', () => showOptionGroupForm(group), 'button small', { 'aria-label': `Edit ${group.name}` }));
}

/** The settings panel: heading, explanation and the list of groups. */
export function renderOptionGroupsPanel() {
  const current = loadedFor === state.outlet;
  if (!current && state.optionGroups && !loading) queueMicrotask(loadOptionGroups);
  const groups = current ? state.optionGroups : null;
  let list;
  if (!groups) list = h('p', { class: 'og-detail', role: 'status' }, 'Loading…');
  else if (!groups.length) {
    list = h('p', { class: 'og-detail' },
      'No groups yet. Example: a "Portion" size group with Half / Full on curries, or a "Meal drink" combo group on a burger meal.');
  } else list = h('ul', { class: 'option-group-list' }, groups.map(groupRow));
  return h('div', { class: 'option-groups' },
    h('div', { class: 'option-groups-head' },
      h('h3', {}, 'Add-ons, sizes & combos'),
      button('New group', () => showOptionGroupForm(), 'button primary small', { id: 'og-new' })),
    h('p', { class: 'option-groups-lead' },
      'Priced extras (cheese +₹30), sizes (Half / Full) and combo choices (pick a drink). Guests choose them on the POS, kiosk and QR menus; the kitchen sees every choice.'),
    list);
}

// Minor units as the two-decimal text a price box shows ("30.00"); '' for 0.
function priceText(delta) {
  if (!Number.isSafeInteger(delta) || delta === 0) return '';
  return `${Math.trunc(delta / 100)}.${String(Math.abs(delta % 100)).padStart(2, '0')}`;
}

function blankChoice() {
  return { id: '', name: '', price: '', menu_item_id: '' };
}

// The group form. One open form is `dialog`: { group (null for a new one),
// form (what the fields hold), body (the dialog's body, redrawn whole) }.

function formValues(group) {
  const editing = Boolean(group);
  return {
    name: group?.name ?? '',
    kind: group?.kind ?? 'addon',
    max: editing && Number.isSafeInteger(group.max_select) ? group.max_select : 3,
    required: editing ? (group.min_select ?? 0) > 0 : false,
    active: editing ? group.active !== false : true,
    choices: editing && Array.isArray(group.choices) && group.choices.length
      ? group.choices.map((c) => ({ id: c.id ?? '', name: c.name ?? '', price: priceText(c.price_delta_minor), menu_item_id: c.menu_item_id ?? '' }))
      : [blankChoice()],
    dishes: new Set(editing && Array.isArray(group.menu_item_ids) ? group.menu_item_ids : []),
    search: '',
    error: '',
  };
}

const dishesByName = () => [...state.menu].sort((a, b) => a.name.localeCompare(b.name));

function choiceRow(dialog, choice, i) {
  const { form } = dialog;
  const combo = form.kind === 'combo';
  return h('div', { class: `og-choice${combo ? '' : ' plain'}` },
    combo ? h('select', {
      id: `og-choice-dish-${i}`, 'aria-label': 'Dish for this choice',
      onchange: (event) => {
        choice.menu_item_id = event.target.value;
        const dish = state.menu.find((item) => item.id === choice.menu_item_id);
        if (dish && !choice.name.trim()) choice.name = dish.name;
        paint(dialog, `og-choice-dish-${i}`);
      },
    },
    h('option', { value: '', selected: !choice.menu_item_id }, '— not a dish —'),
    dishesByName().map((dish) => h('option', { value: dish.id, selected: dish.id === choice.menu_item_id }, `${dish.name} (${amount(dish.price_minor)})`))) : null,
    h('input', {
      id: `og-choice-name-${i}`, type: 'text', maxlength: 60, value: choice.name, 'aria-label': 'Choice name',
      placeholder: combo ? 'Name shown to guests' : 'Extra cheese',
      oninput: (event) => { choice.name = event.target.value; },
    }),
    h('input', {
      id: `og-choice-price-${i}`, type: 'text', inputmode: 'decimal', value: choice.price, 'aria-label': 'Extra price (₹)',
      placeholder: '0',
      oninput: (event) => { choice.price = event.target.value; },
    }),
    h('button', {
      type: 'button', id: `og-choice-remove-${i}`, class: 'icon-button', 'aria-label': 'Remove choice',
      disabled: form.choices.length <= 1,
      onclick: () => {
        form.choices.splice(i, 1);
        paint(dialog, 'og-add-choice');
      },
    }, '×'));
}

function dishList({ form }) {
  const needle = form.search.toLowerCase();
  const shown = state.menu.filter((dish) => `${dish.name} ${dish.category}`.toLowerCase().includes(needle)).slice(0, MAX_DISHES_SHOWN);
  return h('div', { class: 'og-dishes-list', id: 'og-dishes' }, shown.map((dish) => h('label', { class: 'og-dish' },
    h('input', {
      type: 'checkbox', id: `og-dish-${dish.id}`, checked: form.dishes.has(dish.id),
      onchange: (event) => {
        if (event.target.checked) form.dishes.add(dish.id);
        else form.dishes.delete(dish.id);
      },
    }), dish.name)));
}

// Name, type and, for add-ons, how many guests may pick.
function groupFields(dialog) {
  const { form } = dialog;
  const kind = OPTION_KINDS.find((k) => k.value === form.kind) ?? OPTION_KINDS[0];
  return [
    h('div', { class: 'og-row' },
      field('Group name', h('input', {
        id: 'og-name', type: 'text', required: true, maxlength: 60, value: form.name,
        placeholder: 'Extras / Portion / Meal drink',
        oninput: (event) => { form.name = event.target.value; },
      })),
      field('Type', h('select', {
        id: 'og-kind',
        onchange: (event) => {
          form.kind = event.target.value;
          paint(dialog, 'og-kind');
        },
      }, OPTION_KINDS.map((k) => h('option', { value: k.value, selected: k.value === form.kind }, k.label))), kind.explanation)),
    form.kind === 'addon' ? h('div', { class: 'og-row' },
      field('Guests may choose up to', h('input', {
        id: 'og-max', type: 'number', min: 1, max: 10, step: 1, required: true, value: String(form.max),
        oninput: (event) => { form.max = event.target.value; },
      })),
      h('label', { class: 'og-check' }, h('input', {
        type: 'checkbox', id: 'og-required', checked: form.required,
        onchange: (event) => { form.required = event.target.checked; },
      }), 'At least one is required')) : null,
  ];
}

function choicesFieldset(dialog) {
  const { form } = dialog;
  return h('fieldset', { class: 'option-group' },
    h('legend', {}, 'Choices and extra price (₹)'),
    h('div', { class: 'og-choices' }, form.choices.map((choice, i) => choiceRow(dialog, choice, i))),
    h('div', {}, button('Add choice', () => {
      form.choices.push(blankChoice());
      paint(dialog, `og-choice-name-${form.choices.length - 1}`);
    }, 'button small', { id: 'og-add-choice' })));
}

// A search keystroke redraws only the dish list.
function dishesFieldset(dialog) {
  const { form } = dialog;
  return h('fieldset', { class: 'option-group' },
    h('legend', {}, 'Use on these dishes'),
    h('input', {
      id: 'og-dish-search', class: 'og-dish-search', type: 'search', placeholder: 'Find dishes…', value: form.search,
      'aria-label': 'Find dishes',
      oninput: (event) => {
        form.search = event.target.value;
        dialog.body.querySelector('#og-dishes')?.replaceWith(dishList(dialog));
      },
    }),
    dishList(dialog));
}

function formContent(dialog) {
  const { form, group } = dialog;
  return h('form', { class: 'og-form', onsubmit: (event) => { event.preventDefault(); saveGroup(dialog, event.target); } },
    groupFields(dialog),
    choicesFieldset(dialog),
    dishesFieldset(dialog),
    h('label', { class: 'og-check' }, h('input', {
      type: 'checkbox', id: 'og-active', checked: form.active,
      onchange: (event) => { form.active = event.target.checked; },
    }), 'Active'),
    h('p', { class: 'form-error', role: 'alert', id: 'og-error' }, form.error),
    h('div', { class: 'dialog-actions' },
      group ? button('Delete group', () => removeGroup(dialog), 'button danger', { id: 'og-delete' }) : null,
      h('span', { class: 'spacer' }),
      button('Cancel', () => closeModal(), 'button ghost', { id: 'og-cancel' }),
      h('button', { type: 'submit', id: 'og-save', class: 'button primary' }, 'Save group')));
}

function paint(dialog, focusId) {
  dialog.body.replaceChildren(formContent(dialog));
  if (focusId) document.getElementById(focusId)?.focus({ preventScroll: true });
}

function showFormError(dialog, message) {
  dialog.form.error = message;
  const line = document.getElementById('og-error');
  if (line) line.textContent = message;
}

// The request body; throws the message for a choice without a name or a bad price.
function groupBody({ form, group }) {
  const combo = form.kind === 'combo';
  const choices = form.choices.map((choice) => {
    const text = choice.price.trim();
    const price = text === '' ? 0 : parseMoney(text);
    const name = choice.name.trim();
    if (!name) throw new Error('Every choice needs a name');
    const entry = { name, price_delta_minor: price, menu_item_id: combo ? choice.menu_item_id : '' };
    return choice.id ? { id: choice.id, ...entry } : entry;
  });
  const single = form.kind !== 'addon';
  const payload = {
    name: form.name.trim(),
    kind: form.kind,
    min_select: single ? 1 : (form.required ? 1 : 0),
    max_select: single ? 1 : Number(form.max),
    active: form.active,
    choices,
    menu_item_ids: state.menu.map((dish) => dish.id).filter((id) => form.dishes.has(id))
      .concat([...form.dishes].filter((id) => !state.menu.some((dish) => dish.id === id))),
  };
  if (group) payload.version = group.version;
  return payload;
}

// Sends a change of the groups; the answer's list replaces the shown one.
async function changeGroups(dialog, path, options, done) {
  state.mutation = true;
  showFormError(dialog, '');
  try {
    const answer = await api(path, options);
    if (Array.isArray(answer?.groups)) state.optionGroups = answer.groups;
    state.mutation = false;
    closeModal();
    toast(done);
    renderPreservingFocus();
    refresh(false);
  } catch (error) {
    state.mutation = false;
    showFormError(dialog, error?.message ?? String(error));
    // A save that lost to another change shows the groups as they are now.
    if (options.method !== 'DELETE' && error?.status === 409 && error.code !== 'scope_changed') loadOptionGroups();
  }
}

async function saveGroup(dialog, formElement) {
  if (state.mutation) return;
  if (!formElement.reportValidity()) return;
  let payload;
  try {
    payload = groupBody(dialog);
  } catch (error) {
    showFormError(dialog, error.message);
    return;
  }
  const { group } = dialog;
  await changeGroups(dialog, group ? `/option-groups/${encodeURIComponent(group.id)}` : '/option-groups',
    { method: group ? 'PATCH' : 'POST', body: payload }, `${payload.name} saved`);
}

async function removeGroup(dialog) {
  const { group } = dialog;
  if (state.mutation) return;
  if (!window.confirm(`Delete ${group.name}? Existing orders keep their choices.`)) return;
  await changeGroups(dialog, `/option-groups/${encodeURIComponent(group.id)}`, { method: 'DELETE' }, 'Group deleted');
}

/** The group form: a new group without an argument, else an edit of that group. */
export function showOptionGroupForm(group) {
  const dialog = { group: group ?? null, form: formValues(group), body: null };
  const shown = showModal(group ? `Edit ${group.name}` : 'New add-on group', formContent(dialog), true);
  dialog.body = shown.querySelector('.modal-body');
}

registerSettingsPanel({
  id: 'option-groups',
  order: 50,
  visible: allowed,
  load: loadOptionGroups,
  render: renderOptionGroupsPanel,
});
