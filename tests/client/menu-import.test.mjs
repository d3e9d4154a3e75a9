import { test } from 'node:test';
import assert from 'node:assert/strict';

import { changeText, errorLines, importGroups } from '../../assets/rules/menu-import.js';

test('rows are grouped errors, new, changes, unchanged and kept in line order inside a group', () => {
  const rows = [
    { line: 5, action: 'unchanged', name: 'Dal' },
    { line: 4, action: 'update', name: 'Naan' },
    { line: 2, action: 'update', name: 'Tikka' },
    { line: 7, action: 'error', name: 'Papad' },
    { line: 3, action: 'create', name: 'Kadai Paneer' },
    null,
    'junk',
  ];
  assert.deepEqual(importGroups(rows).map((g) => [g.title, g.rows.map((r) => r.line)]), [
    ['Errors', [7]], ['New dishes', [3]], ['Changes', [2, 4]], ['Unchanged', [5]],
  ]);
  assert.deepEqual(importGroups([{ line: 2, action: 'create' }]).map((g) => g.action), ['create']);
  assert.deepEqual(importGroups(undefined), []);
});

test('a change reads old → new, with empty cells and long text made readable', () => {
  const long = 'Cottage cheese cubes marinated in spiced yoghurt, charred in the tandoor';
  const cases = [
    [{ field: 'price', from: '320', to: '330' }, 'Price: ₹320 → ₹330'],
    [{ field: 'description', from: long, to: '' }, `Description: ${long.slice(0, 59)}… → (empty)`],
    [{ field: 'tax_rate', from: '', to: '5%' }, 'Tax rate: (empty) → 5%'],
    [{ field: 'hsn_sac', from: '9963', to: '' }, 'HSN/SAC: 9963 → (empty)'],
    [{ field: 'available', from: 'yes', to: 'no' }, 'Available: yes → no'],
    [{ field: 'colour', from: 'red', to: null }, 'colour: red → (empty)'],
    [{ from: 'a', to: 'b' }, ''],
    [null, ''],
  ];
  for (const [change, text] of cases) assert.equal(changeText(change), text, JSON.stringify(change));
});

test('error rows are listed by line with their reason', () => {
  assert.deepEqual(errorLines([
    { line: 9, action: 'error', name: '', message: 'Enter the dish name.' },
    { line: 2, action: 'create', name: 'Dal' },
    { line: 4, action: 'error', name: 'Free Papad', message: 'Enter a price above zero.' },
    { line: 6, action: 'error', name: 'Odd' },
  ]), [
    'Line 4 · Free Papad: Enter a price above zero.',
    'Line 6 · Odd: This row cannot be imported.',
    'Line 9: Enter the dish name.',
  ]);
});
