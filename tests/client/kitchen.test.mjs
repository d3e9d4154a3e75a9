import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  KDS_VIEWS, KDS_COURSES, canManageKitchen, canConfigureKitchen, kitchenActions, kitchenTickets,
  mergeKitchenTickets, ticketClock, kitchenActionRequest, kitchenReadPaths, expediterGroups,
  mergeKitchenOrderProjection, stationBody, REFRESH_TICKET,
} from '../../assets/rules/kds.js';

test('views and courses are fixed in their order', () => {
  assert.deepEqual(KDS_VIEWS, ['active', 'ready', 'recent', 'expediter']);
  assert.deepEqual(KDS_COURSES, ['starter', 'main', 'side', 'dessert', 'drink']);
  assert.ok(Object.isFrozen(KDS_VIEWS));
});

test('role and action table', () => {
  const cases = [
    // role, ticket status, order status, actions
    ['owner', 'queued', 'new', ['start', 'bump']],
    ['manager', 'queued', 'accepted', ['start', 'bump']],
    ['kitchen', 'preparing', 'preparing', ['bump']],
    ['kitchen', 'ready', 'preparing', ['recall']],
    ['kitchen', 'ready', 'served', []],
    ['owner', 'queued', 'cancelled', []],
    ['kitchen', 'served', 'preparing', []],
    ['kitchen', 'cancelled', 'new', []],
    ['kitchen', 'mystery', 'new', []],
    ['cashier', 'queued', 'new', []],
    ['captain', 'queued', 'new', []],
    [undefined, 'queued', 'new', []],
  ];
  for (const [role, status, orderStatus, actions] of cases) {
    assert.deepEqual(kitchenActions({ status, order_status: orderStatus }, role), actions, `${role} ${status}/${orderStatus}`);
  }
  // Payment plays no part: a paid order still cooks.
  assert.deepEqual(kitchenActions({ status: 'preparing', order_status: 'preparing', payment_status: 'paid' }, 'kitchen'), ['bump']);
  assert.deepEqual(['owner', 'manager', 'kitchen', 'cashier', 'captain'].map(canManageKitchen), [true, true, true, false, false]);
  assert.deepEqual(['owner', 'manager', 'kitchen', 'cashier', 'captain'].map(canConfigureKitchen), [true, true, false, false, false]);
});

const at = (hhmm) => `2026-12-15T${hhmm}:00.000Z`;
const fixture = [
  { id: 'a', status: 'queued', station_id: 'tandoor', created_at: at('11:10'), updated_at: at('11:10') },
  { id: 'b', status: 'ready', station_id: 'curry', created_at: at('11:00'), updated_at: at('11:50') },
  { id: 'c', status: 'preparing', station_id: 'curry', created_at: at('11:05'), updated_at: at('11:20') },
  { id: 'd', status: 'served', station_id: 'tandoor', created_at: at('11:30'), updated_at: at('12:05') },
  { id: 'e', status: 'cancelled', station_id: 'curry', created_at: at('11:40') },
  { id: 'f', status: 'queued', station_id: 'curry', created_at: at('11:05'), updated_at: at('11:05') },
];

test('each view keeps its statuses in its order, stable on equal times', () => {
  const ids = (list) => list.map((ticket) => ticket.id);
  assert.deepEqual(ids(kitchenTickets(fixture)), ['c', 'f', 'a']);
  assert.deepEqual(ids(kitchenTickets(fixture, 'ready')), ['b']);
  // Newest change first; e has no updated_at and is placed by its creation at 11:40.
  assert.deepEqual(ids(kitchenTickets(fixture, 'recent')), ['d', 'b', 'e']);
  assert.deepEqual(ids(kitchenTickets(fixture, 'expediter')), ['b', 'c', 'f', 'a']);
  assert.deepEqual(ids(kitchenTickets(fixture, 'active', 'curry')), ['c', 'f']);
  assert.deepEqual(ids(kitchenTickets(fixture, 'active', '')), ['c', 'f', 'a']);
  assert.deepEqual(kitchenTickets(fixture, 'active', 'nowhere'), []);
  assert.deepEqual(kitchenTickets(fixture, 'completed'), []);
  assert.deepEqual(kitchenTickets(fixture, 'toString'), []);
  assert.equal(fixture[0].id, 'a', 'input untouched');
});

test('merging keeps one ticket per id, the newest version, at its first position', () => {
  const a3 = { id: 'A', version: 3, status: 'queued' };
  const a3later = { id: 'A', version: 3, status: 'preparing' };
  const a4 = { id: 'A', version: 4, status: 'ready' };
  const b1 = { id: 'B', version: 1 };
  assert.deepEqual(mergeKitchenTickets([a3, b1], [a3later]), [a3later, b1]);
  assert.deepEqual(mergeKitchenTickets([b1, a4], [a3]), [b1, a4]);
  assert.deepEqual(mergeKitchenTickets([a4, a3]), [a4]);
  assert.deepEqual(mergeKitchenTickets([], undefined, [b1, b1]), [b1]);
});

test('clock: elapsed, freezing at completion and the late boundary', () => {
  const read = Date.parse(at('12:00'));
  const cases = [
    // ticket, receivedAt, now, seconds, label, late
    [{ status: 'preparing', elapsed_seconds: 840 }, read, read + 70_000, 910, '15m', true],
    [{ status: 'preparing', elapsed_seconds: 840 }, read, read + 59_999, 899, '14m', false],
    [{ status: 'preparing', elapsed_seconds: 840 }, read, read + 60_000, 900, '15m', true],
    [{ status: 'ready', elapsed_seconds: 754 }, read, read + 3_600_000, 754, '12m', false],
    [{ status: 'queued', created_at: at('11:40') }, read, read, 1200, '20m', true],
    [{ status: 'queued', created_at: at('11:58') }, read, read - 50_000, 120, '2m', false],
    [{ status: 'queued', created_at: 'not a time' }, read, read + 30_000, 30, '0m', false],
    [{ status: 'preparing', elapsed_seconds: 3599 }, read, read, 3599, '59m', true],
    [{ status: 'served', elapsed_seconds: 3600 }, read, read + 999_000, 3600, '1h 0m', false],
    [{ status: 'cancelled', elapsed_seconds: 7500.9 }, read, read, 7500, '2h 5m', false],
    [{ status: 'queued', created_at: at('12:30') }, read, read, 0, '0m', false],
  ];
  for (const [ticket, receivedAt, now, seconds, label, late] of cases) {
    assert.deepEqual(ticketClock(ticket, receivedAt, now), { seconds, label, late }, JSON.stringify(ticket));
  }
  assert.equal(ticketClock({ status: 'queued', elapsed_seconds: 100 }, read, read, 100).late, true, 'threshold is a parameter');
});

test('action request: frozen, encoded, exactly action and version; refusals', () => {
  const request = kitchenActionRequest({ id: 'tk 1/2', version: 7 }, 'bump', 'key-12345678');
  assert.equal(request.path, '/kds/tickets/tk%201%2F2/actions');
  assert.equal(request.key, 'key-12345678');
  assert.equal(JSON.stringify(request.body), '{"action":"bump","version":7}');
  assert.ok(Object.isFrozen(request) && Object.isFrozen(request.body));
  const refused = [
    [{ id: 't', version: 0 }, 'bump', 'k'],
    [{ id: 't', version: 1.5 }, 'bump', 'k'],
    [{ id: 't', version: '3' }, 'bump', 'k'],
    [{ id: 't' }, 'bump', 'k'],
    [{ id: 't', version: 2 ** 53 }, 'bump', 'k'],
    [{ id: 't', version: 2 }, 'serve', 'k'],
    [{ id: 't', version: 2 }, 'cancel', 'k'],
    [{ id: 't', version: 2 }, 'bump', ''],
    [{ id: 't', version: 2 }, 'bump', undefined],
    [{ version: 2 }, 'bump', 'k'],
    [null, 'bump', 'k'],
  ];
  for (const [ticket, action, key] of refused) {
    assert.throws(() => kitchenActionRequest(ticket, action, key), { message: REFRESH_TICKET }, JSON.stringify([ticket, action, key]));
  }
});

test('ticket reads narrow to the station except in the expediter view', () => {
  assert.deepEqual(kitchenReadPaths('active', 'cold & desserts'), [
    '/kds/tickets?view=expediter&station_id=cold%20%26%20desserts',
    '/kds/tickets?view=completed&station_id=cold%20%26%20desserts',
  ]);
  assert.deepEqual(kitchenReadPaths('expediter', 'curry'), ['/kds/tickets?view=expediter', '/kds/tickets?view=completed']);
  assert.deepEqual(kitchenReadPaths('recent', ''), ['/kds/tickets?view=expediter', '/kds/tickets?view=completed']);
});

test('expediter groups by order in the order of their oldest ticket', () => {
  const tickets = [
    { id: '1', order_id: 'o2', status: 'ready', station_id: 's1' },
    { id: '2', order_id: 'o1', status: 'queued', station_id: 's1' },
    { id: '3', order_id: 'o2', status: 'queued', station_id: 's2' },
  ];
  const groups = expediterGroups(tickets);
  assert.deepEqual(groups.map((g) => [g.first.order_id, g.tickets.length, g.ready, g.stations]), [['o2', 2, 1, 2], ['o1', 1, 0, 1]]);
});

test('order projection updates only newer orders, known lines and never money', () => {
  const cached = {
    id: 'o1', version: 4, status: 'accepted', total_minor: 50000,
    items: [{ id: 'l1', name: 'Naan', quantity: 2, total_minor: 14000, unit_price_minor: 7000 }],
  };
  const newer = {
    id: 'o1', version: 5, status: 'preparing', total_minor: 1,
    items: [{ id: 'l1', quantity: 3, total_minor: 1 }, { id: 'l9', name: 'Unknown' }],
  };
  const merged = mergeKitchenOrderProjection(cached, newer);
  assert.equal(merged.status, 'preparing');
  assert.equal(merged.version, 5);
  assert.equal(merged.total_minor, 50000);
  assert.deepEqual(merged.items, [{ id: 'l1', name: 'Naan', quantity: 3, total_minor: 14000, unit_price_minor: 7000 }]);
  assert.equal(cached.items[0].quantity, 2, 'cache untouched');
  assert.equal(mergeKitchenOrderProjection(cached, { ...newer, version: 3 }), cached);
  assert.equal(mergeKitchenOrderProjection(cached, { ...newer, id: 'o2' }), cached);
  assert.equal(mergeKitchenOrderProjection(cached, null), cached);
});

test('station form body: limits, and the default station stays active', () => {
  const cases = [
    [{ name: '  Grill ', sortOrder: '4' }, { name: 'Grill', sort_order: 4 }],
    [{ name: '', sortOrder: '1' }, null],
    [{ name: '   ', sortOrder: '1' }, null],
    [{ name: 'Grill', sortOrder: '1000' }, null],
    [{ name: 'Grill', sortOrder: '2.5' }, null],
    [{ name: 'Grill', sortOrder: '' }, null],
    [{ name: 'Grill', sortOrder: '-1' }, null],
    [{ name: 'x'.repeat(81), sortOrder: '0' }, null],
    [{ name: 'Grill', sortOrder: '999', station: { id: 'grill', version: 3 }, active: false },
      { name: 'Grill', sort_order: 999, version: 3, active: false }],
    [{ name: 'Kitchen', sortOrder: '0', station: { id: 'kitchen', version: 2 }, active: false },
      { name: 'Kitchen', sort_order: 0, version: 2, active: true }],
  ];
  for (const [input, body] of cases) assert.deepEqual(stationBody(input), body, JSON.stringify(input));
});
