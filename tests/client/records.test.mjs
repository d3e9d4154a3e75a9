import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  ROLES, can, brandColor, brandName, brandTitle, tenantCurrency, avatarLetter,
  sessionRecord, withTenant, withOutlets, sessionOutlet,
  menuItemRecord, isAvailable, isLowStock, servingsLeft, dietaryKind, dietaryLabels, dishInitials, menuCategories,
  tableRecord, inService, tableNumberLabel, orderRecord, paymentRecord, tokenNumber, trustedMinor,
  readyForCollection, isCollected, settlementOffered,
} from '../../assets/rules/records.js';

describe('brand', () => {
  test('colour is used only as # and six hex digits', () => {
    const cases = [['#ABCDEF', '#ABCDEF'], ['#12ab9f', '#12ab9f'], ['abcdef', '#226b5e'], ['#abc', '#226b5e'],
      ['red', '#226b5e'], ['#abcdef;x', '#226b5e'], [undefined, '#226b5e'], [42, '#226b5e']];
    for (const [color, used] of cases) assert.equal(brandColor({ primary_color: color }), used, String(color));
    assert.equal(brandColor(null), '#226b5e');
  });

  test('name, title, currency and avatar defaults', () => {
    assert.equal(brandName(undefined), 'Tabrix');
    assert.equal(brandName({ brand_name: '' }), 'Tabrix');
    assert.equal(brandName({ brand_name: 'Masala House' }), 'Masala House');
    assert.equal(brandTitle({ brand_name: 'Masala House' }), 'Masala House · Workspace');
    assert.equal(brandTitle(null, true), 'Tabrix · At your table');
    assert.equal(tenantCurrency({}), 'INR');
    assert.equal(tenantCurrency({ currency: 'usd' }), 'USD');
    assert.equal(tenantCurrency({ currency: 'rupees' }), 'INR');
    assert.equal(avatarLetter({ name: 'asha' }), 'A');
    assert.equal(avatarLetter({ name: '' }), 'T');
    assert.equal(avatarLetter(undefined), 'T');
  });
});

describe('session', () => {
  const answer = {
    token: 't'.repeat(43),
    user: { id: 'u1', name: 'Asha', role: 'cashier', password_hash: 'x' },
    tenant: { id: 'ten', slug: 'masala', brand_name: 'Masala', primary_color: 'red', currency: 'INR', secret: 's' },
    outlets: [{ id: 'o1', name: 'MG Road', timezone: 'Asia/Kolkata', extra: 1 }, null, { id: 'o2', name: 'Fort' }],
    extra: true,
  };

  test('keeps a frozen copy of the allow-listed fields only', () => {
    const session = sessionRecord(answer);
    assert.deepEqual(session, {
      token: answer.token,
      user: { id: 'u1', name: 'Asha', role: 'cashier' },
      tenant: { id: 'ten', slug: 'masala', brand_name: 'Masala', primary_color: 'red', currency: 'INR' },
      outlets: [{ id: 'o1', name: 'MG Road', timezone: 'Asia/Kolkata' }, { id: 'o2', name: 'Fort', timezone: '' }],
    });
    for (const part of [session, session.user, session.tenant, session.outlets, session.outlets[0]]) {
      assert.ok(Object.isFrozen(part));
    }
    answer.outlets[0].name = 'changed';
    assert.equal(session.outlets[0].name, 'MG Road');
    answer.outlets[0].name = 'MG Road';
    assert.deepEqual(sessionRecord(null).outlets, []);
    assert.equal(sessionOutlet(session, 'o2').name, 'Fort');
    assert.equal(sessionOutlet(session, 'o9'), undefined);
  });

  test('a brand change replaces the tenant; a fresh session replaces outlets only for the same user', () => {
    const session = sessionRecord(answer);
    assert.equal(withTenant(session, { id: 'ten', brand_name: 'New' }).tenant.brand_name, 'New');
    const fresh = { user: { id: 'u1' }, outlets: [{ id: 'o3', name: 'New', timezone: 'UTC' }] };
    assert.deepEqual(withOutlets(session, fresh).outlets.map((o) => o.id), ['o3']);
    assert.equal(withOutlets(session, { ...fresh, user: { id: 'u2' } }), session);
    assert.equal(withOutlets(session, { user: { id: 'u1' }, outlets: null }), session);
    assert.equal(withOutlets(session, null), session);
  });
});

test('role capabilities follow the front-of-house table', () => {
  const table = {
    frontOfHouse: [1, 1, 1, 1, 0],
    kitchenViews: [1, 1, 1, 1, 1],
    settle: [1, 1, 1, 0, 0],
    collectToken: [1, 1, 1, 1, 0],
    cancelTicket: [1, 1, 1, 1, 0],
    cashShift: [1, 1, 1, 0, 0],
    kitchenActions: [1, 1, 0, 0, 1],
    manageWorkspace: [1, 1, 0, 0, 0],
    administerStaff: [1, 0, 0, 0, 0],
  };
  for (const [capability, row] of Object.entries(table)) {
    ROLES.forEach((role, i) => assert.equal(can(role, capability), row[i] === 1, `${role} ${capability}`));
  }
  assert.equal(can('owner', 'toString'), false);
  assert.equal(can('guest', 'kitchenViews'), false);
});

describe('menu item', () => {
  test('availability, stock and servings', () => {
    const cases = [
      [{ available: true }, true, false, null],
      [{ available: 'true' }, false, false, null],
      [{ available: true, inventory_tracked: true, inventory_available: false }, false, false, null],
      [{ available: true, inventory_available: false }, true, false, null],
      [{ available: true, inventory_tracked: true, inventory_available: true, low_stock: true, max_servings: 3 }, true, true, 3],
      [{ available: true, inventory_tracked: true, inventory_available: true, max_servings: -1 }, true, false, null],
      [{ available: true, inventory_tracked: true, inventory_available: true, max_servings: 2.5 }, true, false, null],
      [{ available: true, inventory_tracked: true, inventory_available: true, max_servings: 0 }, true, false, 0],
      [{ available: true, low_stock: true, max_servings: 4 }, true, false, null],
    ];
    for (const [item, available, low, servings] of cases) {
      const label = JSON.stringify(item);
      assert.equal(isAvailable(item), available, label);
      assert.equal(isLowStock(item), low, label);
      assert.equal(servingsLeft(item), servings, label);
      assert.equal(isAvailable(menuItemRecord(item)), available, `record ${label}`);
    }
  });

  test('dietary marks and labels', () => {
    const cases = [['veg', 'veg'], ['vegan', 'vegan'], ['nonveg', 'nonveg'], ['Non-Veg', 'nonveg'], ['NON', 'nonveg'],
      ['', ''], [undefined, ''], ['egg', '']];
    for (const [dietary, kind] of cases) assert.equal(dietaryKind({ dietary }), kind, String(dietary));
    assert.deepEqual(dietaryLabels({ dietary_labels: ['Jain', '', 3, 'Spicy'] }), ['Jain', 'Spicy']);
    assert.deepEqual(dietaryLabels({ dietary_labels: 'Jain' }), []);
  });

  test('record copy, initials and categories', () => {
    const item = menuItemRecord({ id: 'd', name: 'masala dosa special', price_minor: 12000, available: true,
      option_groups: [{ id: 'g', choices: [{ id: 'c' }] }], inventory_tracked: true, max_servings: -1, junk: 1 });
    assert.ok(Object.isFrozen(item.option_groups[0].choices[0]));
    assert.equal('junk' in item, false);
    assert.equal('max_servings' in item, false);
    assert.equal(dishInitials(item.name), 'MD');
    assert.equal(dishInitials(''), '');
    assert.deepEqual(menuCategories([{ category: 'Mains' }, { category: 'Drinks' }, { category: 'Mains' }, {}]), ['Mains', 'Drinks']);
  });
});

test('table readers', () => {
  assert.equal(inService({ open_order_count: 2 }), true);
  assert.equal(inService({ open_order_count: 0 }), false);
  assert.equal(inService({}), false);
  assert.equal(tableNumberLabel(7), '07');
  assert.equal(tableNumberLabel(112), '112');
  const table = tableRecord({ id: 't', number: 3, label: 'Table 3', guest_token: '' });
  assert.equal(table.open_order_count, 0);
  assert.equal(table.open_total_minor, undefined, 'a missing amount is not invented');
  assert.equal('guest_token' in table, false);
});

describe('order', () => {
  const raw = {
    id: 'o1', number: 42, table_id: 't1', table_label: 'Table 1', source: 'pos', status: 'served', payment_status: 'unpaid',
    notes: '', version: 3, total_minor: 23600, subtotal_minor: 20000,
    items: [{ id: 'l1', menu_item_id: 'd', name: 'Dosa', quantity: 2, total_minor: 20000, course: 'brunch', modifiers: ['less oil', 1] }],
    payments: [{ id: 'p1', method: 'cash', amount_minor: 1000 }, { id: 'p2', method: 'upi', amount_minor: 500, voided_at: '2024-01-01T00:00:00Z' }],
    billing: { due_minor: 22600, paid_minor: 1000, tax_lines: [{ rate_bp: 500, tax_minor: 1000 }] },
    service: { token_number: 0, ready: true },
    aggregator: { external_order_id: 'SW-1' },
  };

  test('a frozen copy with defaults for payments, lines and service', () => {
    const order = orderRecord(raw);
    assert.equal(order.number, '42');
    assert.equal(order.items[0].course, undefined, 'unknown course dropped');
    assert.deepEqual(order.items[0].modifiers, ['less oil']);
    assert.equal(order.payments[0].tendered_minor, 1000);
    assert.equal(order.payments[0].change_minor, 0);
    assert.equal(order.payments[1].voided_at, '2024-01-01T00:00:00Z');
    assert.equal(order.external_order_id, 'SW-1');
    assert.equal(order.service.token_number, undefined);
    assert.ok(Object.isFrozen(order.billing.tax_lines[0]));
    raw.billing.tax_lines[0].tax_minor = 0;
    assert.equal(order.billing.tax_lines[0].tax_minor, 1000);
    assert.equal(readyForCollection(order), true);
    assert.equal(isCollected(order), false);
    assert.equal(readyForCollection({ status: 'preparing', service: { ready: false } }), false);
    assert.equal(readyForCollection({ status: 'ready', service: { ready: false } }), true);
    assert.equal(isCollected({ service: { collected_at: '2024-01-01T00:00:00Z' } }), true);
  });

  test('a bill is offered for settlement once ready or served, a token order at once', () => {
    const token = { token_number: 3, type: 'takeaway' };
    const cases = [
      ['new table order', { status: 'new', payment_status: 'unpaid' }, false],
      ['preparing table order', { status: 'preparing', payment_status: 'unpaid' }, false],
      ['ready table order', { status: 'ready', payment_status: 'unpaid' }, true],
      ['served, partly paid', { status: 'served', payment_status: 'partially_paid' }, true],
      ['new token order', { status: 'new', payment_status: 'unpaid', service: token }, true],
      ['paid token order', { status: 'new', payment_status: 'paid', service: token }, false],
      ['cancelled token order', { status: 'cancelled', payment_status: 'unpaid', service: token }, false],
      ['nothing', undefined, false],
    ];
    for (const [name, order, offered] of cases) assert.equal(settlementOffered(order), offered, name);
  });

  test('token numbers and trusted amounts', () => {
    const cases = [[0, null], [1, 1], [-3, null], [2.5, null], ['4', null], [undefined, null]];
    for (const [value, label] of cases) assert.equal(tokenNumber({ token_number: value }), label, String(value));
    assert.equal(trustedMinor(100), 100);
    assert.equal(trustedMinor(1.5), null);
    assert.equal(trustedMinor('100'), null);
    assert.equal(paymentRecord({ amount_minor: 500, tendered_minor: 1000, change_minor: 500 }).change_minor, 500);
    assert.equal(trustedMinor(orderRecord({ id: 'x' }).total_minor), null, 'a missing total stays missing');
  });
});
