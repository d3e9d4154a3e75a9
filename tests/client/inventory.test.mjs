import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  canManageInventory, parseUnitQuantity, parseSignedUnitQuantity, formatUnitQuantity,
  ingredientModel, purchaseRequestModel, recipeResult, ingredientWriteBody, ingredientEditBody,
  purchaseRequestBody, purchaseRequestEditBody, receiptBody, stockMovementBody, recipeWriteBody,
  inventoryMutationRequest, menuInventoryState, receivedPercent, inventorySummary, sortedRequests,
  FORMAT_MESSAGE, POSITIVE_MESSAGE, NON_NEGATIVE_MESSAGE,
} from '../../assets/rules/inventory.js';

const error = (message) => ({ message });

describe('unit quantities', () => {
  test('parse exactly, refusing what is not a plain decimal', () => {
    const cases = [
      ['2', 2_000_000], ['0.5', 500_000], ['1.000001', 1_000_001], ['0.000001', 1], [' 12.25 ', 12_250_000],
      ['9007199254.740991', Number.MAX_SAFE_INTEGER],
      ['9007199254.740992', error(POSITIVE_MESSAGE)],
      ['0', error(POSITIVE_MESSAGE)], ['0.000000', error(POSITIVE_MESSAGE)],
      ['0.0000001', error(FORMAT_MESSAGE)], ['007', error(FORMAT_MESSAGE)], ['01', error(FORMAT_MESSAGE)],
      ['1.', error(FORMAT_MESSAGE)], ['.5', error(FORMAT_MESSAGE)], ['1e3', error(FORMAT_MESSAGE)],
      ['-1', error(FORMAT_MESSAGE)], ['+1', error(FORMAT_MESSAGE)], ['1,000', error(FORMAT_MESSAGE)],
      ['', error(FORMAT_MESSAGE)], [undefined, error(FORMAT_MESSAGE)],
    ];
    for (const [typed, expected] of cases) {
      if (typeof expected === 'number') assert.equal(parseUnitQuantity(typed), expected, String(typed));
      else assert.throws(() => parseUnitQuantity(typed), expected, String(typed));
    }
  });

  test('zero only where allowed, with its own message', () => {
    assert.equal(parseUnitQuantity('0', { allowZero: true }), 0);
    assert.throws(() => parseUnitQuantity('9007199254.740992', { allowZero: true }), error(NON_NEGATIVE_MESSAGE));
  });

  test('signed corrections', () => {
    const cases = [
      ['-0.5', -500_000], ['- 5', -5_000_000], ['3', 3_000_000], [' -1.25 ', -1_250_000],
      ['-0', error(POSITIVE_MESSAGE)], ['-', error(FORMAT_MESSAGE)], ['+5', error(FORMAT_MESSAGE)], ['--5', error(FORMAT_MESSAGE)],
    ];
    for (const [typed, expected] of cases) {
      if (typeof expected === 'number') assert.equal(parseSignedUnitQuantity(typed), expected, typed);
      else assert.throws(() => parseSignedUnitQuantity(typed), expected, typed);
    }
  });

  test('format, and formatting then parsing returns the same micros', () => {
    const cases = [
      [1_500_000, 'g', '1.5 g'], [0, '', '0'], [1_000_001, '', '1.000001'], [250_000_000, 'each', '250 each'],
      [1, 'ml', '0.000001 ml'], [Number.MAX_SAFE_INTEGER, '', '9007199254.740991'],
    ];
    for (const [micros, unit, text] of cases) {
      assert.equal(formatUnitQuantity(micros, unit), text);
      if (micros > 0) assert.equal(parseUnitQuantity(formatUnitQuantity(micros)), micros);
    }
    for (const bad of [-1, 1.5, '5', null, 2 ** 53]) assert.throws(() => formatUnitQuantity(bad), error('Quantity was invalid.'));
  });
});

const ingredient = (fields = {}) => ({
  id: 'ing_paneer', name: 'Paneer', base_unit: 'g', reorder_threshold_micros: 500_000_000, on_hand_micros: 2_000_000_000,
  reserved_micros: 200_000_000, available_micros: 1_800_000_000, active: true, version: 3,
  conversions: [{ unit: 'kg', numerator: 1000, denominator: 1 }], ...fields,
});
const request = (fields = {}) => ({
  id: 'pr_1', ingredient_id: 'ing_paneer', ingredient_name: 'Paneer', quantity_micros: 2_000_000, unit: 'kg',
  requested_base_micros: 2_000_000_000, received_base_micros: 0, status: 'requested', notes: 'Fresh', requested_by: 'Rohan',
  created_at: '2026-12-15T10:00:00Z', updated_at: '2026-12-15T10:00:00Z', version: 1, ...fields,
});

describe('records read from the edge', () => {
  test('an ingredient is checked and frozen', () => {
    const record = ingredientModel(ingredient({ name: '  Paneer ', extra: 'dropped' }));
    assert.equal(record.name, 'Paneer');
    assert.equal(record.extra, undefined);
    assert.ok(Object.isFrozen(record) && Object.isFrozen(record.conversions) && Object.isFrozen(record.conversions[0]));
    assert.equal(ingredientModel(ingredient({ active: 'true', conversions: 'kg' })).active, false);
    assert.deepEqual(ingredientModel(ingredient({ conversions: undefined })).conversions, []);
  });

  test('the first bad ingredient field names itself', () => {
    const cases = [
      [null, 'Ingredient unit was invalid.'],
      [ingredient({ base_unit: 'kg', id: '' }), 'Ingredient unit was invalid.'],
      [ingredient({ id: '', name: '' }), 'Ingredient ID is required and must be 160 characters or fewer.'],
      [ingredient({ name: 'a\tb' }), 'Ingredient name is required and must be 100 characters or fewer.'],
      [ingredient({ name: 'x'.repeat(101) }), 'Ingredient name is required and must be 100 characters or fewer.'],
      [ingredient({ reorder_threshold_micros: '5' }), 'Reorder threshold was invalid.'],
      [ingredient({ available_micros: -1 }), 'Available quantity was invalid.'],
      [ingredient({ version: 0 }), 'Ingredient version was invalid.'],
      [ingredient({ conversions: [{ unit: 'kg', numerator: 0, denominator: 1 }] }), 'Conversion numerator was invalid.'],
    ];
    for (const [record, message] of cases) assert.throws(() => ingredientModel(record), error(message), message);
  });

  test('an emoji name counts by code points', () => {
    assert.equal(ingredientModel(ingredient({ name: '🧀'.repeat(100) })).name.length, 200);
  });

  test('a request is checked, its free text cut rather than refused', () => {
    const record = purchaseRequestModel(request({ notes: `line one\n${'x'.repeat(600)}`, requested_by: null }));
    assert.equal(record.notes.length, 500);
    assert.ok(record.notes.includes('\n'));
    assert.equal(record.requested_by, '');
    assert.ok(Object.isFrozen(record));
    const cases = [
      [request({ status: 'lost', id: '' }), 'Purchase request status was invalid.'],
      [request({ quantity_micros: 0 }), 'Requested quantity was invalid.'],
      [request({ received_base_micros: 1.5 }), 'Received base quantity was invalid.'],
      [request({ unit: '' }), 'Purchase unit is required and must be 40 characters or fewer.'],
    ];
    for (const [record, message] of cases) assert.throws(() => purchaseRequestModel(record), error(message), message);
  });

  test('a recipe comes from its member, the answer itself, or nowhere', () => {
    const recipe = { menu_item_id: 'm1', version: 2, lines: [] };
    assert.equal(recipeResult({ recipe }), recipe);
    assert.equal(recipeResult(recipe), recipe);
    assert.equal(recipeResult({ error: 'none' }), null);
    assert.equal(recipeResult(null), null);
  });
});

describe('request bodies', () => {
  const typedIngredient = (fields = {}) => ({
    name: 'Paneer', baseUnit: 'g', reorderThreshold: '0', conversionUnit: 'kg', conversionNumerator: '1000',
    conversionDenominator: '1', ...fields,
  });

  test('an ingredient body converts and orders its checks', () => {
    assert.deepEqual(ingredientWriteBody(typedIngredient({ reorderThreshold: '500' })), {
      name: 'Paneer', base_unit: 'g', reorder_threshold_micros: 500_000_000,
      conversions: [{ unit: 'kg', numerator: 1000, denominator: 1 }],
    });
    assert.deepEqual(ingredientWriteBody(typedIngredient({ conversionUnit: ' ', conversionNumerator: 'x' })).conversions, []);
    const cases = [
      [{ baseUnit: 'kg', name: '' }, 'Choose grams, millilitres, or each as the base unit.'],
      [{ conversionNumerator: '1.5', name: '' }, 'Conversion numerator was invalid.'],
      [{ conversionDenominator: '', name: '' }, 'Conversion denominator was invalid.'],
      [{ name: ' ' }, 'Ingredient name is required and must be 100 characters or fewer.'],
      [{ reorderThreshold: '-1' }, FORMAT_MESSAGE],
    ];
    for (const [fields, message] of cases) assert.throws(() => ingredientWriteBody(typedIngredient(fields)), error(message), message);
  });

  test('an ingredient edit keeps its version and allows a zero threshold', () => {
    assert.deepEqual(ingredientEditBody({ name: ' Paneer ', reorderThreshold: '0', version: 4 }),
      { name: 'Paneer', reorder_threshold_micros: 0, version: 4 });
  });

  test('notes with a line break: refused on a new request, sent as typed on an edit', () => {
    const notes = 'Amul brand\nno substitutes';
    assert.throws(() => purchaseRequestBody({ ingredientId: 'ing_paneer', quantity: '2', unit: 'kg', notes }),
      error('Notes must be 500 characters or fewer.'));
    assert.deepEqual(purchaseRequestEditBody({ quantity: '2', unit: 'kg', notes: ` ${notes} `, version: 2 }),
      { quantity_micros: 2_000_000, unit: 'kg', notes, version: 2 });
  });

  test('a request body checks notes first, then ingredient, quantity and unit', () => {
    const typed = (fields) => ({ ingredientId: 'ing_paneer', quantity: '1.5', unit: 'kg', notes: ' Fresh ', ...fields });
    assert.deepEqual(purchaseRequestBody(typed({})),
      { ingredient_id: 'ing_paneer', quantity_micros: 1_500_000, unit: 'kg', notes: 'Fresh' });
    const cases = [
      [{ notes: 'x'.repeat(501), ingredientId: '' }, 'Notes must be 500 characters or fewer.'],
      [{ ingredientId: '', quantity: '0' }, 'Ingredient is required and must be 160 characters or fewer.'],
      [{ quantity: '0', unit: '' }, POSITIVE_MESSAGE],
      [{ unit: 'x'.repeat(32) }, 'Purchase unit is required and must be 31 characters or fewer.'],
    ];
    for (const [fields, message] of cases) assert.throws(() => purchaseRequestBody(typed(fields)), error(message), message);
  });

  test('zero is refused for every quantity but a threshold', () => {
    assert.throws(() => receiptBody({ quantity: '0', notes: '' }), error(POSITIVE_MESSAGE));
    assert.throws(() => recipeWriteBody([{ ingredient_id: 'a', quantity: '0' }]), error(POSITIVE_MESSAGE));
    for (const kind of ['opening', 'waste', 'adjustment']) {
      assert.throws(() => stockMovementBody({ kind, quantity: '0', reason: 'count' }), error(POSITIVE_MESSAGE), kind);
    }
  });

  test('stock movements: signed only for corrections, and a reason after the quantity', () => {
    assert.deepEqual(stockMovementBody({ kind: 'adjustment', quantity: '-0.5', reason: ' recount ' }),
      { kind: 'adjustment', quantity_base_micros: -500_000, reason: 'recount' });
    assert.throws(() => stockMovementBody({ kind: 'waste', quantity: '-1', reason: 'ok' }), error(FORMAT_MESSAGE));
    assert.throws(() => stockMovementBody({ kind: 'opening', quantity: '5', reason: ' ab ' }), error('Add a clear audit reason.'));
  });

  test('a recipe needs lines, each ingredient once', () => {
    assert.deepEqual(recipeWriteBody([{ ingredient_id: 'a', quantity: '150' }, { ingredient_id: 'b', quantity: '0.5' }]),
      { lines: [{ ingredient_id: 'a', quantity_base_micros: 150_000_000 }, { ingredient_id: 'b', quantity_base_micros: 500_000 }] });
    assert.throws(() => recipeWriteBody([]), error('Add at least one ingredient to the recipe.'));
    assert.throws(() => recipeWriteBody([{ ingredient_id: 'a', quantity: '1' }, { ingredient_id: ' a', quantity: '2' }]),
      error('Each ingredient can appear only once in a recipe.'));
  });
});

describe('mutation descriptor', () => {
  const key = 'key_12345678';

  test('is a deep frozen copy that a retry can send unchanged', () => {
    const body = { lines: [{ ingredient_id: 'a', quantity_base_micros: 5 }], note: null, ok: true };
    const descriptor = inventoryMutationRequest('/inventory/recipes/m1', 'post', body, key, 'Recipe v1 activated');
    body.lines[0].quantity_base_micros = 9;
    assert.deepEqual(descriptor, { path: '/inventory/recipes/m1', method: 'POST', body: { lines: [{ ingredient_id: 'a', quantity_base_micros: 5 }], note: null, ok: true }, key, description: 'Recipe v1 activated' });
    assert.ok(Object.isFrozen(descriptor.body.lines[0]));
    assert.equal(inventoryMutationRequest('/x', 'PATCH', {}, key).description, '');
  });

  test('refuses what cannot be sent', () => {
    const cases = [
      [['inventory', 'POST', {}, key], 'Inventory request path or method was invalid.'],
      [['/x', 'DELETE', {}, key], 'Inventory request path or method was invalid.'],
      [['/x', 'POST', {}, 'short'], 'Inventory request key was invalid.'],
      [['/x', 'POST', {}, 'has space 123'], 'Inventory request key was invalid.'],
      [['/x', 'POST', { a: undefined }, key], 'Inventory request contained an unsupported value.'],
      [['/x', 'POST', { a: [new Date()] }, key], 'Inventory request contained an unsupported value.'],
      [['/x', 'POST', { a: NaN }, key], 'Inventory request contained an unsupported value.'],
      [['/x', 'POST', { a: 1n }, key], 'Inventory request contained an unsupported value.'],
    ];
    for (const [args, message] of cases) assert.throws(() => inventoryMutationRequest(...args), error(message), message);
  });
});

describe('menu availability and the screen figures', () => {
  test('menuInventoryState', () => {
    const cases = [
      [{ available: true }, { tracked: false, available: true, low: false, maxServings: null }],
      [{ available: 'true', low_stock: true, max_servings: 3 }, { tracked: false, available: false, low: false, maxServings: null }],
      [{ inventory_tracked: true, available: true, inventory_available: true, low_stock: true, max_servings: 1 },
        { tracked: true, available: true, low: true, maxServings: 1 }],
      [{ inventory_tracked: true, available: true, inventory_available: false, max_servings: 0 },
        { tracked: true, available: false, low: false, maxServings: 0 }],
      [{ inventory_tracked: true, available: false, inventory_available: true, max_servings: -1 },
        { tracked: true, available: false, low: false, maxServings: null }],
      [{ inventory_tracked: true, available: true, inventory_available: true, max_servings: 2.5 },
        { tracked: true, available: true, low: false, maxServings: null }],
    ];
    for (const [item, expected] of cases) {
      const result = menuInventoryState(item);
      assert.deepEqual(result, expected, JSON.stringify(item));
      assert.ok(Object.isFrozen(result));
    }
  });

  test('a receipt beyond the request draws a full bar, never a wider one', () => {
    const cases = [[0, 0], [999_999, 49], [1_000_000, 50], [2_000_000, 100], [5_000_000, 100]];
    for (const [received, percent] of cases) {
      assert.equal(receivedPercent({ requested_base_micros: 2_000_000, received_base_micros: received }), percent, String(received));
    }
    assert.equal(receivedPercent({ requested_base_micros: 3, received_base_micros: Number.MAX_SAFE_INTEGER }), 100);
  });

  test('summary counts leave archived ingredients and closed requests out', () => {
    const ingredients = [
      ingredientModel(ingredient({ id: 'a', available_micros: 0, reorder_threshold_micros: 0 })),
      ingredientModel(ingredient({ id: 'b' })),
      ingredientModel(ingredient({ id: 'c', active: false, available_micros: 0 })),
    ];
    const requests = ['requested', 'purchased', 'partially_received', 'received', 'archived']
      .map((status) => purchaseRequestModel(request({ status })));
    assert.deepEqual(inventorySummary(ingredients, requests), { ingredients: 2, reorder: 1, open: 3 });
  });

  test('requests sort newest first by their creation text', () => {
    const list = ['2026-12-14T09:00:00Z', '2026-12-15T08:00:00Z', '2026-12-13T23:00:00Z'].map((created_at) => ({ created_at }));
    assert.deepEqual(sortedRequests(list).map((entry) => entry.created_at),
      ['2026-12-15T08:00:00Z', '2026-12-14T09:00:00Z', '2026-12-13T23:00:00Z']);
  });

  test('only owners and managers manage stock', () => {
    assert.deepEqual(['owner', 'manager', 'cashier', 'captain', 'kitchen', undefined].map(canManageInventory),
      [true, true, false, false, false, false]);
  });
});
