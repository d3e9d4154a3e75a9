import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  CHANNEL_FILTERS, isAggregatorOrder, aggregatorBadgeText, filterByChannel, filteredOrders, channelSplit,
  AGGREGATORS, isAggregatorSource, aggregatorLabel, channelOf, externalOrderId, channelLabel, providerSettingsBody,
  secretError, platformGstinError, generateSecret, webhookUrl, missingChoiceText, choiceLabel, mappingRows, parseCatalogue, CALLBACK_EVENTS, callbackLabel,
  callbackStateLabel,
} from '../../assets/rules/aggregators.js';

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

test('a paid token order stays among the open ones until it is collected', () => {
  const tokens = [
    { id: 'paid-waiting', status: 'ready', payment_status: 'paid', service: { token_number: 4 } },
    { id: 'paid-collected', status: 'ready', payment_status: 'paid', service: { token_number: 3, collected_at: '2024-01-01T00:00:00Z' } },
    { id: 'cancelled', status: 'cancelled', payment_status: 'unpaid', service: { token_number: 2 } },
    { id: 'unpaid', status: 'new', payment_status: 'unpaid', service: { token_number: 5 } },
  ];
  assert.deepEqual(ids(filteredOrders(tokens, 'open', 'all')), ['paid-waiting', 'unpaid']);
  assert.deepEqual(ids(filteredOrders(tokens, 'paid', 'all')), ['paid-waiting', 'paid-collected']);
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

test('the channels, their labels and an order\'s channel and platform number', () => {
  assert.deepEqual(AGGREGATORS.map((a) => [a.value, a.label]), [['swiggy', 'Swiggy'], ['zomato', 'Zomato'], ['sandbox', 'Sandbox']]);
  assert.deepEqual(['swiggy', 'zomato', 'sandbox', 'pos', 'toString', undefined].map(isAggregatorSource),
    [true, true, true, false, false, false]);
  assert.deepEqual(['zomato', 'kiosk', 'constructor'].map(aggregatorLabel), ['Zomato', '', '']);
  assert.deepEqual(orders.map(channelOf), ['in_house', 'in_house', 'swiggy', 'zomato', 'sandbox', 'in_house']);
  assert.equal(externalOrderId({ aggregator: { external_order_id: 'N-1' }, external_order_id: 'T-1' }), 'N-1');
  assert.equal(externalOrderId({ aggregator: { external_order_id: '' }, external_order_id: 'T-1' }), 'T-1');
  assert.equal(externalOrderId({}), '');
  assert.deepEqual(['in_house', 'swiggy', 'ondc'].map(channelLabel), ['In-house (POS, captain, QR, kiosk)', 'Swiggy', 'ondc']);
  assert.deepEqual(Object.keys(CALLBACK_EVENTS).map(callbackLabel), ['Accepted', 'Food ready', 'Picked up', 'Cancelled']);
  assert.equal(callbackLabel('rider_assigned'), 'rider_assigned');
  assert.deepEqual(['delivered', 'failed', 'queued', undefined].map(callbackStateLabel), ['Delivered', 'Failed', 'Queued', 'Queued']);
});

test('secretError keeps an empty field and holds a typed secret to 32–256 printable characters', () => {
  const short = 'Use at least 32 characters for the webhook secret.';
  const bad = 'Use up to 256 printable characters without spaces.';
  const cases = [
    ['', ''], ['   ', ''], ['a'.repeat(31), short], ['!'.repeat(32), ''], ['~'.repeat(256), ''],
    ['a'.repeat(257), bad], [`${'a'.repeat(20)} ${'b'.repeat(20)}`, bad], [`${'a'.repeat(40)}é`, bad],
    [`  ${'x'.repeat(32)}  `, ''],
  ];
  for (const [text, expected] of cases) assert.equal(secretError(text), expected, JSON.stringify(text));
});

test('providerSettingsBody sends a typed secret only, trims texts and rotates only when asked', () => {
  assert.deepEqual(providerSettingsBody({ version: 3 }, {
    enabled: true, accepting: false, external_store_id: ' 55 ', callback_url: ' https://cb.example/x ', secret: '  ', rotate_webhook: false,
  }), { version: 3, enabled: true, accepting: false, external_store_id: '55', callback_url: 'https://cb.example/x' });
  const secret = 'k'.repeat(40);
  assert.deepEqual(providerSettingsBody(undefined, { secret: ` ${secret} `, rotate_webhook: true, enabled: 'yes' }),
    { version: 0, secret, rotate_webhook: true });
});

test('the platform GSTIN may be left empty, is sent upper-cased and is held to the GSTIN check', () => {
  const cases = [
    ['', ''], ['  ', ''], [' 29aaacr5055k1z3 ', ''], ['29AAACR5055K1Z3', ''],
    ['29AAACR5055K1Z4', 'The GSTIN\u2019s check character is wrong: it should be 3 for these first 14 characters. Check the number.'],
    ['29AAACR5055', 'Enter a valid 15-character GSTIN'],
  ];
  for (const [text, expected] of cases) assert.equal(platformGstinError(text), expected, JSON.stringify(text));
  assert.deepEqual(providerSettingsBody({ version: 1 }, { platform_gstin: ' 29aaacr5055k1z3 ' }),
    { version: 1, platform_gstin: '29AAACR5055K1Z3' });
});

test('generateSecret draws 48 characters from the 57 without I, O, l, 0 or 1, each equally likely', () => {
  const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
  const counts = new Map([...alphabet].map((c) => [c, 0]));
  const draws = 2500;
  for (let i = 0; i < draws; i += 1) {
    const secret = generateSecret();
    assert.equal(secret.length, 48);
    assert.doesNotMatch(secret, /[IOl01]/);
    assert.equal(secretError(secret), '');
    for (const c of secret) counts.set(c, counts.get(c) + 1);
  }
  assert.equal(counts.size, 57);
  // Chi-square over 56 degrees of freedom: beyond 110 happens by chance far
  // less than once in a million runs; the modulo bias gives about 1,000 here.
  const expected = (draws * 48) / 57;
  const chi = [...counts.values()].reduce((sum, n) => sum + ((n - expected) ** 2) / expected, 0);
  assert.ok(chi < 110, `chi-square ${chi.toFixed(1)}`);
});

test('generateSecret draws a byte again when it would favour the first characters', () => {
  // 228 and above are redrawn; 227 is the last byte kept (227 % 57 = 56, the "9").
  const batches = [[228, 255, 227, 0], Array.from({ length: 48 }, (_, i) => i)];
  const secret = generateSecret((bytes) => {
    const next = batches.shift() ?? [];
    bytes.fill(255);
    bytes.set(next.slice(0, bytes.length));
    return bytes;
  });
  assert.equal(secret.slice(0, 4), '9AAB');
  assert.equal(secret.length, 48);
});

test('webhookUrl is only the edge\'s https address on its public origin, never one built from the page', () => {
  const cases = [
    [{ webhook_path: '/hooks/swiggy/abc', webhook_url: 'https://edge.example/hooks/swiggy/abc' }, 'https://edge.example/hooks/swiggy/abc'],
    // Without a public origin the edge sends no URL: the window's own address reaches no integrator.
    [{ webhook_path: '/hooks/swiggy/abc', webhook_url: '' }, ''],
    [{ webhook_path: '/hooks/swiggy/abc' }, ''],
    [{ webhook_path: '/hooks/x', webhook_url: 'javascript:alert(1)' }, ''],
    [{ webhook_path: '/hooks/x', webhook_url: 'tabrix://app/hooks/x' }, ''],
    [{ webhook_path: '', webhook_url: '' }, ''],
    [null, ''],
  ];
  for (const [provider, expected] of cases) assert.equal(webhookUrl(provider), expected, JSON.stringify(provider));
});

test('missingChoiceText names every required group a channel order would miss', () => {
  const cases = [
    [['Spice level'], 'Needs a choice for Spice level'],
    [['Spice level', 'Portion'], 'Needs a choice for Spice level and Portion'],
    [['Spice level', 'Portion', 'Meal drink'], 'Needs a choice for Spice level, Portion and Meal drink'],
    [[], ''],
    [undefined, ''],
    [['', 7], ''],
  ];
  for (const [groups, expected] of cases) assert.equal(missingChoiceText(groups), expected);
});

test('choiceLabel shows a choice\'s extra price only when it costs more', () => {
  const money = (minor) => `₹${(minor / 100).toFixed(2)}`;
  assert.equal(choiceLabel({ name: 'Extra hot', price_delta_minor: 2000 }, money), 'Extra hot (+₹20.00)');
  assert.equal(choiceLabel({ name: 'Mild', price_delta_minor: 0 }, money), 'Mild');
  assert.equal(choiceLabel({ name: 'Odd' }, money), 'Odd');
});

test('mappingRows puts items needing a dish first, then by name, and names the dish from the menu', () => {
  const menu = [{ id: 'm1', name: 'Masala Dosa' }, { id: 'm2', name: 'Filter Coffee' }];
  const rows = mappingRows([
    { external_item_id: 'z', external_name: 'Zinger', menu_item_id: 'm2', menu_item_name: '' },
    { external_item_id: 'b', external_name: 'Bonda', menu_item_id: '' },
    { external_item_id: 'a', external_name: 'Appam', menu_item_id: 'm1', menu_item_name: 'Own name' },
    { external_item_id: 'y', external_name: 'Aloo', menu_item_id: '' },
    { external_item_id: 'g', external_name: 'Gone', menu_item_id: 'm9' },
    null,
  ], menu);
  assert.deepEqual(rows.map((r) => [r.external_item_id, r.menu_item_name, r.needs_attention]), [
    ['y', '', true], ['b', '', true], ['a', 'Own name', false], ['g', '', false], ['z', 'Filter Coffee', false],
  ]);
  assert.deepEqual(mappingRows(undefined, undefined), []);
});

test('mappingRows puts dishes missing a required choice after unmapped items and before the rest', () => {
  const spice = { id: 'g1', name: 'Spice level', choices: [], default_choice_id: '', default_version: 0 };
  const rows = mappingRows([
    { external_item_id: 'a', external_name: 'Appam', menu_item_id: 'm1' },
    { external_item_id: 'd', external_name: 'Dosa', menu_item_id: 'm2', needs_choice: ['Spice level'], required_groups: [spice] },
    { external_item_id: 'b', external_name: 'Bonda', menu_item_id: '' },
    { external_item_id: 'c', external_name: 'Chai', menu_item_id: 'm3', needs_choice: [], required_groups: [{ ...spice, default_choice_id: 'c1' }] },
    { external_item_id: 'x', external_name: 'Broken', menu_item_id: 'm4', needs_choice: 'Spice level', required_groups: 'no' },
  ], []);
  assert.deepEqual(rows.map((r) => [r.external_item_id, r.needs_choice, r.required_groups.length]), [
    ['b', [], 0], ['d', ['Spice level'], 1], ['a', [], 0], ['x', [], 0], ['c', [], 1],
  ]);
});

test('parseCatalogue reads id and name at the first comma or tab and reports bad lines counting blank ones', () => {
  const text = 'SW-1, Masala Dosa\r\n\nSW-2\tFilter Coffee, large\n  \nno separator here\nbad id, Vada\nSW:3,\n sw_4 ,  Idli  ';
  assert.deepEqual(parseCatalogue(text), {
    items: [
      { external_item_id: 'SW-1', name: 'Masala Dosa' },
      { external_item_id: 'SW-2', name: 'Filter Coffee, large' },
      { external_item_id: 'sw_4', name: 'Idli' },
    ],
    errors: [5, 6, 7],
  });
  assert.deepEqual(parseCatalogue(''), { items: [], errors: [] });
  assert.deepEqual(parseCatalogue(`${'x'.repeat(65)},Too long`).errors, [1]);
});
