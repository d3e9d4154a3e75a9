import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CHANNEL_FILTERS, isAggregatorOrder, aggregatorBadgeText, filterByChannel, filteredOrders, channelSplit,
} from '../../assets/aggregators.js';

const orders = [
  { id: 'pos-open', source: 'pos', table_id: 't1', status: 'new', payment_status: 'unpaid' },
  { id: 'cap-paid', source: 'captain', table_id: 't1', status: 'served', payment_status: 'paid' },
  { id: 'swg-open', source: 'swiggy', table_id: 't2', status: 'accepted', payment_status: 'unpaid', aggregator: { external_order_id: 'S-77' } },
  { id: 'zom-cancel', source: 'zomato', table_id: 't2', status: 'cancelled', payment_status: 'unpaid', external_order_id: 'Z-9' },
  { id: 'sbx-part', source: 'sandbox', table_id: 't1', status: 'served', payment_status: 'partially_paid' },
  { id: 'guest-open', source: 'table_qr', table_id: 't1', status: 'preparing', payment_status: 'unpaid' },
];
const ids = (list) => list.map((o) => o.id);

test('the channel filters are offered in order', () => {
  assert.deepEqual(CHANNEL_FILTERS.map((f) => [f.value, f.label]), [
    ['all', 'All channels'], ['in_house', 'In-house'], ['aggregator', 'Swiggy & Zomato'],
    ['swiggy', 'Swiggy'], ['zomato', 'Zomato'], ['sandbox', 'Sandbox'],
  ]);
});

test('filteredOrders combines the channel with open, settled, all and a table', () => {
  const cases = [
    // filter, channel, expected ids
    ['all', 'all', ids(orders)],
    ['all', undefined, ids(orders)],
    ['open', 'all', ['pos-open', 'swg-open', 'sbx-part', 'guest-open']],
    ['paid', 'all', ['cap-paid']],
    ['all', 'in_house', ['pos-open', 'cap-paid', 'guest-open']],
    ['all', 'aggregator', ['swg-open', 'zom-cancel', 'sbx-part']],
    ['all', 'zomato', ['zom-cancel']],
    ['open', 'aggregator', ['swg-open', 'sbx-part']],
    ['t1', 'all', ['pos-open', 'sbx-part', 'guest-open']],
    ['t1', 'in_house', ['pos-open', 'guest-open']],
    ['t2', 'sandbox', []],
  ];
  for (const [filter, channel, expected] of cases) {
    assert.deepEqual(ids(filteredOrders(orders, filter, channel)), expected, `${filter} / ${channel}`);
  }
  assert.deepEqual(filterByChannel(undefined, 'swiggy'), []);
  assert.deepEqual(filteredOrders(null, 'all', 'all'), []);
});

test('aggregator orders carry a badge with the platform order number', () => {
  assert.deepEqual(orders.map(aggregatorBadgeText), ['', '', 'Swiggy · #S-77', 'Zomato · #Z-9', 'Sandbox', '']);
  assert.deepEqual(orders.map(isAggregatorOrder), [false, false, true, true, true, false]);
  assert.equal(isAggregatorOrder(undefined), false);
});

test('channelSplit folds touchpoints into channels and rounds each share on its own', () => {
  const split = (report) => channelSplit(report).map((r) => [r.channel, r.label, r.count, r.total_minor, r.share]);
  assert.deepEqual(split({ by_source: [
    { source: 'pos', count: 5, total_minor: 600 }, { source: 'swiggy', count: 2, total_minor: 200 },
    { source: 'kiosk', count: 1, total_minor: 100 }, { source: 'zomato', count: 1, total_minor: 100 },
  ] }), [
    ['in_house', 'In-house (POS, captain, QR, kiosk)', 6, 700, 70],
    ['swiggy', 'Swiggy', 2, 200, 20],
    ['zomato', 'Zomato', 1, 100, 10],
  ]);
  // Halves round up one by one, so the shares may add up to more than 100.
  assert.deepEqual(split({ by_channel: [
    { channel: 'in_house', count: 1, total_minor: 1 }, { channel: 'sandbox', count: 1, total_minor: 1 },
    { channel: 'ondc', count: 1 },
  ] }).map((r) => [r[1], r[4]]), [['In-house (POS, captain, QR, kiosk)', 50], ['Sandbox', 50], ['ondc', 0]]);
  assert.deepEqual(split({ by_source: [{ source: 'pos', count: 0, total_minor: 0 }] }), [['in_house', 'In-house (POS, captain, QR, kiosk)', 0, 0, 0]]);
  assert.deepEqual(split({}), []);
});
