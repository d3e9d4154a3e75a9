import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  filterMenu, searchText, stockNotice, addButtonText, dietaryTitle, counterFigures, tableOptionLabel,
  submitLabel, headingDate, staffOrderBody, unitsInDraft, unavailableToast, canSell, quoteLine,
} from '../../assets/rules/counter.js';

const menu = [
  { id: 'a', name: 'Paneer Tikka', category: 'Starters', description: 'Charred in the tandoor' },
  { id: 'b', name: 'Butter Naan', category: 'Breads', description: '' },
  { id: 'c', name: 'Dal Makhani', category: 'Mains', description: 'Slow-cooked with BUTTER' },
];

test('the menu filters by category and by a case-insensitive search of name, description and category', () => {
  const ids = (category, search) => filterMenu(menu, category, search).map((item) => item.id);
  assert.deepEqual(ids('All items', ''), ['a', 'b', 'c']);
  assert.deepEqual(ids('All items', 'butter'), ['b', 'c']);
  assert.deepEqual(ids('Mains', 'butter'), ['c']);
  assert.deepEqual(ids('All items', 'breads'), ['b']);
  assert.deepEqual(ids('All items', 'paneer charred'), [], 'the search is one substring, not words');
  assert.deepEqual(ids('All items', 'naan breads'), [], 'fields are joined by a space in name, description, category order');
  assert.deepEqual(ids('All items', 'naan  breads'), ['b'], 'an empty description still takes its place');
  const index = new Map(menu.map((item) => [item, searchText(item)]));
  assert.deepEqual(filterMenu(menu, 'All items', 'BUTTER', index).map((item) => item.id), ['b', 'c']);
});

test('stock notices, add buttons and refusals for tracked and untracked dishes', () => {
  const dish = { name: 'Chai', available: true, inventory_tracked: true, inventory_available: true };
  const depleted = 'This item is unavailable because an ingredient is depleted';
  const cases = [
    [{ ...dish }, '', '+', 'Add Chai', null],
    [{ ...dish, low_stock: true }, 'Low stock', '+', 'Add Chai', null],
    [{ ...dish, low_stock: true, max_servings: 1 }, 'Only 1 serving left', '+', 'Add Chai', null],
    [{ ...dish, low_stock: true, max_servings: 3 }, 'Only 3 servings left', '+', 'Add Chai', null],
    [{ ...dish, low_stock: true, max_servings: 2.5 }, 'Low stock', '+', 'Add Chai', null],
    [{ ...dish, inventory_available: false }, 'Unavailable · ingredient stock', 'Sold out',
      'Chai is unavailable because ingredient stock is depleted', depleted],
    [{ ...dish, available: false }, 'Unavailable · ingredient stock', 'Sold out',
      'Chai is unavailable because ingredient stock is depleted', depleted],
    [{ ...dish, inventory_tracked: false, inventory_available: false, low_stock: true }, '', '+', 'Add Chai', null],
    [{ ...dish, inventory_tracked: false, available: false }, '', 'Sold out', 'Chai is unavailable', 'This item is unavailable'],
  ];
  for (const [item, notice, text, label, refusal] of cases) {
    assert.equal(stockNotice(item), notice, JSON.stringify(item));
    assert.deepEqual(addButtonText(item), { text, label }, JSON.stringify(item));
    assert.equal(canSell(item), refusal === null, JSON.stringify(item));
    if (refusal) assert.equal(unavailableToast(item), refusal, JSON.stringify(item));
  }
});

test('the dietary tooltip prefers labels, then the value', () => {
  assert.equal(dietaryTitle({ dietary: 'veg', dietary_labels: ['Vegan', 'Contains nuts'] }), 'Vegan, Contains nuts');
  assert.equal(dietaryTitle({ dietary: 'veg', dietary_labels: [] }), 'veg');
  assert.equal(dietaryTitle({ dietary: '' }), 'Dietary information unavailable');
});

test('the heading figures count tables in service, kitchen work and served open orders', () => {
  const tables = [{ open_order_count: 2 }, { open_order_count: 0 }, { open_order_count: 'x' }];
  const orders = [
    { status: 'new' }, { status: 'accepted' }, { status: 'preparing' },
    { status: 'served', payment_status: 'unpaid' }, { status: 'served', payment_status: 'paid' },
    { status: 'cancelled' },
  ];
  assert.deepEqual(counterFigures(tables, orders), { inService: 1, tables: 3, withKitchen: 3, readyToSettle: 1 });
  // Food the kitchen finished has left it and waits for the bill.
  const ready = [...orders, { status: 'ready', payment_status: 'unpaid' }, { status: 'ready', payment_status: 'paid' }];
  assert.deepEqual(counterFigures(tables, ready), { inService: 1, tables: 3, withKitchen: 3, readyToSettle: 2 });
});

test('labels of the target select, the submit button and the heading date', () => {
  assert.equal(tableOptionLabel({ label: 'Table 3', seats: 4, open_order_count: 0 }), 'Table 3 · 4 seats');
  assert.equal(tableOptionLabel({ label: 'Table 3', seats: 4, open_order_count: 2 }), 'Table 3 · 4 seats · 2 open');
  assert.equal(submitLabel({ sending: true, pending: true }), 'Waiting for confirmation…');
  assert.equal(submitLabel({ pending: true }), 'Retry this order');
  assert.equal(submitLabel({ guest: true }), 'Place order · Pay at table');
  assert.equal(submitLabel({}), 'Send to kitchen');
  const evening = new Date('2024-03-31T20:00:00Z');
  assert.equal(headingDate(evening, 'UTC'), 'Sun, 31 Mar');
  assert.equal(headingDate(evening, 'Asia/Kolkata'), 'Mon, 1 Apr');
  assert.match(headingDate(evening, 'Not/AZone'), /^\w{3}, \d{1,2} \w{3}$/);
});

test('units of a dish count across all its lines', () => {
  const items = [{ menu_item_id: 'a', quantity: 2 }, { menu_item_id: 'b', quantity: 1 }, { menu_item_id: 'a', key: 'a-x', quantity: 3 }];
  assert.equal(unitsInDraft(items, 'a'), 5);
  assert.equal(unitsInDraft(items, 'z'), 0);
});

test('the staff order body: a counter point carries a service type, a table none', () => {
  const draft = { items: [{ menu_item_id: 'a', quantity: 1, notes: '', course: 'main' }], guest_name: 'Asha', notes: '', pending: null };
  assert.deepEqual(staffOrderBody(draft, { id: 'tbl_1' }, 'pos'), {
    table_id: 'tbl_1', source: 'pos', guest_name: 'Asha', notes: '',
    items: [{ menu_item_id: 'a', quantity: 1, notes: '', course: 'main' }],
  });
  assert.equal(staffOrderBody(draft, { id: 'pt_1', point: true }, 'captain').service_type, 'takeaway');
  assert.equal(staffOrderBody({ ...draft, service_type: 'dine_in' }, { id: 'pt_1', point: true }, 'pos').service_type, 'dine_in');
  assert.throws(() => staffOrderBody({ ...draft, items: [{ menu_item_id: 'a', quantity: 1, course: 'x' }] }, { id: 't' }, 'pos'),
    { message: 'Choose a valid course' });
});

test('the quoted bill is shown only when the outlet bills GST or a service charge', () => {
  const format = (minor) => `₹${(minor / 100).toFixed(2)}`;
  const cases = [
    ['GST', { total_minor: 110300, billing: { tax_mode: 'gst', service_charge_bp: 0 } }, 'Estimated bill ₹1103.00 incl. taxes and charges'],
    ['service charge only', { total_minor: 105000, billing: { tax_mode: 'none', service_charge_bp: 500 } }, 'Estimated bill ₹1050.00 incl. taxes and charges'],
    ['neither', { total_minor: 100000, billing: { tax_mode: 'none', service_charge_bp: 0 } }, ''],
    ['no billing block', { total_minor: 100000 }, ''],
    ['unreadable total', { total_minor: '1103', billing: { tax_mode: 'gst' } }, ''],
    ['no quote', null, ''],
  ];
  for (const [name, quote, line] of cases) assert.equal(quoteLine(quote, format), line, name);
});
