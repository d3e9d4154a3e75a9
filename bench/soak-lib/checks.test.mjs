// The soak's checks must see a fault when there is one: a real demo edge
// database with a short service on it, then one fault planted per case.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEMO_PASSWORD, edgeNode, freePort } from './processes.mjs';
import { answerOpener, database, runChecks } from './checks.mjs';
import { withinIdle } from './idle.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BUILD = path.resolve(ROOT, process.env.TABRIX_BUILD ?? 'build');
const OUTLET = 'out_indiranagar';
const built = existsSync(path.join(BUILD, 'tabrix-demo-edge'));

let folder;
let since;
const fixture = { commands: [], ingredients: [], reports: new Map() };

async function call(url, apiPath, { method = 'GET', token, body, key } = {}) {
  const headers = { accept: 'application/json' };
  if (body) headers['content-type'] = 'application/json';
  if (token) Object.assign(headers, { authorization: `Bearer ${token}`, 'x-outlet-id': OUTLET });
  if (key) headers['idempotency-key'] = key;
  const answer = await fetch(`${url}/api/v1${apiPath}`, { method, headers, body: body && JSON.stringify(body) });
  const value = await answer.json();
  assert.ok(answer.ok, `${method} ${apiPath}: ${JSON.stringify(value)}`);
  return value;
}

before(async () => {
  if (!built) return;
  folder = mkdtempSync(path.join(tmpdir(), 'tabrix-soak-check-'));
  const node = edgeNode({ build: BUILD, dataDir: path.join(folder, 'data'), port: await freePort() });
  await node.start();
  try {
    since = new Date(Date.now() - 1000).toISOString();
    const { token } = await call(node.url, '/auth/login', {
      method: 'POST', body: { tenant_slug: 'demo', email: 'manager@demo.example', password: DEMO_PASSWORD },
    });
    for (const n of [1, 2, 3]) {
      const tag = `soak check #${n}`;
      const key = `soak-check-order-${n}`;
      const body = { table_id: `tbl_ind_${n}`, source: 'pos', notes: tag, items: [{ menu_item_id: 'itm_ind_2', quantity: 1, notes: '' }] };
      const order = await call(node.url, '/orders', { method: 'POST', token, body, key });
      fixture.commands.push({ device: 'cashier', kind: 'order', tag, keys: [key], outcome: 'ok', result: order, body, uncertainAttempts: 0 });
      if (n === 1) {
        const reference = 'soak check pay 1';
        const pay = { method: 'card', amount_minor: order.total_minor, reference };
        const paid = await call(node.url, `/orders/${order.id}/payments`, { method: 'POST', token, body: pay, key: 'soak-check-pay-1' });
        fixture.commands.push({ device: 'cashier', kind: 'payment', tag: reference, keys: ['soak-check-pay-1'], outcome: 'ok', result: paid, body: pay, uncertainAttempts: 0 });
      }
    }
    fixture.ingredients = (await call(node.url, '/inventory/ingredients', { token })).ingredients;
    const date = new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Kolkata' }).format(new Date());
    fixture.reports.set(date, await call(node.url, `/reports/daily?date=${date}`, { token }));
  } finally {
    await node.stop();
  }
});

after(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The checks over a copy of the database with `sql` applied first.
function checked(sql, change = {}) {
  const copy = mkdtempSync(path.join(folder, 'case-'));
  cpSync(path.join(folder, 'data'), copy, { recursive: true });
  if (sql) execFileSync('sqlite3', [path.join(copy, 'edge.sqlite'), sql]);
  const world = { tickets: new Map(), servedAt: new Map(), signupLog: [] };
  const result = runChecks({
    db: database(copy), openAnswer: answerOpener(copy), world, since, timezone: 'Asia/Kolkata',
    commands: change.commands ?? fixture.commands,
    ingredients: change.ingredients ?? fixture.ingredients,
    reports: change.reports ?? fixture.reports,
    receiver: { received: [], stats: { badSignature: 0 } },
    mailServer: { messages: [] },
  });
  const broken = result.checks.filter((c) => !c.ok).map((c) => c.name);
  return { broken, duplicates: result.duplicates, losses: result.losses, result };
}

// A copy of an order under a new id, made by a replay that took effect twice.
const duplicateOrder = (tag) => `CREATE TEMP TABLE t AS SELECT * FROM orders WHERE notes = '${tag}';
  UPDATE t SET id = 'ord_duplicate';
  INSERT INTO orders SELECT * FROM t;`;

test('the checks hold on the untouched service and break on each planted fault', { skip: !built && 'needs the demo edge build' }, () => {
  const clean = checked('');
  assert.deepEqual(clean.broken, []);
  assert.equal(clean.duplicates + clean.losses, 0);

  const firstTag = fixture.commands[0].tag;
  const cases = [
    { name: 'an order taking effect twice', sql: duplicateOrder(firstTag),
      broken: ['exactly once by effect', 'no order paid over its total', 'invoice and credit-note numbers gapless',
        'daily report = sums of bills'], duplicates: 1 },
    { name: 'a confirmed order that is not there', sql: `DELETE FROM kitchen_tickets WHERE order_id = (SELECT id FROM orders WHERE notes = 'soak check #2');
        DELETE FROM order_items WHERE order_id = (SELECT id FROM orders WHERE notes = 'soak check #2');
        UPDATE orders SET notes = 'someone else' WHERE notes = 'soak check #2';`,
      broken: ['exactly once by effect'], losses: 1, duplicates: 1 },
    { name: 'a stored answer missing for a confirmed command', sql: "DELETE FROM idempotency WHERE key = 'soak-check-order-3'",
      broken: ['exactly once by idempotency key'], losses: 1 },
    { name: 'a payment recorded twice', sql: `CREATE TEMP TABLE p AS SELECT * FROM payments WHERE reference = 'soak check pay 1';
        UPDATE p SET id = 'pay_twice'; INSERT INTO payments SELECT * FROM p;`,
      broken: ['exactly once by effect', 'no order paid over its total', 'daily report = sums of bills'], duplicates: 1 },
    { name: 'a refund over what was paid', sql: `UPDATE orders SET refunded_minor = total_minor + 1 WHERE notes = '${firstTag}'`,
      broken: ['no refund over what was paid'] },
    { name: 'a gap in the bill numbers', sql: "UPDATE orders SET invoice_number = 'B99999' WHERE invoice_number <> '' AND created_at >= (SELECT MAX(created_at) FROM orders WHERE invoice_number <> '')",
      broken: ['invoice and credit-note numbers gapless'] },
  ];
  for (const c of cases) {
    const got = checked(c.sql);
    assert.deepEqual(got.broken, c.broken, c.name);
    assert.equal(got.duplicates, c.duplicates ?? 0, `${c.name}: duplicates`);
    assert.equal(got.losses, c.losses ?? 0, `${c.name}: losses`);
  }
});

test('a repeat under one key refused although the first attempt took effect is caught', { skip: !built && 'needs the demo edge build' }, () => {
  const [first, ...rest] = fixture.commands;
  const refusedRepeat = { ...first, outcome: 'refused', uncertainAttempts: 1, status: 409 };
  const got = checked('', { commands: [refusedRepeat, ...rest] });
  assert.deepEqual(got.broken, ['exactly once by idempotency key']);
  // With a fresh key per submission, the later refusal is the expected answer.
  const fresh = { ...refusedRepeat, keys: ['soak-check-other-key', ...first.keys] };
  assert.deepEqual(checked('', { commands: [fresh, ...rest] }).broken, []);
});

test('the ledger and the report are compared with what the edge showed', { skip: !built && 'needs the demo edge build' }, () => {
  const shifted = fixture.ingredients.map((ingredient, i) => (i === 0 ? { ...ingredient, reserved_micros: ingredient.reserved_micros + 1 } : ingredient));
  assert.deepEqual(checked('', { ingredients: shifted }).broken, ['stock ledger sums = on hand and reserved']);
  const [[date, report]] = fixture.reports;
  const off = new Map([[date, { ...report, gross_minor: report.gross_minor + 100 }]]);
  assert.deepEqual(checked('', { reports: off }).broken, ['daily report = sums of bills']);
  assert.deepEqual(checked('', { reports: new Map() }).broken, ['daily report = sums of bills']);
});

test('the host is back near idle only within the margins', () => {
  const idle = { threads: 6, fds: 19, pooled: 1, rssKb: 11000 };
  for (const [now, expected] of [
    [{ threads: 4, fds: 24, pooled: 8, rssKb: 11600 }, true],
    [{ threads: 9, fds: 19, pooled: 1, rssKb: 11000 }, false],
    [{ threads: 6, fds: 30, pooled: 1, rssKb: 11000 }, false],
    [{ threads: 6, fds: 60, pooled: 40, rssKb: 11000 }, false],
    [{ threads: 6, fds: 19, pooled: 1, rssKb: 40000 }, false],
  ]) assert.equal(withinIdle(idle, now), expected, JSON.stringify(now));
});
