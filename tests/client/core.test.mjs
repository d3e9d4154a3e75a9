import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import {
  money, parseMoney, changeDue, setQuantity, cartTotal, cartCount, orderPayload,
  nextStatus, isOpen, readable, newKey, quickCashAmounts, methodLabel, counted,
} from '../../assets/rules/core.js';

describe('money', () => {
  const cases = [
    [123456, '₹1,234.56'],
    [10000000, '₹1,00,000.00'],
    [-5050, '-₹50.50'],
    [0, '₹0.00'],
    [-0, '₹0.00'],
    [5, '₹0.05'],
    [-5, '-₹0.05'],
    [-100, '-₹1.00'],
    [99, '₹0.99'],
    [12345678901, '₹12,34,56,789.01'],
    [Number.MAX_SAFE_INTEGER, '₹9,00,71,99,25,47,409.91'],
    [-Number.MAX_SAFE_INTEGER, '-₹9,00,71,99,25,47,409.91'],
  ];
  for (const [amount, shown] of cases) {
    test(`${amount} → ${shown}`, () => assert.equal(money(amount), shown));
  }

  test('other currencies use the same locale with two decimals', () => {
    assert.equal(money(123450, 'USD'), '$1,234.50');
    assert.equal(money(-5, 'USD'), '-$0.05');
  });

  test('refuses anything but a safe integer with a TypeError', () => {
    for (const bad of [1.5, '100', NaN, 2 ** 53, -(2 ** 53), null, undefined, Infinity, 10n]) {
      assert.throws(() => money(bad), { name: 'TypeError', message: 'Money must be an integer' }, String(bad));
    }
  });
});

describe('parseMoney', () => {
  const accepted = [
    [' 12.5 ', 1250],
    ['12.05', 1205],
    ['007', 700],
    ['0', 0],
    ['0.00', 0],
    ['1', 100],
    ['0.1', 10],
    ['90071992547409.91', Number.MAX_SAFE_INTEGER],
    [12.5, 1250],
  ];
  for (const [input, minor] of accepted) {
    test(`${JSON.stringify(input)} → ${minor}`, () => assert.equal(parseMoney(input), minor));
  }

  test('refuses text that is not digits with up to two decimals', () => {
    for (const bad of ['12.345', '-1', '1,000', '', '   ', '.5', '5.', '₹5', '1e3', '+1', '1 000', '١٢', null, undefined]) {
      assert.throws(() => parseMoney(bad), { message: 'Enter an amount with up to two decimal places' }, String(bad));
    }
  });

  test('refuses amounts past the safe-integer limit', () => {
    for (const big of ['90071992547410', '90071992547409.92', '99999999999999999999999']) {
      assert.throws(() => parseMoney(big), { message: 'Amount is too large' }, big);
    }
  });

  test('round-trips the digits of every formatted amount', () => {
    // Deterministic pseudo-random amounts across the whole safe range.
    let seed = 0x2545f491;
    const next = () => {
      seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;
      return seed >>> 0;
    };
    const amounts = [0, 1, 9, 10, 99, 100, 101, 999999, Number.MAX_SAFE_INTEGER, Number.MAX_SAFE_INTEGER - 1];
    for (let i = 0; i < 2000; i += 1) {
      const wide = next() * 2 ** 21 + (next() % 2 ** 21);
      amounts.push(i % 2 ? next() % 1000000 : wide % Number.MAX_SAFE_INTEGER);
    }
    for (const amount of amounts) {
      const typed = money(amount).replace(/[₹,]/g, '');
      assert.equal(parseMoney(typed), amount, `${amount} shown as ${money(amount)}`);
    }
  });
});

describe('changeDue', () => {
  test('gives tendered minus total', () => {
    assert.equal(changeDue(500, 500), 0);
    assert.equal(changeDue(450, 500), 50);
    assert.equal(changeDue(0, 0), 0);
  });

  test('refuses short cash, a negative total and fractional values', () => {
    for (const [total, tendered] of [[500, 499], [-1, 0], [500, 500.5], [500.5, 600], ['500', 600], [500, null]]) {
      assert.throws(() => changeDue(total, tendered), { message: 'Cash received must cover the bill' });
    }
  });
});

describe('cart', () => {
  const menu = [
    { id: 'dosa', price_minor: 12000 },
    { id: 'chai', price_minor: 2500 },
    { id: 'thali', price_minor: 25000 },
  ];
  const cart = Object.freeze([
    Object.freeze({ menu_item_id: 'dosa', quantity: 2, notes: 'crisp' }),
    Object.freeze({ menu_item_id: 'thali', key: 'thali:large', quantity: 1, notes: '',
      options: Object.freeze([Object.freeze({ id: 'l', group: 'Size', name: 'Large', price_delta_minor: 5000 })]) }),
    Object.freeze({ menu_item_id: 'thali', key: 'thali:small', quantity: 3, notes: '',
      options: Object.freeze([Object.freeze({ id: 's', group: 'Size', name: 'Small' })]) }),
  ]);

  test('setQuantity refuses quantities outside 0 to 20', () => {
    for (const bad of [21, -1, 1.5, '2', NaN]) {
      assert.throws(() => setQuantity(cart, 'dosa', bad), { message: 'Quantity must be between 0 and 20' });
    }
  });

  test('setQuantity changes, removes and appends without touching the cart passed in', () => {
    const cases = [
      ['dosa', 5, [['dosa', 5], ['thali:large', 1], ['thali:small', 3]]],
      ['dosa', 20, [['dosa', 20], ['thali:large', 1], ['thali:small', 3]]],
      ['dosa', 0, [['thali:large', 1], ['thali:small', 3]]],
      ['thali:large', 4, [['dosa', 2], ['thali:large', 4], ['thali:small', 3]]],
      ['thali:small', 0, [['dosa', 2], ['thali:large', 1]]],
      ['chai', 1, [['dosa', 2], ['thali:large', 1], ['thali:small', 3], ['chai', 1]]],
      ['chai', 0, [['dosa', 2], ['thali:large', 1], ['thali:small', 3]]],
    ];
    for (const [identity, quantity, expected] of cases) {
      const result = setQuantity(cart, identity, quantity);
      assert.deepEqual(result.map((line) => [line.key ?? line.menu_item_id, line.quantity]), expected, `${identity}=${quantity}`);
      assert.notEqual(result, cart);
      result.forEach((line) => assert.ok(!cart.includes(line), 'lines are copies'));
    }
    assert.equal(cart[0].quantity, 2);
    assert.deepEqual(setQuantity([], 'chai', 2), [{ menu_item_id: 'chai', quantity: 2, notes: '' }]);
  });

  test('setQuantity with 0 removes every line of that identity', () => {
    const doubled = [{ menu_item_id: 'chai', quantity: 1, notes: '' }, { menu_item_id: 'chai', quantity: 2, notes: 'x' }];
    assert.deepEqual(setQuantity(doubled, 'chai', 0), []);
  });

  test('cartTotal adds option deltas per unit and refuses dishes off the menu', () => {
    assert.equal(cartTotal([], menu), 0);
    assert.equal(cartTotal(cart, menu), 2 * 12000 + (25000 + 5000) + 3 * 25000);
    const message = 'An item is no longer on the menu. Refresh before ordering.';
    assert.throws(() => cartTotal([{ menu_item_id: 'gone', quantity: 1 }], menu), { message });
    assert.throws(() => cartTotal([{ menu_item_id: 'x', quantity: 1 }], [{ id: 'x', price_minor: 10.5 }]), { message });
    assert.throws(() => cartTotal([{ menu_item_id: 'x', quantity: 1 }], [{ id: 'x' }]), { message });
  });

  test('cartCount and orderPayload', () => {
    assert.equal(cartCount(cart), 6);
    assert.equal(cartCount([]), 0);
    assert.deepEqual(orderPayload([...cart, { menu_item_id: 'chai', quantity: 1, course: 'drink' }]), [
      { menu_item_id: 'dosa', quantity: 2, notes: 'crisp' },
      { menu_item_id: 'thali', quantity: 1, notes: '' },
      { menu_item_id: 'thali', quantity: 3, notes: '' },
      { menu_item_id: 'chai', quantity: 1, notes: '' },
    ]);
  });
});

test('nextStatus steps the front-of-house lifecycle', () => {
  const cases = [['new', 'accepted'], ['accepted', 'preparing'], ['preparing', 'served'], ['ready', 'served'],
    ['served', undefined], ['cancelled', undefined], ['constructor', undefined], [undefined, undefined]];
  for (const [from, to] of cases) assert.equal(nextStatus(from), to, String(from));
});

test('isOpen', () => {
  const cases = [
    [{ status: 'cancelled', payment_status: 'unpaid' }, false],
    [{ status: 'preparing', payment_status: 'paid' }, false],
    [{ status: 'served', payment_status: 'unpaid' }, true],
    [{ status: 'served', payment_status: 'partly_paid' }, true],
    [{ status: 'new' }, true],
  ];
  for (const [order, open] of cases) assert.equal(isOpen(order), open, JSON.stringify(order));
});

test('readable', () => {
  const cases = [[undefined, ''], [null, ''], ['', ''], ['a_b_c', 'A b c'], ['dine_in', 'Dine in'],
    ['paid', 'Paid'], ['upi', 'Upi'], ['in_house', 'In house'], [42, '42']];
  for (const [value, label] of cases) assert.equal(readable(value), label, String(value));
});

test('newKey gives distinct keys that fit the transport key pattern', () => {
  const keys = new Set(Array.from({ length: 200 }, newKey));
  assert.equal(keys.size, 200);
  for (const key of keys) assert.match(key, /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/);
});

test('newKey falls back to 16 random bytes without a UUID generator', (t) => {
  const original = globalThis.crypto.randomUUID;
  t.after(() => { globalThis.crypto.randomUUID = original; });
  globalThis.crypto.randomUUID = undefined;
  assert.match(newKey(), /^[0-9a-f]{32}$/);
  assert.notEqual(newKey(), newKey());
});

test('quick cash amounts: the exact due, then the bill rounded up to each larger note', () => {
  const cases = [
    [110300, [110300, 120000, 150000, 200000]],
    [38000, [38000, 40000, 50000, 200000]],
    [50000, [50000, 60000, 200000]],
    [200000, [200000]],
    [1, [1, 10000, 20000, 50000, 200000]],
    [0, []], [-5, []], [12.5, []], [undefined, []],
  ];
  for (const [due, amounts] of cases) assert.deepEqual(quickCashAmounts(due), amounts, String(due));
});

test('payment methods and counts read as staff say them', () => {
  assert.deepEqual(['cash', 'card', 'upi', 'wallet'].map(methodLabel), ['Cash', 'Card', 'UPI', 'Wallet']);
  assert.equal(counted(1, 'refund'), '1 refund');
  assert.equal(counted(0, 'payment'), '0 payments');
  assert.equal(counted(2, 'open ticket'), '2 open tickets');
});
