import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  formatQuantity, purchaseUnitText, entryUnits, enteredQuantity, purchaseUnitBody, requestAmounts, movementQuantity,
  requestQuantity, besideText, entryValue,
} from '../../assets/rules/quantities.js';
import { FORMAT_MESSAGE } from '../../assets/rules/inventory.js';

const M = 1_000_000;
const tin = { unit: 'tin', numerator: 2500, denominator: 1 };
const butter = { base_unit: 'g', conversions: [tin] };
const milk = { base_unit: 'ml', conversions: [] };
const eggs = { base_unit: 'each', conversions: [{ unit: 'tray', numerator: 30, denominator: 1 }] };

describe('quantity display', () => {
  test('kg and l from 1,000 upward, grouped en-IN, counted units whole', () => {
    const cases = [
      [203_000 * M, 'g', '203 kg'],
      [100_000 * M, 'ml', '100 l'],
      [999 * M, 'g', '999 g'],
      [999_999_500, 'g', '1,000 g'],
      [1_000 * M, 'g', '1 kg'],
      [1_250_500 * M, 'g', '1,250.5 kg'],
      [12_34_567_891 * M, 'ml', '12,34,567.891 l'],
      [1_234_567_891 * M + 499_999, 'g', '12,34,567.891 kg'],
      [250_500, 'g', '0.251 g'],
      [0, 'g', '0 g'],
      [-22_500 * M, 'g', '-22.5 kg'],
      [12_34_567 * M, 'each', '12,34,567 each'],
      [2_500_000, 'each', '3 each'],
    ];
    for (const [micros, unit, text] of cases) assert.equal(formatQuantity(micros, unit), text, `${micros} ${unit}`);
    assert.throws(() => formatQuantity(1.5, 'g'));
  });

  test('a purchase unit reads as one of it in the base unit', () => {
    const cases = [
      [tin, 'g', '1 tin = 2.5 kg'],
      [{ unit: 'case', numerator: 12, denominator: 1 }, 'each', '1 case = 12 each'],
      [{ unit: 'cup', numerator: 500, denominator: 2 }, 'ml', '1 cup = 250 ml'],
      [{ unit: 'pinch', numerator: 1, denominator: 3 }, 'g', '1 pinch = 0.333 g'],
    ];
    for (const [conversion, unit, text] of cases) assert.equal(purchaseUnitText(conversion, unit), text);
  });
});

describe('quantity entry', () => {
  test('base, large and purchase units are offered in that order', () => {
    assert.deepEqual(entryUnits(butter).map((entry) => entry.unit), ['g', 'kg', 'tin']);
    assert.deepEqual(entryUnits(milk).map((entry) => entry.unit), ['ml', 'l']);
    assert.deepEqual(entryUnits(eggs).map((entry) => entry.label), ['each', 'tray (1 tray = 30 each)']);
    const named = { base_unit: 'g', conversions: [{ unit: 'kg', numerator: 1000, denominator: 1 }, tin] };
    assert.deepEqual(entryUnits(named).map((entry) => entry.unit), ['g', 'kg', 'tin']);
  });

  test('typed amounts become base micros rounded to the ledger, with the other unit beside', () => {
    const third = { base_unit: 'g', conversions: [{ unit: 'pinch', numerator: 1, denominator: 3 }] };
    const cases = [
      ['2.5', 'kg', butter, 2_500 * M, '= 2.5 kg'],
      ['750', 'g', butter, 750 * M, '= 750 g'],
      ['4', 'tin', butter, 10_000 * M, '= 10 kg'],
      ['0.1', 'tin', butter, 250 * M, '= 250 g'],
      ['1.5', 'l', milk, 1_500 * M, '= 1.5 l'],
      ['2', 'tray', eggs, 60 * M, '= 60 each'],
      ['1', 'pinch', third, 333_333, '= 0.333 g'],
      ['2', 'pinch', third, 666_667, '= 0.667 g'],
      ['0.000001', 'kg', butter, 1_000, '= 0.001 g'],
    ];
    for (const [text, unit, ingredient, micros, shown] of cases) {
      assert.deepEqual(enteredQuantity(text, unit, ingredient), { baseMicros: micros, shown }, `${text} ${unit}`);
    }
  });

  test('signs, zero and bad entries are refused with the message to show', () => {
    assert.equal(enteredQuantity('-1.2', 'kg', butter, { signed: true }).baseMicros, -1_200 * M);
    assert.throws(() => enteredQuantity('-1', 'kg', butter), { message: FORMAT_MESSAGE });
    assert.throws(() => enteredQuantity('1', 'case', butter), { message: 'Choose a unit.' });
    assert.throws(() => enteredQuantity('abc', 'g', butter), { message: FORMAT_MESSAGE });
    assert.throws(() => enteredQuantity('0.000001', 'pinch', { base_unit: 'g', conversions: [{ unit: 'pinch', numerator: 1, denominator: 3 }] }),
      { message: 'Quantity is smaller than the ledger can record.' });
    assert.throws(() => enteredQuantity('9000000000', 'kg', butter), { message: 'Quantity is too large.' });
    assert.equal(enteredQuantity('0', 'kg', butter, { allowZero: true }).baseMicros, 0);
  });

  test('a stored amount shows again in kg or l where exact, and reads back to itself', () => {
    const cases = [
      [2_000 * M, 'g', { text: '2', unit: 'kg' }],
      [1_250_500 * M, 'ml', { text: '1250.5', unit: 'l' }],
      [1_000_000_001_000, 'g', { text: '1000.000001', unit: 'kg' }],
      [1_000_000_000_500, 'g', { text: '1000000.0005', unit: 'g' }], // kg would need a seventh decimal
      [999 * M, 'g', { text: '999', unit: 'g' }],
      [250_500, 'ml', { text: '0.2505', unit: 'ml' }],
      [0, 'g', { text: '0', unit: 'g' }],
      [12_000 * M, 'each', { text: '12000', unit: 'each' }],
    ];
    for (const [micros, base, shown] of cases) {
      assert.deepEqual({ ...entryValue(micros, base) }, shown, `${micros} ${base}`);
      const readBack = enteredQuantity(shown.text, shown.unit, { base_unit: base }, { allowZero: true }).baseMicros;
      assert.equal(readBack, micros, `${micros} ${base} read back`);
    }
    assert.throws(() => entryValue(-1, 'g'));
  });

  test('a nonzero amount too small for the ledger is refused even where zero is allowed', () => {
    const third = { base_unit: 'g', conversions: [{ unit: 'pinch', numerator: 1, denominator: 3 }] };
    assert.throws(() => enteredQuantity('0.000001', 'pinch', third, { allowZero: true }),
      { message: 'Quantity is smaller than the ledger can record.' });
    assert.equal(enteredQuantity('0', 'pinch', third, { allowZero: true }).baseMicros, 0);
  });

  test('beside the field: the other unit, never a repeat of what was typed', () => {
    const cases = [
      [51_000 * M, 'kg', 'g', '= 51,000 g'],
      [250 * M, 'kg', 'g', '= 250 g'],
      [1_250_500 * M, 'l', 'ml', '= 12,50,500 ml'],
      [10_000 * M, 'tin', 'g', '= 10 kg'],
      [60 * M, 'tray', 'each', '= 60 each'],
      [1_500 * M, 'g', 'g', '= 1.5 kg'],
      [750 * M, 'g', 'g', ''],
      [12 * M, 'each', 'each', ''],
    ];
    for (const [micros, unit, base, text] of cases) assert.equal(besideText(micros, unit, base), text, `${micros} ${unit}`);
  });

  test('a supply request keeps a unit the edge knows and sends kg or l in the base unit', () => {
    const named = { base_unit: 'g', conversions: [{ unit: 'kg', numerator: 1000, denominator: 1 }] };
    const third = { base_unit: 'g', conversions: [{ unit: 'pinch', numerator: 1, denominator: 3 }] };
    const cases = [
      ['4', 'tin', butter, 4 * M, 'tin', 10_000 * M, '= 10 kg'],
      ['0.3', 'tin', butter, 300_000, 'tin', 750 * M, '= 750 g'],
      ['2.5', 'kg', butter, 2_500 * M, 'g', 2_500 * M, '= 2.5 kg'],
      ['750', 'g', butter, 750 * M, 'g', 750 * M, '= 750 g'],
      ['2', 'kg', named, 2 * M, 'kg', 2_000 * M, '= 2 kg'],
      ['1.25', 'l', milk, 1_250 * M, 'ml', 1_250 * M, '= 1.25 l'],
      ['3', 'tray', eggs, 3 * M, 'tray', 90 * M, '= 90 each'],
      // Rounded half up to the micro, as the edge rounds a request's base amount.
      ['0.000002', 'pinch', third, 2, 'pinch', 1, '= 0 g'],
      ['2', 'pinch', third, 2 * M, 'pinch', 666_667, '= 0.667 g'],
    ];
    for (const [text, unit, ingredient, quantityMicros, sentUnit, baseMicros, shown] of cases) {
      assert.deepEqual({ ...requestQuantity(text, unit, ingredient) }, { quantityMicros, unit: sentUnit, baseMicros, shown },
        `${text} ${unit}`);
    }
    assert.throws(() => requestQuantity('0', 'tin', butter), { message: 'Quantity must be greater than zero.' });
    assert.throws(() => requestQuantity('0.000001', 'pinch', third), { message: 'Quantity is smaller than the ledger can record.' });
    assert.throws(() => requestQuantity('1', 'case', butter), { message: 'Choose a unit.' });
  });

  test('"1 tin = 2.5 kg" becomes the smallest whole conversion', () => {
    const cases = [
      ['tin', '2.5', 'kg', 'g', { unit: 'tin', numerator: 2500, denominator: 1 }],
      ['sachet', '0.5', 'g', 'g', { unit: 'sachet', numerator: 1, denominator: 2 }],
      ['bottle', '0.75', 'l', 'ml', { unit: 'bottle', numerator: 750, denominator: 1 }],
      ['case', '24', 'each', 'each', { unit: 'case', numerator: 24, denominator: 1 }],
    ];
    for (const [unit, amount, amountUnit, base, body] of cases) {
      assert.deepEqual(purchaseUnitBody(unit, amount, amountUnit, base), body);
    }
    assert.throws(() => purchaseUnitBody('tin', '2', 'kg', 'each'), /measured in each/);
    assert.throws(() => purchaseUnitBody('tin', '0', 'kg', 'g'));
  });
});

test('a request shows requested and received in the unit it was requested in', () => {
  const request = { unit: 'tin', requested_base_micros: 10_000 * M, received_base_micros: 3_750 * M };
  assert.deepEqual(requestAmounts(request, butter), { requested: '4 tin (10 kg)', received: '1.5 tin (3.75 kg)' });
  const inBase = { unit: 'g', requested_base_micros: 60_000 * M, received_base_micros: 22_500 * M };
  assert.deepEqual(requestAmounts(inBase, butter), { requested: '60 kg', received: '22.5 kg' });
  const named = { base_unit: 'g', conversions: [{ unit: 'kg', numerator: 1000, denominator: 1 }] };
  const inKg = { unit: 'kg', requested_base_micros: 2_000 * M, received_base_micros: 500 * M };
  assert.deepEqual(requestAmounts(inKg, named), { requested: '2 kg', received: '0.5 kg' });
  // A measure spelled out says its amount once, unless it is not what it says.
  const spelled = [
    ['litre', 'ml', 1000, 1, '2 litre'],
    ['Litres', 'ml', 1000, 1, '2 Litres'],
    ['gram', 'g', 1, 1, '2 gram'],
    ['kilo', 'g', 1000, 1, '2 kilo'],
    ['litre', 'ml', 500, 1, '2 litre (1 l)'],
    ['bottle', 'ml', 1000, 1, '2 bottle (2 l)'],
  ];
  for (const [unit, base, numerator, denominator, requested] of spelled) {
    const ingredient = { base_unit: base, conversions: [{ unit, numerator, denominator }] };
    const perUnit = (numerator / denominator) * M;
    assert.equal(requestAmounts({ unit, requested_base_micros: 2 * perUnit, received_base_micros: 0 }, ingredient).requested,
      requested, unit);
  }
});

test('a movement shows its signed change, an order hold as reserved', () => {
  const cases = [
    [{ on_hand_delta_micros: 2_500 * M, reserved_delta_micros: 0 }, 'g', '+2.5 kg'],
    [{ on_hand_delta_micros: -750 * M, reserved_delta_micros: 0 }, 'ml', '-750 ml'],
    [{ on_hand_delta_micros: 0, reserved_delta_micros: 200 * M }, 'g', '+200 g reserved'],
    [{ on_hand_delta_micros: -200 * M, reserved_delta_micros: -200 * M }, 'g', '-200 g'],
  ];
  for (const [movement, unit, text] of cases) assert.equal(movementQuantity(movement, unit), text);
});
