import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  OPTION_KINDS, hasOptions, ruleLabel, toggleChoice, selectionError, chosenOptions, optionsTotal,
  unitPrice, lineKey, optionSummary, addOptionLine, defaultSelection,
} from '../../assets/rules/options.js';
import { money, setQuantity, cartTotal } from '../../assets/rules/core.js';

const portion = {
  id: 'g_portion', name: 'Portion', kind: 'size', min_select: 1, max_select: 1,
  choices: [{ id: 'c_half', name: 'Half', price_delta_minor: 0 }, { id: 'c_full', name: 'Full', price_delta_minor: 12000 }],
};
const extras = {
  id: 'g_extras', name: 'Extras', kind: 'addon', min_select: 0, max_select: 2,
  choices: [
    { id: 'c_butter', name: 'Extra butter', price_delta_minor: 3000 },
    { id: 'c_cheese', name: 'Extra cheese', price_delta_minor: 4000 },
    { id: 'c_gravy', name: 'Extra gravy', price_delta_minor: 5000 },
  ],
};
const dish = { id: 'itm_1', name: 'Butter Chicken', price_minor: 42000, option_groups: [portion, extras] };

test('the three kinds, in order, with their labels', () => {
  assert.deepEqual(OPTION_KINDS.map((k) => [k.value, k.label]),
    [['addon', 'Add-ons'], ['size', 'Size / portion'], ['combo', 'Combo choice']]);
});

test('hasOptions only for a non-empty list of groups', () => {
  for (const [groups, expected] of [[[portion], true], [[], false], [undefined, false], ['x', false]]) {
    assert.equal(hasOptions({ option_groups: groups }), expected);
  }
});

test('ruleLabel', () => {
  const cases = [
    [1, 1, 'Choose 1'], [2, 2, 'Choose 2'], [0, 1, 'Optional'], [0, 3, 'Up to 3'], [1, 2, 'Choose 1–2'], [2, 4, 'Choose 2–4'],
  ];
  for (const [min, max, label] of cases) assert.equal(ruleLabel({ min_select: min, max_select: max }), label, `${min}/${max}`);
});

describe('toggleChoice', () => {
  const cases = [
    ['adds to an empty selection', [], extras, 'c_butter', ['c_butter']],
    ['a selected choice is removed', ['c_butter', 'c_cheese'], extras, 'c_butter', ['c_cheese']],
    ['at the maximum a third click changes nothing', ['c_butter', 'c_cheese'], extras, 'c_gravy', ['c_butter', 'c_cheese']],
    ['a single-choice group swaps', ['c_half'], portion, 'c_full', ['c_full']],
    ['other groups are untouched by a swap', ['c_butter', 'c_half'], portion, 'c_full', ['c_butter', 'c_full']],
    ['other groups do not count towards the maximum', ['c_full', 'c_butter'], extras, 'c_cheese', ['c_full', 'c_butter', 'c_cheese']],
  ];
  for (const [name, selection, group, choice, expected] of cases) {
    test(name, () => {
      const before = [...selection];
      assert.deepEqual(toggleChoice(selection, group, choice), expected);
      assert.deepEqual(selection, before, 'the selection passed in is unchanged');
    });
  }
});

test('selectionError names the first unmet rule', () => {
  const two = { id: 'g2', name: 'Sides', min_select: 2, max_select: 3, choices: [{ id: 's1' }, { id: 's2' }, { id: 's3' }] };
  const cases = [
    [dish, [], 'Choose portion'],
    [dish, ['c_butter'], 'Choose portion'],
    [dish, ['c_full'], ''],
    [dish, ['c_full', 'c_butter', 'c_cheese'], ''],
    [dish, ['c_full', 'c_butter', 'c_cheese', 'c_gravy'], 'Choose at most 2 for Extras'],
    [{ option_groups: [two] }, ['s1'], 'Choose 2 for Sides'],
    [{ option_groups: [two] }, ['s1', 's3'], ''],
  ];
  for (const [item, selection, message] of cases) assert.equal(selectionError(item, selection), message, selection.join());
});

test('chosenOptions lists group by group in choice order, whatever the picking order', () => {
  const snapshots = chosenOptions(dish, ['c_cheese', 'c_full', 'c_butter', 'c_unknown']);
  assert.deepEqual(snapshots, [
    { id: 'c_full', group: 'Portion', name: 'Full', price_delta_minor: 12000 },
    { id: 'c_butter', group: 'Extras', name: 'Extra butter', price_delta_minor: 3000 },
    { id: 'c_cheese', group: 'Extras', name: 'Extra cheese', price_delta_minor: 4000 },
  ]);
  assert.equal(optionsTotal(snapshots), 19000);
  assert.equal(unitPrice(dish, snapshots), 61000);
  assert.equal(optionsTotal([{ id: 'a' }, { id: 'b', price_delta_minor: 1.5 }, { id: 'c', price_delta_minor: 100 }]), 100);
  assert.equal(unitPrice({ price_minor: undefined }, snapshots), null, 'no usable price, no figure');
  assert.equal(optionSummary(snapshots, money), 'Full (+₹120.00) · Extra butter (+₹30.00) · Extra cheese (+₹40.00)');
  assert.equal(optionSummary(chosenOptions(dish, ['c_half']), money), 'Half');
});

test('lineKey does not depend on the picking order', () => {
  assert.equal(lineKey('itm_1', []), 'itm_1');
  const ab = lineKey('itm_1', [{ id: 'c_b' }, { id: 'c_a' }]);
  assert.equal(ab, 'itm_1-c_a-c_b');
  assert.equal(lineKey('itm_1', [{ id: 'c_a' }, { id: 'c_b' }]), ab);
  assert.notEqual(lineKey('itm_1', [{ id: 'c_a' }]), ab);
});

describe('addOptionLine', () => {
  const full = chosenOptions(dish, ['c_full']);
  const fullButter = chosenOptions(dish, ['c_full', 'c_butter']);

  test('the same set of choices merges, another set gets its own line', () => {
    let cart = addOptionLine([], dish, full);
    cart = addOptionLine(cart, dish, chosenOptions(dish, ['c_butter', 'c_full']));
    cart = addOptionLine(cart, dish, chosenOptions(dish, ['c_full', 'c_butter']));
    cart = addOptionLine(cart, dish, full);
    assert.deepEqual(cart.map((l) => [l.key, l.quantity]), [['itm_1-c_full', 2], ['itm_1-c_butter-c_full', 2]]);
    assert.equal(cart[0].menu_item_id, 'itm_1');
    assert.equal(cart[0].notes, '');
    assert.equal(cartTotal(cart, [dish]), 2 * 54000 + 2 * 57000);
  });

  test('at 20 it throws and leaves the cart as it was', () => {
    const cart = setQuantity(addOptionLine([], dish, fullButter), 'itm_1-c_butter-c_full', 20);
    assert.throws(() => addOptionLine(cart, dish, fullButter), { message: 'Maximum 20 of each item per order' });
    assert.equal(cart[0].quantity, 20);
    const at19 = setQuantity(cart, 'itm_1-c_butter-c_full', 19);
    assert.equal(addOptionLine(at19, dish, fullButter)[0].quantity, 20);
    assert.equal(at19[0].quantity, 19, 'the cart passed in is unchanged');
  });

  test('the cart passed in and its lines are not modified', () => {
    const cart = addOptionLine([{ menu_item_id: 'itm_2', quantity: 1, notes: 'x', modifiers: ['a'] }], dish, full);
    const again = addOptionLine(cart, dish, full);
    assert.equal(cart[1].quantity, 1);
    again[0].modifiers.push('b');
    assert.deepEqual(cart[0].modifiers, ['a']);
  });
});

test('defaultSelection preselects only a required group with a single choice', () => {
  const only = { name: 'Base', min_select: 1, max_select: 1, choices: [{ id: 'only' }] };
  const optionalOne = { name: 'Dip', min_select: 0, max_select: 1, choices: [{ id: 'dip' }] };
  assert.deepEqual(defaultSelection({ option_groups: [only, optionalOne, portion] }), ['only']);
  assert.deepEqual(defaultSelection(dish), []);
});
