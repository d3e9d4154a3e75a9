// The inventory dialogs. Each checks what was typed with the pure module and
// stays open while its change runs: a refusal, its own or the edge's, shows
// in the dialog with what was typed kept, and only a finished change closes it.
import {
  BASE_UNITS, MOVEMENT_KINDS, formatUnitQuantity, ingredientWriteBody, ingredientEditBody, purchaseRequestBody,
  purchaseRequestEditBody, receiptBody, stockMovementBody, recipeWriteBody, parseUnitQuantity,
} from '../../../rules/inventory.js';
import { transferBody } from '../../../rules/outlets.js';
import {
  formatQuantity, entryUnits, enteredQuantity, entryValue, purchaseUnitBody, requestQuantity,
} from '../../../rules/quantities.js';
import { state } from '../../ground/state.js';
import { h, button, field } from '../../ground/dom.js';
import { showFormDialog } from '../../services/form-dialog.js';
import { quantityEntry } from '../../services/quantity-entry.js';
import { runInventoryMutation, inventoryLocked, inventoryManager, encode } from './inventory-runner.js';

const MOVEMENT_LABELS = Object.freeze({
  adjustment: 'Stock correction / delivery',
  opening: 'Opening stock (first movement only)',
  waste: 'Waste / spoilage',
});

const activeIngredients = () => state.inventory.ingredients.filter((ingredient) => ingredient.active);
const ingredientById = (id) => state.inventory.ingredients.find((ingredient) => ingredient.id === id);

// A dialog form: `build` reads the typed values into a change or throws the
// message to show; the change runs with the dialog open.
function dialog(title, controls, submitLabel, build, { id, wide = false } = {}) {
  showFormDialog(title, {
    id, controls, submitLabel, wide, className: 'inventory-form',
    submit: async () => {
      if (inventoryLocked()) return { error: 'Another inventory change is still being saved.' };
      const change = build();
      const outcome = await runInventoryMutation(change.path, change.method, change.body,
        { description: change.description, dialog: true });
      return outcome?.refused ? { error: outcome.refused } : outcome;
    },
  });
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
  const unit = input({ id: 'ingredient-purchase-unit', maxlength: 31, 'aria-label': 'Purchase unit', placeholder: 'tin' });
  const amount = input({ id: 'ingredient-purchase-amount', inputmode: 'decimal' });
  const amountUnit = h('select', { id: 'ingredient-purchase-measure', 'aria-label': 'Measured in' });
  const conversion = () => (unit.value.trim() === ''
    ? { numerator: '', denominator: '' }
    : purchaseUnitBody(unit.value, amount.value, amountUnit.value, baseUnit.value));
  // A new ingredient's threshold may already be typed in the purchase unit being set up.
  const typedPurchase = () => {
    try {
      return unit.value.trim() === '' ? [] : [conversion()];
    } catch {
      return [];
    }
  };
  const stock = () => (editing ? ingredient : { base_unit: baseUnit.value, conversions: typedPurchase() });
  const enteredThreshold = (text, chosen) => enteredQuantity(text, chosen, stock(), { allowZero: true });
  const stored = editing ? entryValue(ingredient.reorder_threshold_micros, ingredient.base_unit) : { text: '0', unit: 'g' };
  const threshold = quantityEntry('ingredient-threshold', entryUnits(stock()), stored.unit, () => stock().base_unit,
    enteredThreshold, stored.text);
  threshold.quantity.id = 'ingredient-threshold';
  const refreshUnits = () => {
    const units = entryUnits(stock());
    const kept = units.some((entry) => entry.unit === threshold.unit.value) ? threshold.unit.value : units[0].unit;
    threshold.setUnits(units, kept);
  };
  const fillMeasures = () => amountUnit.replaceChildren(...entryUnits({ base_unit: baseUnit.value })
    .map((entry) => h('option', { value: entry.unit }, entry.unit)));
  fillMeasures();
  baseUnit.addEventListener('change', () => {
    fillMeasures();
    refreshUnits();
  });
  for (const control of [unit, amount]) control.addEventListener('input', refreshUnits);
  amountUnit.addEventListener('change', refreshUnits);
  const controls = [
    field('Ingredient name', name),
    field('Base unit', baseUnit),
    editing ? null : h('details', { class: 'inventory-conversion' },
      h('summary', {}, 'Optional purchase unit'),
      h('div', { class: 'inventory-entry' }, h('span', {}, '1'), unit, h('span', {}, '='), amount, amountUnit),
      note('Example: 1 tin = 2.5 kg, or 1 case = 12 each.')),
    field('Reorder threshold', threshold.element),
  ];
  const build = () => {
    const reorderThreshold = formatUnitQuantity(enteredThreshold(threshold.quantity.value, threshold.unit.value).baseMicros);
    if (editing) {
      return {
        path: `/inventory/ingredients/${encode(ingredient.id)}`, method: 'PATCH', description: 'Ingredient updated',
        body: ingredientEditBody({ name: name.value, reorderThreshold, version: ingredient.version }),
      };
    }
    const purchase = conversion();
    return {
      path: '/inventory/ingredients', method: 'POST', description: 'Ingredient created',
      body: ingredientWriteBody({
        name: name.value, baseUnit: baseUnit.value, reorderThreshold, conversionUnit: unit.value,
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
  const entered = (text, unit) => enteredQuantity(text, unit, ingredient, { signed: kind.value === 'adjustment' });
  const amount = quantityEntry('movement', entryUnits(ingredient), ingredient.base_unit, () => ingredient.base_unit, entered);
  const reason = input({ id: 'movement-reason', maxlength: 500 });
  dialog(`Record stock · ${ingredient.name}`, [
    note(`Current usable stock: ${formatQuantity(ingredient.available_micros, ingredient.base_unit)}. This creates an audited ledger movement; it does not rewrite history.`),
    field('Movement type', kind),
    field('Quantity', amount.element, 'Corrections may use a minus sign. Record spoilage as Waste instead.'),
    field('Reason', reason),
  ], 'Record movement', () => {
    const micros = entered(amount.quantity.value, amount.unit.value).baseMicros;
    const typed = micros < 0 ? `-${formatUnitQuantity(-micros)}` : formatUnitQuantity(micros);
    const body = stockMovementBody({ kind: kind.value, quantity: typed, reason: reason.value });
    return {
      path: `/inventory/ingredients/${encode(ingredient.id)}/adjustments`, method: 'POST', body,
      description: body.kind === 'waste' ? 'Waste recorded' : 'Stock recorded',
    };
  }, { id: 'movement-form' });
}

// The units a request may be typed in: those of stock entry, and the
// request's own unit when the ingredient no longer offers it.
function requestEntryUnits(ingredient, current) {
  const units = ingredient ? [...entryUnits(ingredient)] : [];
  if (current && !units.some((entry) => entry.unit === current)) units.push({ unit: current, label: current });
  return units;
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
  const chosen = () => ingredientById(ingredient.value);
  // Without its ingredient (an old request) the amount goes as typed, in its own unit.
  const convert = (text, unit) => {
    const stock = chosen();
    if (stock) return requestQuantity(text, unit, stock);
    return { quantityMicros: parseUnitQuantity(text), unit };
  };
  const amount = quantityEntry('request', requestEntryUnits(current, request?.unit), request?.unit ?? current?.base_unit,
    () => chosen()?.base_unit, convert, editing ? formatUnitQuantity(request.quantity_micros) : '');
  ingredient.addEventListener('change', () => amount.setUnits(requestEntryUnits(chosen()), chosen()?.base_unit));
  const notes = h('textarea', {
    id: 'request-notes', maxlength: 500, rows: 3, placeholder: 'Brand, pack size, supplier note…',
  }, request?.notes ?? '');
  dialog(editing ? 'Edit supply request' : 'Request supplies', [
    note(editing ? 'Editing the request does not change stock or record a receipt.'
      : 'This adds to the shared outlet list. It does not place an order or change stock.'),
    field('Ingredient', ingredient),
    field('Quantity', amount.element),
    field('Notes', notes),
  ], editing ? 'Save request' : 'Add request', () => {
    const typed = convert(amount.quantity.value, amount.unit.value);
    const quantity = formatUnitQuantity(typed.quantityMicros);
    return editing
      ? {
        path: `/supplies/purchase-requests/${encode(request.id)}`, method: 'PATCH', description: 'Supply request updated',
        body: purchaseRequestEditBody({ quantity, unit: typed.unit, notes: notes.value, version: request.version }),
      }
      : {
        path: '/supplies/purchase-requests', method: 'POST', description: 'Supply request added',
        body: purchaseRequestBody({ ingredientId: ingredient.value, quantity, unit: typed.unit, notes: notes.value }),
      };
  }, { id: 'request-form' });
}

export function showReceiptForm(request) {
  if (!inventoryManager() || inventoryLocked()) return;
  if (request.status !== 'purchased' && request.status !== 'partially_received') return;
  const stock = ingredientById(request.ingredient_id);
  // A request in the base unit takes its receipt in any unit of stock entry;
  // one in a purchase unit only in that unit, which the edge converts.
  const inBase = stock?.base_unit === request.unit;
  const units = inBase ? entryUnits(stock) : [{ unit: request.unit, label: request.unit }];
  const convert = (text, unit) => {
    if (!stock) throw new Error('Unknown ingredient.');
    return enteredQuantity(text, unit, stock);
  };
  const amount = quantityEntry('receipt', units, request.unit, () => stock?.base_unit, convert);
  const notes = input({ id: 'receipt-notes', maxlength: 500 });
  dialog(`Receive · ${request.ingredient_name}`, [
    note(`Record only what physically arrived${inBase ? '' : `, in ${request.unit}`}. Partial receipt keeps the request open. Repeating a confirmed receipt would overstate stock, so retries reuse one key.`),
    field('Quantity received', amount.element),
    field('Receipt note', notes),
  ], 'Record receipt', () => ({
    path: `/supplies/purchase-requests/${encode(request.id)}/receipts`, method: 'POST', description: 'Receipt recorded',
    body: receiptBody({
      quantity: inBase ? formatUnitQuantity(convert(amount.quantity.value, amount.unit.value).baseMicros) : amount.quantity.value,
      notes: notes.value,
    }),
  }), { id: 'receipt-form' });
}

// A recipe line is per one menu item, typed in the ingredient's base unit or
// in kg or l; purchase units are too coarse for a single dish.
const measureUnits = (ingredient) => (ingredient ? entryUnits({ base_unit: ingredient.base_unit }) : []);

export function showRecipeForm(item) {
  if (!inventoryManager() || inventoryLocked()) return;
  const recipe = state.inventory.recipes.get(item.id) ?? null;
  const rows = h('div', { class: 'recipe-rows' });
  const readers = new Map();
  const options = (selected) => {
    const list = activeIngredients().map((ingredient) => [ingredient.id, ingredient.name]);
    if (selected && !list.some(([id]) => id === selected)) {
      list.push([selected, ingredientById(selected)?.name ?? 'Unknown ingredient']);
    }
    return list;
  };
  let count = 0;
  const addRow = (line = null) => {
    count += 1;
    const ingredient = select({ class: 'recipe-ingredient', 'aria-label': 'Ingredient' }, options(line?.ingredient_id), line?.ingredient_id);
    const chosen = () => ingredientById(ingredient.value);
    const convert = (text, unit) => {
      const stock = chosen();
      if (!stock) throw new Error('Choose an ingredient.');
      return enteredQuantity(text, unit, { base_unit: stock.base_unit });
    };
    const amount = quantityEntry(`recipe-${count}`, measureUnits(chosen()), chosen()?.base_unit, () => chosen()?.base_unit, convert,
      line ? formatUnitQuantity(line.quantity_base_micros) : '');
    amount.quantity.classList.add('recipe-quantity');
    amount.unit.classList.add('recipe-unit');
    amount.quantity.setAttribute('aria-label', 'Quantity per dish');
    ingredient.addEventListener('change', () => amount.setUnits(measureUnits(chosen()), chosen()?.base_unit));
    const row = h('div', { class: 'recipe-row' },
      field('Ingredient', ingredient),
      field('Quantity per dish', amount.element),
      button('Remove', () => {
        readers.delete(row);
        row.remove();
      }, 'button small recipe-remove'));
    readers.set(row, () => {
      const name = chosen()?.name ?? 'Ingredient';
      try {
        const micros = convert(amount.quantity.value, amount.unit.value).baseMicros;
        return { ingredient_id: ingredient.value, quantity: formatUnitQuantity(micros) };
      } catch (failure) {
        throw new Error(`${name}: ${failure.message}`, { cause: failure });
      }
    });
    rows.append(row);
  };
  const lines = Array.isArray(recipe?.lines) ? recipe.lines : [];
  if (lines.length) lines.forEach(addRow);
  else addRow();
  const next = (Number.isSafeInteger(recipe?.version) ? recipe.version : 0) + 1;
  dialog(`Recipe · ${item.name}`, [
    note('Quantities are per one menu item. Saving creates a new active version; existing order snapshots do not change.'),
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
  const entered = (text, unit) => enteredQuantity(text, unit, ingredient);
  const amount = quantityEntry('transfer', entryUnits(ingredient), ingredient.base_unit, () => ingredient.base_unit, entered);
  const reason = input({ id: 'transfer-reason', maxlength: 500 });
  dialog(`Transfer ${ingredient.name}`, [
    note(`Moves usable stock out of this outlet and into the receiving outlet, with an audited movement on both sides. Usable here: ${formatQuantity(ingredient.available_micros, ingredient.base_unit)}.`),
    field('Receiving outlet', outlet),
    field('Quantity', amount.element),
    field('Reason', reason),
  ], 'Transfer stock', () => {
    const body = transferBody({
      toOutletId: outlet.value, ingredientId: ingredient.id,
      quantity: entered(amount.quantity.value, amount.unit.value).baseMicros, reason: reason.value,
    }, state.outlet);
    const name = others.find((o) => o.id === body.to_outlet_id)?.name || 'another outlet';
    return { path: '/inventory/transfers', method: 'POST', body, description: `Transferred ${ingredient.name} to ${name}` };
  }, { id: 'transfer-form' });
}
