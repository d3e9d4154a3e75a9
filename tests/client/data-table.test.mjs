import { test } from 'node:test';
import assert from 'node:assert/strict';

import { sortRows, nextSort, ariaSort, tableCsvRows, csvValue, sumOf } from '../../assets/rules/data-table.js';
import { csvText, csvRows } from '../../assets/rules/csv.js';

const columns = [
  { key: 'name', label: 'Dish', kind: 'text', value: (r) => r.name },
  { key: 'price', label: 'Price', kind: 'money', value: (r) => r.price, total: sumOf((r) => r.price) },
  { key: 'share', label: 'Food cost', kind: 'percent', value: (r) => r.share },
  { key: 'sold', label: 'Sold', kind: 'number', value: (r) => r.sold, total: sumOf((r) => r.sold) },
];
const rows = [
  { name: 'Naan 10', price: 7000, share: 2500, sold: 9 },
  { name: 'naan 9', price: 7000, share: null, sold: 100 },
  { name: '=Chai', price: 2000, share: 1850, sold: 9 },
  { name: 'Aloo Tikki', price: 12050, share: 3000, sold: 20 },
];
const names = (list) => list.map((r) => r.name);

test('sorting: numbers as numbers, text without case and with its numbers, ties stable, blanks last', () => {
  const cases = [
    [null, ['Naan 10', 'naan 9', '=Chai', 'Aloo Tikki']],
    [{ key: 'sold', direction: 'ascending' }, ['Naan 10', '=Chai', 'Aloo Tikki', 'naan 9']], // 9 < 20 < 100, not as text
    [{ key: 'sold', direction: 'descending' }, ['naan 9', 'Aloo Tikki', 'Naan 10', '=Chai']], // the tie keeps its order
    [{ key: 'price', direction: 'descending' }, ['Aloo Tikki', 'Naan 10', 'naan 9', '=Chai']],
    [{ key: 'name', direction: 'ascending' }, ['=Chai', 'Aloo Tikki', 'naan 9', 'Naan 10']],
    [{ key: 'share', direction: 'ascending' }, ['=Chai', 'Naan 10', 'Aloo Tikki', 'naan 9']], // no figure: last
    [{ key: 'share', direction: 'descending' }, ['Aloo Tikki', 'Naan 10', '=Chai', 'naan 9']], // and last this way too
    [{ key: 'gone', direction: 'ascending' }, ['Naan 10', 'naan 9', '=Chai', 'Aloo Tikki']],
  ];
  for (const [sort, expected] of cases) assert.deepEqual(names(sortRows(rows, columns, sort)), expected, JSON.stringify(sort));
  assert.deepEqual(names(rows), ['Naan 10', 'naan 9', '=Chai', 'Aloo Tikki'], 'the rows given are left as they were');
});

test('a heading click sorts ascending, then toggles; aria-sort follows', () => {
  const first = nextSort(undefined, 'sold');
  assert.deepEqual(first, { key: 'sold', direction: 'ascending' });
  assert.deepEqual(nextSort(first, 'sold'), { key: 'sold', direction: 'descending' });
  assert.deepEqual(nextSort(nextSort(first, 'sold'), 'sold'), first);
  assert.deepEqual(nextSort(first, 'name'), { key: 'name', direction: 'ascending' });
  assert.deepEqual([ariaSort(first, 'sold'), ariaSort(first, 'name'), ariaSort(null, 'sold')], ['ascending', 'none', 'none']);
});

test('cells: rupees and percent as numbers a spreadsheet reads, blanks empty', () => {
  const cases = [['money', 12050, '120.50'], ['money', -1, '-0.01'], ['percent', 1850, 18.5], ['percent', 3333, 33.33],
    ['number', 0, 0], ['text', 'x', 'x'], ['money', null, ''], ['percent', NaN, '']];
  for (const [kind, value, expected] of cases) assert.equal(csvValue(kind, value), expected, `${kind} ${value}`);
});

test('the CSV of a sorted table holds the rows as shown, then the totals, formulas guarded', () => {
  const sorted = sortRows(rows, columns, { key: 'sold', direction: 'descending' });
  const text = csvText(tableCsvRows(columns, sorted, { totals: true }));
  assert.equal(text, [
    'Dish,Price,Food cost,Sold',
    'naan 9,70.00,,100',
    'Aloo Tikki,120.50,30,20',
    'Naan 10,70.00,25,9',
    "'=Chai,20.00,18.5,9",
    'Total,280.50,,138',
    '',
  ].join('\r\n'));
  assert.deepEqual(csvRows(text).map((row) => row[0]), ['Dish', 'naan 9', 'Aloo Tikki', 'Naan 10', '=Chai', 'Total']);
  assert.equal(tableCsvRows(columns, [], { totals: true }).at(-1)[3], 0, 'an empty table totals to nothing');
  assert.equal(tableCsvRows(columns, sorted).length, 5, 'no totals row unless asked');
});
