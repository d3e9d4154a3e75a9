import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  isOwnerSession, formatAdminMoney, adminOverviewModel, adminCatalogModel, adminMenuWriteBody, adminTableWriteBody,
  adminRoles,
} from '../../assets/rules/tenant-admin.js';

const token = 't'.repeat(32);

test('only an owner with a long token and an outlet may use the page', () => {
  const owner = { token, user: { role: 'owner' }, outlets: [{ id: 'o1' }] };
  const cases = [
    [owner, true],
    [{ ...owner, user: { role: 'manager' } }, false],
    [{ ...owner, token: 't'.repeat(31) }, false],
    [{ ...owner, outlets: [] }, false],
    [{ ...owner, outlets: undefined }, false],
    [null, false],
  ];
  for (const [session, allowed] of cases) assert.equal(isOwnerSession(session), allowed, JSON.stringify(session));
});

test('money in the en-IN format; anything but a safe integer throws', () => {
  assert.equal(formatAdminMoney(12345678), '₹1,23,456.78');
  assert.equal(formatAdminMoney(0), '₹0.00');
  for (const bad of [1.5, '100', undefined, 2 ** 53]) {
    assert.throws(() => formatAdminMoney(bad), { message: 'Money must be an integer minor-unit amount' });
  }
  assert.deepEqual(adminRoles(), ['owner', 'manager', 'cashier', 'captain', 'kitchen']);
});

const overview = () => ({
  tenant: { slug: 'dosa-house' },
  brand: { name: 'Dosa House', primary_color: '#226b5e', currency: 'INR' },
  current_outlet: { name: 'Koramangala', timezone: 'Asia/Kolkata' },
  accessible_outlets: [{ id: 'o1' }, { id: 'o2' }],
  staff: { assigned: 3, active: 2, by_role: { owner: 1, cashier: 1 } },
  menu: { items: 10, available: 9, categories: 3 },
  tables: { tables: 8, occupied: 2, outstanding_orders: 3, outstanding_total_minor: 120000 },
});

test('the overview model: missing roles count 0; a bad count fails the whole overview', () => {
  const model = adminOverviewModel(overview());
  assert.deepEqual(model.staff.byRole, { owner: 1, manager: 0, cashier: 1, captain: 0, kitchen: 0 });
  assert.equal(model.accessibleOutlets, 2);
  assert.equal(model.tables.outstanding_total_minor, 120000);
  assert.ok(Object.isFrozen(model.tables));
  const cases = [
    [(o) => { delete o.menu; }, 'Admin overview is incomplete'],
    [(o) => { o.accessible_outlets = {}; }, 'Admin overview is incomplete'],
    [(o) => { o.menu.items = -1; }, 'Admin overview contains an invalid count'],
    [(o) => { o.tables.outstanding_total_minor = 1.5; }, 'Admin overview contains an invalid count'],
    [(o) => { o.staff.by_role.kitchen = '2'; }, 'Admin overview contains an invalid role count'],
  ];
  for (const [change, message] of cases) {
    const answer = overview();
    change(answer);
    assert.throws(() => adminOverviewModel(answer), { message });
  }
});

const item = (id, extra = {}) => ({ id, name: id, category: 'Mains', price_minor: 100, available: true, ...extra });
const tableRecord = (extra = {}) => ({ id: 'tb1', number: 1, label: 'Table 1', seats: 4, open_order_count: 0,
  open_total_minor: 0, ...extra });

test('the catalogue keeps only allowed fields, sorts categories and keeps 20 menu and table events', () => {
  const events = Array.from({ length: 30 }, (_, i) => ({
    id: `e${i}`, action: ['menu.updated', 'table.created', 'staff.created'][i % 3], entity_id: 'x', created_at: 't',
    detail: 'd',
  }));
  const model = adminCatalogModel(
    { items: [item('a', { category: 'Starters', dietary: 'halal' }), item('b', { available: false }), item('c')] },
    { tables: [tableRecord({ guest_token: 'secret', guest_url: 'https://x/order/secret', status: 'occupied' })] },
    { events },
  );
  assert.deepEqual(model.categories, [{ name: 'Mains', items: 2, available: 1 }, { name: 'Starters', items: 1, available: 1 }]);
  assert.equal(model.items[0].dietary, '');
  assert.equal(model.items[1].manual_available, false);
  assert.deepEqual(Object.keys(model.tables[0]).sort(),
    ['id', 'label', 'number', 'open_order_count', 'open_total_minor', 'seats', 'status']);
  assert.ok(!JSON.stringify(model).includes('secret'));
  assert.equal(model.events.length, 20);
  assert.ok(model.events.every((e) => /^(menu|table)\./.test(e.action)));
  assert.equal(model.events[0].id, 'e0');

  assert.throws(() => adminCatalogModel({ items: [item('a', { price_minor: 0 })] }, { tables: [] }, { events: [] }),
    { message: 'Menu data is invalid' });
  assert.throws(() => adminCatalogModel({ items: [] }, { tables: [tableRecord({ seats: '4' })] }, { events: [] }),
    { message: 'Table data is invalid' });
  assert.throws(() => adminCatalogModel({ items: [] }, { tables: [] }, {}), { message: 'Administration data is incomplete' });
});

test('menu write bodies: price bounds, descriptions with line breaks, control characters', () => {
  const values = { name: ' Rava Dosa ', category: 'South Indian', price: '100000.00', description: 'Crisp\nand thin',
    dietary: 'veg', available: true };
  assert.deepEqual(adminMenuWriteBody(values), { name: 'Rava Dosa', category: 'South Indian',
    description: 'Crisp\nand thin', price_minor: 10_000_000, dietary: 'veg', available: true });
  const cases = [
    [{ price: '0.00' }, 'Price must be between ₹0.01 and ₹100,000.00'],
    [{ price: '100000.01' }, 'Price must be between ₹0.01 and ₹100,000.00'],
    [{ price: '12.345' }, 'Enter an amount with up to two decimal places'],
    [{ dietary: 'halal' }, 'Dietary category is invalid'],
    [{ name: '  ' }, 'Item name is invalid'],
    [{ category: 'c'.repeat(81) }, 'Category is invalid'],
    [{ description: 'bell\u0007' }, 'Description is invalid'],
  ];
  for (const [change, message] of cases) assert.throws(() => adminMenuWriteBody({ ...values, ...change }), { message });
  assert.equal(adminMenuWriteBody({ ...values, available: 'yes' }).available, false);
});

test('table write bodies', () => {
  assert.deepEqual(adminTableWriteBody({ number: '12', label: ' Terrace ', seats: '6' }),
    { number: 12, label: 'Terrace', seats: 6 });
  const cases = [
    [{ number: '0' }, 'Table number must be from 1 to 9999'],
    [{ number: '10000' }, 'Table number must be from 1 to 9999'],
    [{ number: '' }, 'Table number must be from 1 to 9999'],
    [{ seats: '51' }, 'Seats must be from 1 to 50'],
    [{ seats: '2.5' }, 'Seats must be from 1 to 50'],
    [{ label: '' }, 'Table label is invalid'],
  ];
  for (const [change, message] of cases) {
    assert.throws(() => adminTableWriteBody({ number: '1', label: 'T', seats: '4', ...change }), { message });
  }
});
