import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  checkTableQr, base64Bytes, INVALID_QR, MAX_QR_BASE64, openGuestOrders, guestOrderCount,
} from '../../assets/rules/table-qr.js';

const PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAAAAAA6fptVAAAACklEQVR4nGNgAAAAAgABSK+kcQAAAABJRU5ErkJggg==';
const good = { url: 'https://outlet.example/order/abc_DEF-1', table_number: 4, png_base64: PNG };

test('a table QR answer passes only with an https address, the same table and PNG data', () => {
  assert.deepEqual(checkTableQr(good, 4), { url: good.url, png_base64: PNG });
  const refused = [
    ['plain http', { ...good, url: 'http://outlet.example/order/abc' }],
    ['credentials', { ...good, url: 'https://staff:secret@outlet.example/order/abc' }],
    ['user name only', { ...good, url: 'https://staff@outlet.example/order/abc' }],
    ['javascript', { ...good, url: 'javascript:alert(1)' }],
    ['another table', { ...good, table_number: 5 }],
    ['number as text', { ...good, table_number: '4' }],
    ['not a PNG', { ...good, png_base64: '/9j/4AAQSkZJRgABAQ' }],
    ['markup in data', { ...good, png_base64: `${PNG.slice(0, 20)}<svg>` }],
    ['too large', { ...good, png_base64: `iVBORw0KGgo${'A'.repeat(MAX_QR_BASE64)}` }],
    ['url missing', { ...good, url: undefined }],
    ['no answer', null],
  ];
  for (const [name, answer] of refused) {
    assert.throws(() => checkTableQr(answer, 4), { message: INVALID_QR }, name);
  }
  // An address that does not parse fails with the platform's message.
  assert.throws(() => checkTableQr({ ...good, url: 'not a url' }, 4), (error) => error instanceof TypeError && error.message !== INVALID_QR);
});

test('a counter QR answer is checked the same way, without a table number', () => {
  const counter = { url: 'https://outlet.example/scan/abc', png_base64: PNG };
  assert.deepEqual(checkTableQr(counter, null), counter);
  for (const [name, answer] of [
    ['plain http', { ...counter, url: 'http://outlet.example/scan/abc' }],
    ['credentials', { ...counter, url: 'https://a:b@outlet.example/scan/abc' }],
    ['not a PNG', { ...counter, png_base64: 'R0lGODlh' }],
  ]) assert.throws(() => checkTableQr(answer, null), { message: INVALID_QR }, name);
});

test('base64Bytes gives back the PNG signature', () => {
  assert.deepEqual([...base64Bytes(PNG).slice(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
});

test('a table link\'s open guest orders are its unpaid, unserved orders placed by guests', () => {
  const order = (id, changes) => ({ id, table_id: 'tbl_6', source: 'qr', status: 'new', payment_status: 'unpaid', ...changes });
  const orders = [
    order('guest-new'),
    order('guest-preparing', { status: 'preparing' }),
    order('served', { status: 'served' }),
    order('cancelled', { status: 'cancelled' }),
    order('paid', { payment_status: 'paid', total_minor: 500 }),
    order('part-paid', { billing: { paid_minor: 100, due_minor: 400 } }),
    order('counter', { source: 'pos' }),
    order('other-table', { table_id: 'tbl_7' }),
    null,
  ];
  assert.deepEqual(openGuestOrders(orders, 'tbl_6').map((o) => o.id), ['guest-new', 'guest-preparing']);
  assert.deepEqual(openGuestOrders(undefined, 'tbl_6'), []);
  assert.equal(guestOrderCount(1), '1 open guest order');
  assert.equal(guestOrderCount(3), '3 open guest orders');
});
