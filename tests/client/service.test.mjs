import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  SERVICE_TYPES, serviceLabel, tokenLabel, counterTargets, isServicePoint, canCollect, kioskUrl, scanUrl, boardUrl,
  suggestedPointName, newlyReady, announcedTokens,
} from '../../assets/rules/service-points.js';
import { kioskLines, kioskItems, kioskTotal, kioskCount, kioskDishCount, kioskChange } from '../../assets/rules/self-order.js';

test('service and token labels', () => {
  assert.deepEqual(SERVICE_TYPES.map((t) => t.id), ['dine_in', 'takeaway']);
  const cases = [
    [{ service: { token_number: 17, type: 'takeaway', point: 'kiosk' } }, 'Token 17 · Takeaway · Kiosk'],
    [{ service: { token_number: 3, type: 'dine_in', point: 'counter' } }, 'Token 3 · Eat here'],
    [{ service: { token_number: 3, type: 'delivery', point: 'counter' } }, 'Token 3'],
    [{ service: { token_number: 0, type: 'takeaway' } }, ''],
    [{ service: { token_number: 2.5, type: 'takeaway' } }, ''],
    [{ service: { token_number: '17', type: 'takeaway' } }, ''],
    [{ service: { type: 'takeaway' } }, ''],
    [{ number: '1001' }, ''],
    [null, ''],
  ];
  for (const [order, label] of cases) assert.equal(tokenLabel(order), label, JSON.stringify(order));
  assert.equal(serviceLabel('dine_in'), 'Eat here');
  assert.equal(serviceLabel('takeaway'), 'Takeaway');
  assert.equal(serviceLabel('other'), '');
});

test('counter targets are the active counters and kiosks; any listed point is a service point', () => {
  const points = [
    { id: 'a', kind: 'counter', active: true },
    { id: 'b', kind: 'kiosk', active: false },
    { id: 'c', kind: 'kiosk', active: true },
    { id: 'd', kind: 'board', active: true },
  ];
  assert.deepEqual(counterTargets(points).map((p) => p.id), ['a', 'c']);
  assert.deepEqual(counterTargets(undefined), []);
  assert.equal(isServicePoint(points, 'b'), true, 'an inactive point is still one');
  assert.equal(isServicePoint(points, 'tbl_1'), false);
  assert.equal(isServicePoint(null, 'a'), false);
});

test('who may hand a token order over, and when', () => {
  const ready = { status: 'preparing', service: { token_number: 4, ready: true } };
  const cases = [
    [ready, 'cashier', true, 'ready but still preparing'],
    [{ status: 'served', service: { token_number: 4, ready: false } }, 'captain', true, 'served'],
    [{ status: 'preparing', service: { token_number: 4, ready: false } }, 'owner', false, 'not ready'],
    [{ ...ready, service: { ...ready.service, collected_at: '2026-12-15T10:00:00Z' } }, 'manager', false, 'collected'],
    [{ ...ready, status: 'cancelled' }, 'owner', false, 'cancelled'],
    [ready, 'kitchen', false, 'kitchen role'],
    [{ status: 'served' }, 'owner', false, 'no token'],
  ];
  for (const [order, role, expected, why] of cases) assert.equal(canCollect(order, role), expected, why);
});

test('device links and suggested names', () => {
  assert.equal(kioskUrl('https://o.example', 'a/b c'), 'https://o.example/kiosk/a%2Fb%20c');
  assert.equal(scanUrl('https://o.example', 'x'), 'https://o.example/scan/x');
  assert.equal(boardUrl('https://o.example', 'y'), 'https://o.example/board/y');
  const points = [{ kind: 'kiosk' }, { kind: 'counter' }, { kind: 'kiosk' }];
  assert.equal(suggestedPointName('kiosk', points), 'Kiosk 3');
  assert.equal(suggestedPointName('counter', points), 'Counter');
  assert.equal(suggestedPointName('board', points), 'Pickup board');
});

test('the kiosk cart: lines, order items, totals and the 20-unit cap', () => {
  const menu = [
    { id: 'naan', price_minor: 7000 },
    { id: 'pizza', price_minor: 30000 },
  ];
  const cheese = { id: 'ch', name: 'Cheese', price_delta_minor: 4000 };
  let cart = kioskChange({}, 'naan', 1);
  cart = kioskChange(cart, 'naan', 1);
  cart = kioskChange(cart, 'pizza-ch', 1, { menu_item_id: 'pizza', options: [cheese] });
  cart = kioskChange(cart, 'gone', 1);
  assert.deepEqual(kioskLines(cart).map((l) => [l.key, l.menu_item_id, l.qty]), [
    ['naan', 'naan', 2], ['pizza-ch', 'pizza', 1], ['gone', 'gone', 1],
  ]);
  assert.equal(kioskTotal(cart, menu), 2 * 7000 + 34000, 'dishes no longer on the menu count nothing');
  assert.equal(kioskCount(cart), 4);
  assert.equal(kioskDishCount(kioskChange(cart, 'pizza', 2), 'pizza'), 3, 'across option variations');
  assert.deepEqual(kioskItems(cart)[1], { menu_item_id: 'pizza', quantity: 1, notes: '', options: ['ch'] });
  assert.equal('options' in kioskItems(cart)[0], false);

  for (let i = 0; i < 30; i += 1) cart = kioskChange(cart, 'naan', 1);
  assert.equal(cart.naan, 20);
  assert.equal(kioskItems({ naan: 25 })[0].quantity, 20, 'a stored quantity above 20 is still sent as 20');
  cart = kioskChange(cart, 'pizza-ch', -1);
  assert.equal('pizza-ch' in cart, false, 'a line at 0 is removed');
  assert.deepEqual(kioskLines({ a: 0, b: { menu_item_id: 'b', qty: 0 } }), []);
});

test('newly ready tokens', () => {
  const list = (...numbers) => numbers.map((number) => ({ number, type: 'takeaway' }));
  const cases = [
    [undefined, list(3, 4, 5), [3, 4, 5], 'against nothing every token is new: the board passes no previous list on its first answer'],
    [list(3, 4), list(3, 42, 4), [42], 'in the current order'],
    [list(3, 42), list(3), [], 'a token leaving is not news'],
    [list(3), list(3, 42), [42], 'a token that left Ready and returned is new again'],
    [list(3), [], [], 'empty'],
  ];
  for (const [previous, current, expected, why] of cases) assert.deepEqual(newlyReady(previous, current), expected, why);

  // A board's sequence of answers: nothing on the first, then each return to Ready again.
  const answers = [list(3, 4, 5), list(3, 4, 5, 42), list(3, 4, 5), list(3, 4, 5, 42)].map((ready) => ({ ready, preparing: [] }));
  const announced = answers.map((answer, i) => announcedTokens(answers[i - 1], answer));
  assert.deepEqual(announced, [[], [42], [], [42]]);
});
