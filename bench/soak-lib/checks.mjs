// The end of the service: every invariant checked against the edge's own
// data (read with the sqlite3 shell, read-only, after the nodes stopped) and
// the devices' logs. Each check gives { name, ok, detail }; duplicates and
// losses are counted on their own.
import { execFileSync } from 'node:child_process';
import { createDecipheriv } from 'node:crypto';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { outletDate } from './client.mjs';

export function database(dataDir) {
  const file = path.join(dataDir, 'edge.sqlite');
  return (sql, ...params) => {
    // Parameters are quoted here, as the shell takes no bound values.
    const text = sql.replace(/\?/g, () => {
      const value = params.shift();
      return typeof value === 'number' ? String(value) : `'${String(value).replaceAll("'", "''")}'`;
    });
    const out = execFileSync('sqlite3', ['-readonly', '-json', file, text], { encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
    return out.trim() ? JSON.parse(out) : [];
  };
}

// The edge keeps stored answers sealed (AES-256-GCM, nonce then cipher text
// then tag, bound to scope and key) under the data folder's answer key; the
// harness owns that folder, so it may open them to compare what was told.
export function answerOpener(dataDir) {
  let key = null;
  return (row) => {
    if (!row.response.startsWith('sealed:')) return row.response;
    key ??= Buffer.from(readFileSync(path.join(dataDir, 'stored-answers.key'), 'utf8').slice(0, 64), 'hex');
    const box = Buffer.from(row.response.slice('sealed:'.length), 'hex');
    const decipher = createDecipheriv('aes-256-gcm', key, box.subarray(0, 12));
    decipher.setAAD(Buffer.from(`answer:${row.scope}:${row.key}`));
    decipher.setAuthTag(box.subarray(box.length - 16));
    return Buffer.concat([decipher.update(box.subarray(12, box.length - 16)), decipher.final()]).toString('utf8');
  };
}

const groupBy = (rows, key) => {
  const map = new Map();
  for (const row of rows) {
    const k = typeof key === 'function' ? key(row) : row[key];
    if (!map.has(k)) map.set(k, []);
    map.get(k).push(row);
  }
  return map;
};

// A ledger of what broke: examples are kept short for the table.
function tally(name) {
  const problems = [];
  return {
    name,
    problems,
    add: (text) => problems.push(text),
    result: (detail) => ({ name, ok: problems.length === 0, detail: problems.length ? `${problems.length}: ${problems.slice(0, 3).join('; ')}` : detail }),
  };
}

// Exactly once by idempotency key: a confirmed command has its one stored
// answer, naming what the device was told; a refused one stored no success.
function byKey(db, commands, openAnswer) {
  const check = tally('exactly once by idempotency key');
  const stored = groupBy(db('SELECT scope, key, status, response FROM idempotency'), 'key');
  let keyed = 0;
  let duplicates = 0;
  let losses = 0;
  for (const entry of commands) {
    if (entry.keys.length === 0) continue;
    keyed += 1;
    const rows = entry.keys.flatMap((key) => stored.get(key) ?? []);
    const successes = rows.filter((row) => row.status >= 200 && row.status < 300);
    if (successes.length > 1) {
      duplicates += 1;
      check.add(`${entry.kind} ${entry.tag || entry.path} took effect under ${successes.length} keys`);
    }
    if (entry.outcome === 'ok' && successes.length === 0) {
      losses += 1;
      check.add(`${entry.kind} ${entry.tag || entry.path} confirmed but no stored answer`);
    }
    // Under one key a repeat must get the stored answer; a fresh key per
    // submission is refused once an earlier one took effect.
    if (entry.outcome === 'refused' && successes.length > 0 && entry.keys.length === 1) {
      check.add(`${entry.kind} ${entry.tag || entry.path} refused yet stored as done`);
    }
    if (entry.outcome === 'ok' && successes.length === 1 && entry.result?.id) {
      const answer = JSON.parse(openAnswer(successes[0]));
      if (answer.id && answer.id !== entry.result.id) check.add(`${entry.kind} answered ${entry.result.id}, stored ${answer.id}`);
    }
  }
  return { check: check.result(`${keyed} keyed commands`), duplicates, losses };
}

// Exactly once by effect: what each tagged command made is there once.
function byEffect(db, commands, since) {
  const check = tally('exactly once by effect');
  let duplicates = 0;
  let losses = 0;
  const counted = (rows, field) => {
    const map = new Map();
    for (const row of rows) map.set(row[field], (map.get(row[field]) ?? 0) + 1);
    return map;
  };
  const orders = db('SELECT id, notes, guest_name, source FROM orders WHERE created_at >= ?', since);
  const byNotes = counted(orders, 'notes');
  const byGuest = counted(orders, 'guest_name');
  const external = counted(db('SELECT external_order_id FROM aggregator_orders'), 'external_order_id');
  const refunds = counted(db('SELECT reason FROM refunds WHERE created_at >= ?', since), 'reason');
  const voids = counted(db('SELECT reason FROM order_voids WHERE created_at >= ?', since), 'reason');
  const voidedPayments = counted(db("SELECT void_reason FROM payments WHERE voided_at <> ''"), 'void_reason');
  const references = counted(db("SELECT reference FROM payments WHERE reference LIKE 'soak %'"), 'reference');
  const discounts = counted(db("SELECT discount_reason FROM orders WHERE discount_reason LIKE 'soak %'"), 'discount_reason');
  const where = {
    order: byNotes, 'guest-order': byNotes, 'kiosk-order': byGuest, webhook: external, refund: refunds,
    'void-lines': voids, 'void-payment': voidedPayments, discount: discounts,
  };
  const tagged = new Set();
  for (const entry of commands) {
    let map = where[entry.kind];
    if ((entry.kind === 'payment' || entry.kind === 'table-payment') && entry.tag) map = references;
    // A platform's repeated event must be answered with the order it placed.
    if (entry.repeatMismatch) {
      duplicates += 1;
      check.add(`webhook "${entry.tag}" repeated answered another order`);
    }
    if (!map || !entry.tag) continue;
    tagged.add(entry.tag);
    let found = map.get(entry.tag) ?? 0;
    // A table payment leaves one payment per settled order under its reference.
    if (entry.kind === 'table-payment' && found > 0) found = found === entry.meta.orderIds.length ? 1 : found;
    if (found > 1) {
      duplicates += 1;
      check.add(`${entry.kind} "${entry.tag}" took effect ${found} times`);
    } else if (found === 0 && entry.outcome === 'ok') {
      losses += 1;
      check.add(`${entry.kind} "${entry.tag}" confirmed but absent`);
    } else if (found === 1 && entry.outcome === 'refused' && entry.uncertainAttempts === 0) {
      check.add(`${entry.kind} "${entry.tag}" refused yet present`);
    }
  }
  // An order nobody asked for is a duplicate too.
  const orphans = orders.filter((o) => !tagged.has(o.notes) && !tagged.has(o.guest_name) && !/^(swiggy|zomato|sandbox)$/.test(o.source));
  for (const order of orphans) check.add(`order ${order.id} matches no command`);
  duplicates += orphans.length;
  // Cash amounts carry no reference: their total lies between what was
  // confirmed and what was confirmed or left in doubt.
  const cash = commands.filter((e) => (e.kind === 'payment' || e.kind === 'table-payment') && e.body?.method === 'cash');
  const confirmed = cash.filter((e) => e.outcome === 'ok').reduce((s, e) => s + e.body.amount_minor, 0);
  const doubtful = cash.filter((e) => e.outcome === 'unresolved' || (e.outcome === 'refused' && e.uncertainAttempts > 0))
    .reduce((s, e) => s + e.body.amount_minor, 0);
  const [{ total }] = db("SELECT COALESCE(SUM(p.amount_minor), 0) AS total FROM payments p JOIN orders o ON o.id = p.order_id WHERE p.method = 'cash' AND o.created_at >= ?", since);
  if (total < confirmed) {
    losses += 1;
    check.add(`cash recorded ${total} < confirmed ${confirmed}`);
  }
  if (total > confirmed + doubtful) {
    duplicates += 1;
    check.add(`cash recorded ${total} > confirmed and doubtful ${confirmed + doubtful}`);
  }
  return { check: check.result(`${tagged.size} tagged effects, cash ${total}`), duplicates, losses };
}

function money(db, since) {
  const paid = tally('no order paid over its total');
  const refund = tally('no refund over what was paid');
  const rows = db(`SELECT o.id, o.total_minor, o.paid_minor, o.refunded_minor,
      (SELECT COALESCE(SUM(amount_minor), 0) FROM payments p WHERE p.order_id = o.id AND p.voided_at = '') AS payments,
      (SELECT COALESCE(SUM(amount_minor), 0) FROM refunds r WHERE r.order_id = o.id) AS refunds
    FROM orders o WHERE o.created_at >= ?`, since);
  for (const o of rows) {
    if (o.paid_minor > o.total_minor) paid.add(`${o.id} paid ${o.paid_minor} of ${o.total_minor}`);
    if (o.payments !== o.paid_minor) paid.add(`${o.id} payments ${o.payments} ≠ paid ${o.paid_minor}`);
    if (o.refunds > o.paid_minor) refund.add(`${o.id} refunded ${o.refunds} of ${o.paid_minor}`);
    if (o.refunds !== o.refunded_minor) refund.add(`${o.id} refunds ${o.refunds} ≠ refunded ${o.refunded_minor}`);
  }
  return [paid.result(`${rows.length} orders`), refund.result(`${rows.filter((o) => o.refunds > 0).length} refunded`)];
}

// On hand and reserved are the ledger's sums; each order's reservation is
// released when it is served (consumed) or cancelled.
function ledger(db, ingredients, since) {
  const check = tally('stock ledger sums = on hand and reserved');
  const sums = new Map(db(`SELECT ingredient_id, SUM(on_hand_delta) AS on_hand, SUM(reserved_delta) AS reserved
    FROM stock_movements GROUP BY ingredient_id`).map((row) => [row.ingredient_id, row]));
  for (const ingredient of ingredients) {
    const sum = sums.get(ingredient.id) ?? { on_hand: 0, reserved: 0 };
    if (sum.on_hand !== ingredient.on_hand_micros || sum.reserved !== ingredient.reserved_micros) {
      check.add(`${ingredient.name}: ledger ${sum.on_hand}/${sum.reserved}, shown ${ingredient.on_hand_micros}/${ingredient.reserved_micros}`);
    }
  }
  const perOrder = db(`SELECT o.id, o.status, SUM(m.reserved_delta) AS reserved, SUM(m.on_hand_delta) AS on_hand
    FROM stock_movements m JOIN orders o ON o.id = m.order_id WHERE o.created_at >= ? GROUP BY o.id`, since);
  for (const o of perOrder) {
    if ((o.status === 'served' || o.status === 'cancelled') && o.reserved !== 0) check.add(`${o.status} order ${o.id} still reserves ${o.reserved}`);
    if (o.status === 'cancelled' && o.on_hand !== 0) check.add(`cancelled order ${o.id} consumed ${-o.on_hand}`);
    if (o.status !== 'served' && o.status !== 'cancelled' && o.on_hand !== 0) check.add(`open order ${o.id} consumed ${-o.on_hand}`);
  }
  return check.result(`${ingredients.length} ingredients, ${perOrder.length} orders with stock`);
}

// Numbers "PREFIX/FY/000001" (and the plain bills' "B00001") run without a
// gap or a repeat in each outlet, series and financial year.
function gapless(db) {
  const check = tally('invoice and credit-note numbers gapless');
  const documents = [
    ...db("SELECT outlet_id, invoice_number AS number, status FROM orders WHERE invoice_number <> ''"),
    ...db('SELECT o.outlet_id, r.number, r.kind AS status FROM refunds r JOIN orders o ON o.id = r.order_id'),
  ];
  const series = groupBy(documents, (d) => {
    const parts = d.number.split('/');
    return parts.length === 3 ? `${d.outlet_id} ${parts[0]}/${parts[1]}` : `${d.outlet_id} ${d.number.replace(/\d+$/, '')}`;
  });
  const cancelled = [];
  const lines = [];
  for (const [name, docs] of series) {
    const numbers = docs.map((d) => Number(d.number.match(/(\d+)$/)[1])).sort((a, b) => a - b);
    for (let i = 0; i < numbers.length; i += 1) {
      if (numbers[i] !== i + 1) {
        check.add(`${name}: expected ${i + 1}, found ${numbers[i]}`);
        break;
      }
    }
    for (const d of docs) if (d.status === 'cancelled') cancelled.push(d.number);
    lines.push(`${name} 1–${numbers.length}`);
  }
  return {
    check: check.result(`${series.size} series`),
    series: lines,
    cancelled,
  };
}

// The daily report against the bills it sums, for every day the soak touched.
function reportAgainstBills(db, reports, timezone, since) {
  const check = tally('daily report = sums of bills');
  const orders = db(`SELECT o.id, o.status, o.total_minor, o.payment_status, o.created_at,
      (SELECT COALESCE(SUM(amount_minor), 0) FROM payments p WHERE p.order_id = o.id AND p.voided_at = '') AS paid,
      (SELECT COALESCE(SUM(amount_minor), 0) FROM refunds r WHERE r.order_id = o.id) AS refunds
    FROM orders o WHERE o.created_at >= ?`, since);
  const days = groupBy(orders, (o) => outletDate(new Date(o.created_at), timezone));
  for (const [date, dayOrders] of days) {
    const report = reports.get(date);
    if (!report) {
      check.add(`no report for ${date}`);
      continue;
    }
    const kept = dayOrders.filter((o) => o.status !== 'cancelled');
    const expected = {
      order_count: kept.length,
      gross_minor: kept.reduce((s, o) => s + o.total_minor, 0),
      paid_minor: kept.reduce((s, o) => s + o.paid, 0),
      due_minor: kept.reduce((s, o) => s + Math.max(0, o.total_minor - o.paid), 0),
      open_count: kept.filter((o) => o.payment_status !== 'paid').length,
      refund_minor: kept.reduce((s, o) => s + o.refunds, 0),
    };
    for (const [field, value] of Object.entries(expected)) {
      if (report[field] !== value) check.add(`${date} ${field}: report ${report[field]}, bills ${value}`);
    }
    const methods = (report.by_payment_method ?? []).reduce((s, m) => s + m.amount_minor, 0);
    if (report.by_payment_method && methods !== expected.paid_minor) check.add(`${date} by method ${methods} ≠ paid ${expected.paid_minor}`);
  }
  return check.result(`${days.size} day(s)`);
}

// Every ticket of a served order was seen ready (and not recalled since)
// before the floor served it.
function ticketsReady(db, world, since) {
  const check = tally('kitchen tickets of served orders reached ready');
  const tickets = db(`SELECT t.id, t.order_id FROM kitchen_tickets t JOIN orders o ON o.id = t.order_id
    WHERE o.status = 'served' AND o.created_at >= ? AND t.status <> 'cancelled'
      AND t.order_item_id NOT IN (SELECT ref_id FROM order_voids WHERE kind = 'line')`, since);
  let served = 0;
  for (const ticket of tickets) {
    const servedAt = world.servedAt.get(ticket.order_id);
    const seen = world.tickets.get(ticket.id);
    served += 1;
    if (servedAt === undefined) {
      check.add(`order ${ticket.order_id} served by nobody's command`);
      continue;
    }
    const before = (seen?.events ?? []).filter((e) => e.at <= servedAt && e.status !== 'served');
    if (before.at(-1)?.status !== 'ready') check.add(`ticket ${ticket.id} was ${before.at(-1)?.status ?? 'never seen'} when served`);
  }
  return check.result(`${served} tickets`);
}

function callbacks(db, receiver) {
  const check = tally('delivery callbacks delivered and signed');
  const rows = db('SELECT id, event, external_order_id, state, attempts FROM aggregator_callbacks');
  const got = new Set(receiver.received.filter((r) => r.event).map((r) => `${r.event.event} ${r.event.external_order_id}`));
  const delivered = rows.filter((r) => r.state === 'delivered');
  for (const row of delivered) if (!got.has(`${row.event} ${row.external_order_id}`)) check.add(`${row.event} ${row.external_order_id} delivered but never received`);
  if (receiver.stats.badSignature) check.add(`${receiver.stats.badSignature} unsigned or badly signed`);
  const waiting = rows.filter((r) => r.state !== 'delivered').length;
  return check.result(`${delivered.length} delivered (${receiver.received.length} received), ${waiting} queued or failed`);
}

function mail(world, mailServer) {
  const check = tally('sign-up mail reached the mail server');
  const accepted = world.signupLog.filter((e) => e.outcome === 'ok');
  for (const entry of accepted) {
    if (!mailServer.messages.some((m) => m.text.includes(entry.body.email))) check.add(`no mail for ${entry.tag}`);
  }
  return check.result(`${accepted.length} sign-ups, ${mailServer.messages.length} messages`);
}

export function runChecks({ db, openAnswer, world, commands, since, ingredients, reports, receiver, mailServer, timezone }) {
  const key = byKey(db, commands, openAnswer);
  const effect = byEffect(db, commands, since);
  const numbers = gapless(db);
  const checks = [
    key.check,
    effect.check,
    ...money(db, since),
    ledger(db, ingredients, since),
    numbers.check,
    reportAgainstBills(db, reports, timezone, since),
    ticketsReady(db, world, since),
    callbacks(db, receiver),
    mail(world, mailServer),
  ];
  return {
    checks,
    duplicates: key.duplicates + effect.duplicates,
    losses: key.losses + effect.losses,
    series: numbers.series,
    cancelled: numbers.cancelled,
  };
}
