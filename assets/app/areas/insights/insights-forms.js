// The plan and waste dialogs and the targets form. Plans and targets are
// plain settings (saving twice sets the same values); waste is a ledger
// entry sent with a fresh key and never resent on its own.
import { newKey } from '../../../rules/core.js';
import {
  INGREDIENT_CATEGORIES, WASTE_REASONS, costUnitLabel, minorToRupees, planBody, targetsBody, wasteBody,
} from '../../../rules/insights.js';
import { formatUnitQuantity } from '../../../rules/inventory.js';
import { entryUnits, enteredQuantity } from '../../../rules/quantities.js';
import { state } from '../../ground/state.js';
import { h, button, field } from '../../ground/dom.js';
import { showModal, closeModal, toast } from '../../services/feedback.js';
import { quantityEntry } from '../../services/quantity-entry.js';
import { renderPreservingFocus } from '../../ground/render.js';
import { api } from '../../services/requests.js';
import { readable } from '../../../rules/core.js';
import { loadInsights } from './insights-load.js';

const input = (props) => h('input', { autocomplete: 'off', ...props });
const select = (props, options, selected) => h('select', props,
  options.map(([value, label]) => h('option', { value, selected: value === selected }, label)));

// Runs one of the screen's writes under `busy`; `done` follows a success.
async function write(send, { onError, done }) {
  const ins = state.insights;
  if (ins.busy) return;
  ins.busy = true;
  renderPreservingFocus();
  try {
    await send();
  } catch (error) {
    if (state.insights === ins) onError(error);
    return;
  } finally {
    ins.busy = false;
    renderPreservingFocus();
  }
  done();
  loadInsights();
}

function dialogForm(id, controls, submitLabel, submit) {
  const error = h('p', { class: 'form-error', role: 'alert', id: `${id}-error` });
  const form = h('form', {
    class: 'dialog-form', id, novalidate: true,
    onsubmit: (event) => { event.preventDefault(); submit((message) => { error.textContent = message; }); },
  }, controls, error, h('div', { class: 'dialog-actions' },
    button('Cancel', () => closeModal()),
    h('button', { type: 'submit', class: 'button primary', id: `${id}-submit` }, submitLabel)));
  return form;
}

export function showPlanForm(ingredient) {
  if (state.insights.busy) return;
  const plan = ingredient.plan ?? {};
  const unit = costUnitLabel(ingredient.base_unit);
  const cost = input({ id: 'plan-cost', inputmode: 'decimal', required: true, value: plan.cost_minor ? minorToRupees(plan.cost_minor) : '' });
  const estimate = input({ id: 'plan-estimate', type: 'checkbox', checked: Boolean(plan.cost_is_estimate) });
  const category = select({ id: 'plan-category' }, INGREDIENT_CATEGORIES.map((c) => [c, readable(c)]), plan.category);
  const lead = input({ id: 'plan-lead', inputmode: 'numeric', value: String(plan.lead_time_days ?? '') });
  const par = input({ id: 'plan-par', inputmode: 'numeric', value: String(plan.par_days ?? '') });
  const shelf = input({ id: 'plan-shelf', inputmode: 'numeric', value: String(plan.shelf_life_days ?? '') });
  const vendor = input({ id: 'plan-vendor', maxlength: 100, value: plan.vendor ?? '' });
  const form = dialogForm('plan-form', [
    field(`Cost price per ${unit} (\u20B9)`, cost, 'Use the latest supplier bill. Dish costs update immediately.'),
    h('label', { class: 'check' }, estimate, h('span', {}, 'This price is an estimate')),
    field('Category', category),
    field('Delivery lead time (days)', lead),
    field('Days of stock to hold', par),
    field('Shelf life (days, 0 = long)', shelf),
    field('Usual vendor', vendor),
  ], 'Save', (showError) => {
    let body;
    try {
      body = planBody({
        category: category.value, cost: cost.value, estimate: estimate.checked, leadTime: lead.value,
        parDays: par.value, shelfLife: shelf.value, vendor: vendor.value,
      });
    } catch (error) {
      showError(error.message);
      return;
    }
    write(() => api(`/insights/ingredients/${encodeURIComponent(ingredient.id)}`, { method: 'PUT', body }), {
      onError: (error) => showError(error?.message ?? String(error)),
      done: () => { closeModal(); toast('Ingredient price saved'); },
    });
  });
  showModal(`Cost & planning · ${ingredient.name}`, form);
}

export function renderTargetsForm() {
  const ins = state.insights;
  const f = ins.foodCost;
  const target = input({ id: 'targets-percent', inputmode: 'decimal', value: f.target_food_cost_bp ? String(f.target_food_cost_bp / 100) : '' });
  const sales = input({
    id: 'targets-sales', inputmode: 'decimal', placeholder: 'Optional',
    value: f.monthly_sales_target_minor ? minorToRupees(f.monthly_sales_target_minor) : '',
  });
  const error = h('p', { class: 'form-error', role: 'alert', id: 'targets-error' }, ins.targetsError ?? '');
  return h('form', {
    class: 'insights-targets', id: 'targets-form', novalidate: true,
    onsubmit: (event) => {
      event.preventDefault();
      let body;
      try {
        body = targetsBody({ targetPercent: target.value, monthlySales: sales.value });
      } catch (failure) {
        error.textContent = failure.message;
        return;
      }
      ins.targetsError = '';
      write(() => api('/insights/targets', { method: 'PUT', body }), {
        onError: (failure) => { ins.targetsError = failure?.message ?? String(failure); },
        done: () => toast('Targets saved'),
      });
    },
  },
  h('h3', {}, 'Targets'),
  h('div', { class: 'insights-target-fields' },
    field('Target food cost (%)', target, 'Cafés usually aim for 25–32%.'),
    field('Monthly sales target (\u20B9)', sales, 'Budget = sales target × food cost target.')),
  error,
  h('button', { type: 'submit', class: 'button primary', id: 'targets-submit', disabled: ins.busy }, 'Save targets'));
}

export function showWasteForm() {
  const ins = state.insights;
  if (ins.busy || state.mutation) return;
  const active = (ins.costing?.ingredients ?? []).filter((i) => i.active);
  if (!active.length) {
    toast('Add ingredients first');
    return;
  }
  const ingredient = select({ id: 'waste-ingredient' }, active.map((i) => [i.id, i.name]), active[0].id);
  const chosen = () => active.find((i) => i.id === ingredient.value);
  const units = () => entryUnits({ base_unit: chosen().base_unit });
  const entered = (text, unit) => enteredQuantity(text, unit, { base_unit: chosen().base_unit });
  const amount = quantityEntry('waste', units(), active[0].base_unit, () => chosen().base_unit, entered);
  ingredient.addEventListener('change', () => amount.setUnits(units(), chosen().base_unit));
  const reason = select({ id: 'waste-reason' }, WASTE_REASONS.map((r) => [r, r]), WASTE_REASONS[0]);
  const note = input({ id: 'waste-note', maxlength: 200, placeholder: 'What happened (optional)' });
  const form = dialogForm('waste-form', [
    field('Ingredient', ingredient),
    field('Quantity', amount.element),
    field('Reason', reason),
    field('Note', note),
  ], 'Log waste', (showError) => {
    let body;
    try {
      const quantity = formatUnitQuantity(entered(amount.quantity.value, amount.unit.value).baseMicros);
      body = wasteBody({ quantity, reason: reason.value, note: note.value });
    } catch (error) {
      showError(error.message);
      return;
    }
    const path = `/inventory/ingredients/${encodeURIComponent(ingredient.value)}/adjustments`;
    write(() => api(path, { method: 'POST', key: newKey(), body }), {
      onError: (error) => showError(error?.uncertain
        ? 'This may already have been saved. Refresh before logging it again.'
        : error?.message ?? String(error)),
      done: () => {
        closeModal();
        toast('Waste logged');
      },
    });
  });
  showModal('Log waste', form);
}
