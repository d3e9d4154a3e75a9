import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  staffSurface, signedOutMode, surfacePath, preparationPayload, modifiersFromText, KDS_COURSES, courseLabel,
  ticketTokenLabel, voidedUnits, comboLinkLabel, componentLabels,
} from '../../assets/rules/kds.js';

test('staffSurface gives each role its surface and first view', () => {
  const cases = [
    // role, path, default surface, mode, view
    ['kitchen', '/pos', 'pos', 'kitchen', 'kitchen'],
    ['kitchen', '/captain', 'captain', 'kitchen', 'kitchen'],
    ['captain', '/pos', 'pos', 'captain', 'tables'],
    ['captain', '/kitchen', 'pos', 'captain', 'kitchen'],
    ['cashier', '/captain', 'pos', 'captain', 'tables'],
    ['cashier', '/pos', 'captain', 'pos', 'counter'],
    ['owner', '/kitchen', 'pos', 'pos', 'kitchen'],
    ['manager', '/', 'captain', 'captain', 'tables'],
    ['manager', '/', 'pos', 'pos', 'counter'],
    ['manager', '/anything', 'captain', 'pos', 'counter'],
    ['owner', '/captain/tables', 'pos', 'captain', 'tables'],
  ];
  for (const [role, path, surface, mode, view] of cases) {
    assert.deepEqual(staffSurface(role, path, surface), { mode, view }, `${role} on ${path} (${surface})`);
  }
});

test('staffSurface defaults the surface to pos', () => {
  assert.deepEqual(staffSurface('manager', '/'), { mode: 'pos', view: 'counter' });
});

test('before sign-in the path alone picks the greeting mode', () => {
  const cases = [
    ['/captain', 'pos', 'captain'],
    ['/kitchen', 'pos', 'kitchen'],
    ['/kitchen/anything', 'captain', 'kitchen'],
    ['/', 'captain', 'captain'],
    ['/', 'pos', 'pos'],
    ['/pos', 'captain', 'pos'],
  ];
  for (const [path, surface, mode] of cases) assert.equal(signedOutMode(path, surface), mode, path);
});

test('each surface and view has its location', () => {
  assert.equal(surfacePath('kitchen', 'kitchen'), '/kitchen');
  assert.equal(surfacePath('pos', 'kitchen'), '/kitchen');
  assert.equal(surfacePath('captain', 'orders'), '/captain');
  assert.equal(surfacePath('pos', 'counter'), '/pos');
});

describe('preparationPayload', () => {
  const line = (extra = {}) => ({ menu_item_id: 'itm_1', quantity: 2, notes: '', ...extra });

  test('a plain line carries dish, quantity and note only', () => {
    assert.deepEqual(preparationPayload([line({ notes: undefined, course: '', modifiers: [], allergen_notes: '  ' })]),
      [{ menu_item_id: 'itm_1', quantity: 2, notes: '' }]);
  });

  test('course, trimmed requests, allergen note and option IDs go with their line; keys and prices never', () => {
    const [item] = preparationPayload([line({
      key: 'itm_1-c_a-c_b', course: 'main', modifiers: [' less oil ', 'no onion'], allergen_notes: 'peanuts',
      prepOpen: true,
      options: [{ id: 'c_b', group: 'G', name: 'B', price_delta_minor: 10 }, { id: 'c_a', group: 'G', name: 'A', price_delta_minor: 0 }],
    })]);
    assert.deepEqual(item, {
      menu_item_id: 'itm_1', quantity: 2, notes: '', course: 'main', modifiers: ['less oil', 'no onion'],
      allergen_notes: 'peanuts', options: ['c_b', 'c_a'],
    });
  });

  test('broken entries throw their message', () => {
    const MODIFIERS = 'Use up to 20 preparation requests per item, each 1–120 characters';
    const cases = [
      ['a course outside the five', { course: 'brunch' }, 'Choose a valid course'],
      ['21 requests', { modifiers: Array.from({ length: 21 }, (_, i) => `r${i}`) }, MODIFIERS],
      ['a request of 121 characters', { modifiers: ['x'.repeat(121)] }, MODIFIERS],
      ['a blank request', { modifiers: ['ok', '   '] }, MODIFIERS],
      ['a request that is not text', { modifiers: [12] }, MODIFIERS],
      ['requests that are not a list', { modifiers: 'less oil' }, MODIFIERS],
      ['an allergen note of 1,001 characters', { allergen_notes: 'a'.repeat(1001) }, 'Keep allergen notes under 1,000 characters'],
      // Two UTF-16 units each: 61 of them are 122 units, as the text box counts.
      ['a request of 61 emoji', { modifiers: ['🌶'.repeat(61)] }, MODIFIERS],
    ];
    for (const [name, extra, message] of cases) {
      assert.throws(() => preparationPayload([line(), line(extra)]), { message }, name);
    }
  });

  test('the limits themselves are accepted', () => {
    const [item] = preparationPayload([line({
      modifiers: Array.from({ length: 20 }, () => 'y'.repeat(120)), allergen_notes: 'a'.repeat(1000),
    })]);
    assert.equal(item.modifiers.length, 20);
    assert.equal(item.allergen_notes.length, 1000);
  });
});

test('preparation text of "a", an empty line, " b " and an empty line is the two requests a and b', () => {
  assert.deepEqual(modifiersFromText('a\n\n b \n'), ['a', 'b']);
  assert.deepEqual(modifiersFromText('a\r\n\r\nb'), ['a', 'b']);
  assert.deepEqual(modifiersFromText(''), []);
});

test('courses in service order with readable names', () => {
  assert.deepEqual(KDS_COURSES, ['starter', 'main', 'side', 'dessert', 'drink']);
  assert.deepEqual(KDS_COURSES.map(courseLabel), ['Starter', 'Main', 'Side', 'Dessert', 'Drink']);
  assert.equal(courseLabel('brunch'), '');
  assert.equal(courseLabel('hasOwnProperty'), '');
});

test('a token order\'s ticket names its token and service; voided units are read safely', () => {
  const tokens = [
    [{ token_number: 3, service_type: 'takeaway' }, 'Token 3 · Takeaway'],
    [{ token_number: 12, service_type: 'dine_in' }, 'Token 12 · Eat here'],
    [{ token_number: 4, service_type: 'drone' }, 'Token 4'],
    [{ token_number: 0, service_type: 'takeaway' }, ''],
    [{ token_number: '5', service_type: 'takeaway' }, ''],
    [{ order_number: '1003' }, ''],
  ];
  for (const [ticket, label] of tokens) assert.equal(ticketTokenLabel(ticket), label, JSON.stringify(ticket));
  const voids = [[{ voided_quantity: 2 }, 2], [{ voided_quantity: 0 }, 0], [{ voided_quantity: -1 }, 0],
    [{ voided_quantity: 1.5 }, 0], [{}, 0], [null, 0]];
  for (const [ticket, units] of voids) assert.equal(voidedUnits(ticket), units, JSON.stringify(ticket));
});

test('a combo component\'s ticket names its combo line, and the combo\'s ticket its components', () => {
  const links = [
    [{ combo: { name: 'Veg Thali', quantity: 1 } }, 'for 1 × Veg Thali'],
    [{ combo: { name: 'Veg Thali', quantity: 3 } }, 'for 3 × Veg Thali'],
    [{ combo: { name: 'Veg Thali' } }, 'for Veg Thali'],
    [{ combo: { name: '', quantity: 1 } }, ''],
    [{ combo: 'Veg Thali' }, ''],
    [{ name: 'Mango Lassi' }, ''],
    [null, ''],
  ];
  for (const [ticket, label] of links) assert.equal(comboLinkLabel(ticket), label, JSON.stringify(ticket));
  assert.deepEqual(componentLabels({
    components: [
      { id: 't1', name: 'Mango Lassi', station_name: 'Cold & Desserts', status: 'queued' },
      { id: 't2', name: 'Gulab Jamun', station_name: '', status: 'ready' },
      { id: 't3', name: '' }, null, 'x',
    ],
  }), ['Mango Lassi · made at Cold & Desserts · Queued', 'Gulab Jamun · Ready']);
  assert.deepEqual(componentLabels({ components: 'Mango Lassi' }), []);
  assert.deepEqual(componentLabels({}), []);
});
