// The inventory dialogs. Each checks what was typed with the pure module,
// shows a refusal in its own error line without sending anything, and closes
// itself just before its change starts.
import {
  BASE_UNITS, MOVEMENT_KINDS, formatUnitQuantity, ingredientWriteBody, ingredientEditBody, purchaseRequestBody,
  purchaseRequestEditBody, receiptBody, stockMovementBody, recipeWriteBody, requestUnits,
  parseUnitQuantity,
} from '../../../rules/inventory.js';
import { transferBody } from '../../../rules/outlets.js';
import { formatQuantity, entryUnits, enteredQuantity, purchaseUnitBody } from '../../../rules/quantities.js';
import { state } from '../../ground/state.js';
import { h, button, field } from '../../ground/dom.js';
import { showModal, closeModal } from '../../services/feedback.js';
import { runInventoryMutation, inventoryLocked, inventoryManager, encode } from './inventory-runner.js';

const MOVEMENT_LABELS = Object.freeze({
  adjustment: 'Stock correction / delivery',
  opening: 'Opening stock (first movement only)',
  waste: 'Waste / spoilage',
});

const activeIngredients = () => state.inventory.ingredients.filter((ingredient) => ingredient.active);
const ingredientById = (id) => state.inventory.ingredients.find((ingredient) => ingredient.id === id);

// A dialog form: `build` reads the typed values into a change or throws the
// message to show; the dialog closes and the change starts.
function dialog(title, controls, submitLabel, build, { id, wide = false } = {}) {
  const error = h('p', { class: 'form-error', role: 'alert' });
  const submit = (event) => {
    event.preventDefault();
    if (inventoryLocked()) return;
    let change;
    try {
      change = build();
    } catch (failure) {
      error.textContent = failure.message;
      return;
    }
    closeModal();
    runInventoryMutation(change.path, change.method, change.body, { description: change.description });
  };
  const content = h('form', { class: 'dialog-form inventory-form', id, novalidate: true, onsubmit: submit },
    controls,
    error,
    h('div', { class: 'dialog-actions' },
      button('Cancel', () => closeModal()),
      h('button', { type: 'submit', class: 'button primary', id: id ? `${id}-submit` : undefined }, submitLabel)));
  showModal(title, content, wide);
}

const input = (props) => h('input', { autocomplete: 'off', ...props });
const select = (props, options, selected) => h('select', props,
  options.map(([value, label]) => h('option', { value, selected: value === selected }, label)));
const note = (text) => h('p', { class: 'panel-note' }, text);

export function showIngredientForm(ingredient = null) {
  if (!inventoryManager() || inventoryLocked()) return;
  const editing = Boolean(ingredient);
  const name = input({ id: 'ingredient-name', maxlength: 100, value: ingredient?.name ?? '' });
  const baseUnit = select({ id: 'ingredient-unit', disabled: editing }, BASE_UNITS.map((unit) => [unit, unit]),
    ingredient?.base_unit ?? 'g');
  const threshold = input({
    id: 'ingredient-threshold', inputmode: 'decimal',
    value: editing ? formatUnitQuantity(ingredient.reorder_threshold_micros) : '0',
  });
  const unit = input({ id: 'ingredient-purchase-unit', maxlength: 31, 'aria-label': 'Purchase unit', placeholder: 'tin' });
  const amount = input({ id: 'ingredient-purchase-amount', inputmode: 'decimal' });
  const amountUnit = h('select', { id: 'ingredient-purchase-measure', 'aria-label': 'Measured in' });
  const fillMeasures = () => amountUnit.replaceChildren(...entryUnits({ base_unit: baseUnit.value })
    .map((entry) => h('option', { value: entry.unit }, entry.unit)));
  fillMeasures();
  baseUnit.addEventListener('change', fillMeasures);
  const controls = [
    field('Ingredient name', name),
    field('Base unit', baseUnit),
    field(editing ? `Reorder threshold (${ingredient.base_unit})` : 'Reorder threshold', threshold),
    editing ? null : h('details', { class: 'inventory-conversion' },
      h('summary', {}, 'Optional purchase unit'),
      h('div', { class: 'inventory-entry' }, h('span', {}, '1'), unit, h('span', {}, '='), amount, amountUnit),
      note('Example: 1 tin = 2.5 kg, or 1 case = 12 each.')),
  ];
  const conversion = () => (unit.value.trim() === ''
    ? { numerator: '', denominator: '' }
    : purchaseUnitBody(unit.value, amount.value, amountUnit.value, baseUnit.value));
  const build = () => {
    if (editing) {
      return {
        path: `/inventory/ingredients/${encode(ingredient.id)}`, method: 'PATCH', description: 'Ingredient updated',
        body: ingredientEditBody({ name: name.value, reorderThreshold: threshold.value, version: ingredient.version }),
      };
    }
    const purchase = conversion();
    return {
      path: '/inventory/ingredients', method: 'POST', description: 'Ingredient created',
      body: ingredientWriteBody({
        name: name.value, baseUnit: baseUnit.value, reorderThreshold: threshold.value, conversionUnit: unit.value,
        conversionNumerator: purchase.numerator, conversionDenominator: purchase.denominator,
      }),
    };
  };
  dialog(editing ? 'Edit ingredient' : 'Add ingredient', controls, editing ? 'Save ingredient' : 'Create ingredient', build,
    { id: 'ingredient-form' });
}

export function showAdjustmentForm(ingredient) {
  if (!inventoryManager() || inventoryLocked() || !ingredient.active) return;
  const kind = select({ id: 'movement-kind' }, MOVEMENT_KINDS.map((value) => [value, MOVEMENT_LABELS[value]]), 'adjustment');
  const quantity = input({ id: 'movement-quantity', inputmode: 'decimal' });
  const unit = select({ id: 'movement-unit', 'aria-label': 'Unit' },
    entryUnits(ingredient).map((entry) => [entry.unit, entry.label]), ingredient.base_unit);
  const beside = h('span', { class: 'panel-note', id: 'movement-base', 'aria-live': 'polite' });
  const reason = input({ id: 'movement-reason', maxlength: 500 });
  const entered = () => enteredQuantity(quantity.value, unit.value, ingredient, { signed: kind.value === 'adjustment' });
  const show = () => {
    try {
      beside.textContent = unit.value === ingredient.base_unit ? '' : entered().shown;
    } catch {
      beside.textContent = '';
    }
  };
  quantity.addEventListener('input', show);
  unit.addEventListener('change', show);
  dialog(`Record stock · ${ingredient.name}`, [
    note(`Current usable stock: ${formatQuantity(ingredient.available_micros, ingredient.base_unit)}. This creates an audited ledger movement; it does not rewrite history.`),
    field('Movement type', kind),
    field('Quantity', h('div', { class: 'inventory-entry' }, quantity, unit, beside),
      'Corrections may use a minus sign. Record spoilage as Waste instead.'),
    field('Reason', reason),
  ], 'Record movement', () => {
    const micros = entered().baseMicros;
    const typed = micros < 0 ? `-${formatUnitQuantity(-micros)}` : formatUnitQuantity(micros);
    const body = stockMovementBody({ kind: kind.value, quantity: typed, reason: reason.value });
    return {
      path: `/inventory/ingredients/${encode(ingredient.id)}/adjustments`, method: 'POST', body,
      description: body.kind === 'waste' ? 'Waste recorded' : 'Stock recorded',
    };
  }, { id: 'movement-form' });
}

export function showPurchaseRequestForm(request = null) {
  const editing = Boolean(request);
  if (inventoryLocked() || (editing && !inventoryManager())) return;
  const choices = activeIngredients();
  if (!editing && choices.length === 0) return;
  const current = editing ? ingredientById(request.ingredient_id) : choices[0];
  const ingredientOptions = editing
    ? [[request.ingredient_id, request.ingredient_name]]
    : choices.map((ingredient) => [ingredient.id, ingredient.name]);
  const ingredient = select({ id: 'request-ingredient', disabled: editing }, ingredientOptions, current?.id);
  const unit = h('select', { id: 'request-unit' });
  const fillUnits = (chosen, selected) => {
    const units = requestUnits(chosen);
    if (selected && !units.includes(selected)) units.push(selected);
    unit.replaceChildren(...units.map((value) => h('option', { value, selected: value === selected }, value)));
  };
  fillUnits(current, request?.unit ?? current?.base_unit);
  ingredient.addEventListener('change', () => {
    const chosen = ingredientById(ingredient.value);
    fillUnits(chosen, chosen?.base_unit);
  });
  const quantity = input({
    id: 'request-quantity', inputmode: 'decimal', value: editing ? formatUnitQuantity(request.quantity_micros) : '',
  });
  const notes = h('textarea', {
    id: 'request-notes', maxlength: 500, rows: 3, placeholder: 'Brand, pack size, supplier note…',
  }, request?.notes ?? '');
  dialog(editing ? 'Edit supply request' : 'Request supplies', [
    note(editing ? 'Editing the request does not change stock or record a receipt.'
      : 'This adds to the shared outlet list. It does not place an order or change stock.'),
    field('Ingredient', ingredient),
    field('Quantity', quantity),
    field('Unit', unit),
    field('Notes', notes),
  ], editing ? 'Save request' : 'Add request', () => (editing
    ? {
      path: `/supplies/purchase-requests/${encode(request.id)}`, method: 'PATCH', description: 'Supply request updated',
      body: purchaseRequestEditBody({ quantity: quantity.value, unit: unit.value, notes: notes.value, version: request.version }),
    }
    : {
      path: '/supplies/purchase-requests', method: 'POST', description: 'Supply request added',
      body: purchaseRequestBody({ ingredientId: ingredient.value, quantity: quantity.value, unit: unit.value, notes: notes.value }),
    }), { id: 'request-form' });
}

export function showReceiptForm(request) {
  if (!inventoryManager() || inventoryLocked()) return;
  if (request.status !== 'purchased' && request.status !== 'partially_received') return;
  const quantity = input({ id: 'receipt-quantity', inputmode: 'decimal' });
  const notes = input({ id: 'receipt-notes', maxlength: 500 });
  const stock = ingredientById(request.ingredient_id);
  const beside = h('span', { class: 'panel-note', id: 'receipt-base', 'aria-live': 'polite' });
  quantity.addEventListener('input', () => {
    try {
      beside.textContent = stock && request.unit !== stock.base_unit ? enteredQuantity(quantity.value, request.unit, stock).shown : '';
    } catch {
      beside.textContent = '';
    }
  });
  dialog(`Receive · ${request.ingredient_name}`, [
    note(`Record only what physically arrived, in ${request.unit}. Partial receipt keeps the request open. Repeating a confirmed receipt would overstate stock, so retries reuse one key.`),
    field(`Quantity received (${request.unit})`, h('div', { class: 'inventory-entry' }, quantity, beside)),
    field('Receipt note', notes),
  ], 'Record receipt', () => ({
    path: `/supplies/purchase-requests/${encode(request.id)}/receipts`, method: 'POST', description: 'Receipt recorded',
    body: receiptBody({ quantity: quantity.value, notes: notes.value }),
  }), { id: 'receipt-form' });
}

export function showRecipeForm(item) {
  if (!inventoryManager() || inventoryLocked()) return;
  const recipe = state.inventory.recipes.get(item.id) ?? null;
  const rows = h('div', { class: 'recipe-rows' });
  const readers = new Map();
  const options = (selected) => {
    const list = activeIngredients().map((ingredient) => [ingredient.id, `${ingredient.name} (${ingredient.base_unit})`]);
    if (selected && !list.some(([id]) => id === selected)) {
      list.push([selected, ingredientById(selected)?.name ?? 'Unknown ingredient']);
    }
    return list;
  };
  const addRow = (line = null) => {
    const ingredient = select({ class: 'recipe-ingredient', 'aria-label': 'Ingredient' }, options(line?.ingredient_id), line?.ingredient_id);
    const quantity = input({
      class: 'recipe-quantity', inputmode: 'decimal', 'aria-label': 'Base-unit quantity per dish',
      value: line ? formatUnitQuantity(line.quantity_base_micros) : '',
    });
    const row = h('div', { class: 'recipe-row' },
      field('Ingredient', ingredient),
      field('Base-unit quantity per dish', quantity),
      button('Remove', () => {
        readers.delete(row);
        row.remove();
      }, 'button small recipe-remove'));
    readers.set(row, () => ({ ingredient_id: ingredient.value, quantity: quantity.value }));
    rows.append(row);
  };
  const lines = Array.isArray(recipe?.lines) ? recipe.lines : [];
  if (lines.length) lines.forEach(addRow);
  else addRow();
  const next = (Number.isSafeInteger(recipe?.version) ? recipe.version : 0) + 1;
  dialog(`Recipe · ${item.name}`, [
    note('Quantities are per one menu item, in each ingredient’s base unit. Saving creates a new active version; existing order snapshots do not change.'),
    rows,
    button('Add ingredient', () => addRow(), 'button small', { id: 'recipe-add-row' }),
  ], 'Activate new recipe', () => ({
    path: `/inventory/recipes/${encode(item.id)}`, method: 'POST', description: `Recipe v${next} activated`,
    body: recipeWriteBody([...rows.children].map((row) => readers.get(row)())),
  }), { id: 'recipe-form', wide: true });
}

// Usable stock to another outlet of the session, through the runner like
// any stock change: locked, keyed, and retried with the same key.
export function showTransferForm(ingredient) {
  if (!inventoryManager() || inventoryLocked() || !ingredient.active) return;
  const others = (state.session?.outlets ?? []).filter((outlet) => outlet.id !== state.outlet);
  const outlet = select({ id: 'transfer-outlet' }, others.map((o) => [o.id, o.name]), others[0]?.id);
  const quantity = input({ id: 'transfer-quantity', inputmode: 'decimal' });
  const reason = input({ id: 'transfer-reason', maxlength: 500 });
  dialog(`Transfer ${ingredient.name}`, [
    note(`Moves usable stock out of this outlet and into the receiving outlet, with an audited movement on both sides. Usable here: ${formatUnitQuantity(ingredient.available_micros, ingredient.base_unit)}.`),
    field('Receiving outlet', outlet),
    field(`Quantity (${ingredient.base_unit})`, quantity),
    field('Reason', reason),
  ], 'Transfer stock', () => {
    const body = transferBody({
      toOutletId: outlet.value, ingredientId: ingredient.id, quantity: parseUnitQuantity(quantity.value), reason: reason.value,
    }, state.outlet);
    const name = others.find((o) => o.id === body.to_outlet_id)?.name || 'another outlet';
    return { path: '/inventory/transfers', method: 'POST', body, description: `Transferred ${ingredient.name} to ${name}` };
  }, { id: 'transfer-form' });
}
