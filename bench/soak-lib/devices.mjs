// The service: front-of-house devices, kitchen screens, guests, kiosks, the
// pickup board, a delivery platform, a manager and sign-up visitors. Each
// device is a bounded loop that ends by itself when the run stops.
import { randomUUID } from 'node:crypto';
import {
  staffOrderBody, kioskItems, chosenOptions, addOptionLine, isAvailable, menuItemRecord, orderRecord,
  kitchenActionRequest, kitchenActions, orderDue, adjustmentBody, voidLinesBody, voidPaymentBody,
  refundBody, canRefund, canVoidPayment, shiftRequest, outletDate, newKey,
} from './client.mjs';
import { edgeFetch } from './transport.mjs';
import { signWebhook } from './peers.mjs';

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));
const KITCHEN_POLL_MS = 15000;
const ORDERS_POLL_MS = 15000;
const TRACK_POLL_MS = 15000;
const KIOSK_STATUS_POLL_MS = 5000;
const BOARD_POLL_MS = 4000;
// Nobody serves a dish the moment it was bumped: the runner walks over.
const SERVE_AFTER_READY_MS = 20000;

const hash = (text) => [...String(text)].reduce((h, c) => (Math.imul(h, 31) + c.charCodeAt(0)) >>> 0, 7);

// Waits `ms` or until the run stops, whichever comes first.
async function pause(run, ms) {
  const until = Date.now() + ms;
  while (!run.stopping() && Date.now() < until) await sleep(Math.min(500, until - Date.now()));
}

// A loop that acts every `gap()` ms until the run stops, with a cap on rounds.
async function every(run, gap, body, maxRounds = 100000) {
  for (let round = 0; round < maxRounds && !run.stopping(); round += 1) {
    await pause(run, gap());
    if (run.stopping()) break;
    await body(round);
  }
}

// What the kitchen and the floor saw of each ticket, for the ready check.
export function noteTickets(world, tickets, source) {
  const at = Date.now();
  for (const ticket of tickets ?? []) {
    let seen = world.tickets.get(ticket.id);
    if (!seen) {
      seen = { orderId: ticket.order_id, events: [] };
      world.tickets.set(ticket.id, seen);
    }
    const last = seen.events.at(-1);
    if (!last || last.status !== ticket.status || last.version !== ticket.version) {
      seen.events.push({ at, status: ticket.status, version: ticket.version, source });
    }
    seen.latest = ticket;
  }
}

// A cart of 1–3 dishes the menu offers, with choices that meet each group's rule.
function randomCart(random, menu, { plainOnly = false } = {}) {
  const offered = menu.filter((item) => isAvailable(item) && (!plainOnly || item.option_groups.length === 0)
    && !(item.inventory_tracked && Number.isSafeInteger(item.max_servings) && item.max_servings < 3));
  let cart = [];
  const lines = random.int(1, 3);
  for (let i = 0; i < lines && offered.length; i += 1) {
    const item = random.pick(offered);
    const selection = [];
    for (const group of item.option_groups) {
      const choices = group.choices ?? [];
      const least = Math.max(0, group.min_select ?? 0);
      const most = Math.max(least, Math.min(group.max_select ?? least, choices.length));
      const wanted = random.int(least, Math.min(most, least + 1));
      for (const choice of choices.slice(0, wanted)) selection.push(choice.id);
    }
    const snapshots = chosenOptions(item, selection);
    const units = random.int(1, 2);
    for (let u = 0; u < units; u += 1) cart = addOptionLine(cart, item, snapshots);
  }
  return cart.map((line) => ({
    ...line,
    notes: random.chance(0.2) ? random.pick(['Less spicy', 'No onion', 'Extra hot', 'Quick please']) : '',
    ...(random.chance(0.15) ? { modifiers: ['No coriander'] } : {}),
    ...(random.chance(0.1) ? { allergen_notes: 'Peanut allergy' } : {}),
    ...(random.chance(0.3) ? { course: random.pick(['starter', 'main', 'dessert', 'drink']) } : {}),
  }));
}

function readyToServe(world, orderId) {
  const tickets = [...world.tickets.values()].filter((seen) => seen.orderId === orderId && seen.latest);
  if (tickets.length === 0) return false;
  const now = Date.now();
  return tickets.every((seen) => seen.latest.status === 'cancelled'
    || (seen.latest.status === 'ready' && now - seen.events.at(-1).at >= SERVE_AFTER_READY_MS));
}

// ---- front of house ----

function frontOfHouse(run, world, device, index) {
  const random = run.random.fork();
  const captain = device.role === 'captain';
  const view = { orders: [] };
  let placed = 0;

  const mine = (order) => {
    if (order.status === 'cancelled') return false;
    const table = world.tables.find((t) => t.id === order.table_id);
    if (table) return table.number % 3 === index;
    return !captain && hash(order.id) % 3 === index;
  };

  async function poll() {
    const answer = await device.read('/orders');
    if (answer) view.orders = (answer.orders ?? []).map(orderRecord);
    const tickets = await device.read('/kds/tickets?view=expediter');
    if (tickets) noteTickets(world, tickets.tickets, device.name);
  }

  async function placeOrder() {
    const cart = randomCart(random, world.menu);
    if (cart.length === 0) return;
    placed += 1;
    const tag = `soak ${device.name} #${placed}`;
    let target;
    if (captain) {
      const tables = world.tables.filter((t) => t.number % 3 === index);
      target = { id: random.pick(tables).id, point: false };
    } else {
      target = { id: world.counterPoint.id, point: true };
    }
    const draft = { items: cart, notes: tag, guest_name: random.chance(0.3) ? random.pick(['Asha', 'Ravi', 'Meera']) : '',
      service_type: random.chance(0.5) ? 'dine_in' : 'takeaway' };
    const body = staffOrderBody(draft, target, captain ? 'captain' : 'pos');
    const order = await device.command('order', '/orders', { body, tag });
    if (order) view.orders.unshift(orderRecord(order));
  }

  async function step(order) {
    const next = { new: 'accepted', accepted: 'preparing', preparing: 'served' }[order.status];
    if (!next) return false;
    if (next === 'served' && !readyToServe(world, order.id)) return false;
    if (next === 'served') world.servedAt.set(order.id, Date.now());
    const answer = await device.command('status', `/orders/${encodeURIComponent(order.id)}/status`,
      { method: 'PATCH', body: { status: next, version: order.version }, meta: { orderId: order.id, status: next } });
    if (answer) replace(answer);
    // The kitchen moved the order on meanwhile: the screen reloads.
    else await poll();
    return true;
  }

  function replace(answer) {
    const record = orderRecord(answer);
    view.orders = view.orders.map((o) => (o.id === record.id ? record : o));
  }

  async function settle(order) {
    const due = orderDue(order);
    if (!(due > 0)) return false;
    if (random.chance(0.1) && order.billing && !(order.billing.paid_minor > 0) && !order.billing.discount_kind) {
      const body = adjustmentBody({ kind: 'percent', value: '5', reason: `soak discount ${order.id}` }, order);
      const answer = await device.command('discount', `/orders/${encodeURIComponent(order.id)}/bill-adjustment`,
        { body, keying: 'fresh', tag: body.reason, meta: { orderId: order.id } });
      if (answer) replace(answer);
      return true;
    }
    const method = random.pick(['cash', 'card', 'upi']);
    const split = due > 200 && !(order.billing?.paid_minor > 0) && random.chance(0.25);
    const amount = split ? Math.floor(due / 2) : due;
    const body = { method, amount_minor: amount };
    if (method === 'cash') body.tendered_minor = Math.ceil(amount / 10000) * 10000;
    else body.reference = `soak pay ${device.name} ${newKey().slice(0, 8)}`;
    const answer = await device.command('payment', `/orders/${encodeURIComponent(order.id)}/payments`,
      { body, tag: body.reference ?? '', meta: { orderId: order.id, amount } });
    if (answer) replace(answer);
    return true;
  }

  async function settleTable(table, orders) {
    const amount = orders.reduce((sum, o) => sum + orderDue(o), 0);
    if (!(amount > 0)) return false;
    const method = random.pick(['cash', 'card', 'upi']);
    const body = { method, amount_minor: amount, expected_orders: orders.map((o) => ({ id: o.id, version: o.version })) };
    if (method === 'cash') body.tendered_minor = Math.ceil(amount / 10000) * 10000;
    else body.reference = `soak table ${device.name} ${newKey().slice(0, 8)}`;
    await device.command('table-payment', `/tables/${encodeURIComponent(table.id)}/payments`,
      { body, tag: body.reference ?? '', meta: { orderIds: orders.map((o) => o.id), amount } });
    return true;
  }

  async function correct(order) {
    if (captain && order.status === 'new' && order.items.length >= 2 && random.chance(0.5)) {
      const body = voidLinesBody(order, { [order.items[0].id]: 1 }, `soak void ${order.id}`);
      const answer = await device.command('void-lines', `/orders/${encodeURIComponent(order.id)}/void-lines`,
        { body, keying: 'fresh', tag: body.reason, meta: { orderId: order.id } });
      if (answer) replace(answer);
      return true;
    }
    if (order.status === 'new' && !(order.billing?.paid_minor > 0)) {
      const answer = await device.command('cancel', `/orders/${encodeURIComponent(order.id)}/status`,
        { method: 'PATCH', body: { status: 'cancelled', version: order.version, reason: 'Guest left' },
          meta: { orderId: order.id, status: 'cancelled' } });
      if (answer) replace(answer);
      return true;
    }
    return false;
  }

  async function collect(order) {
    const answer = await device.command('collected', `/orders/${encodeURIComponent(order.id)}/collected`,
      { body: { version: order.version }, keying: 'none', meta: { orderId: order.id } });
    if (answer) replace(answer);
  }

  async function act() {
    const ours = view.orders.filter(mine);
    // Orders come in at the pace of the service: one every few service minutes.
    if (random.chance(0.45) || ours.length === 0) return placeOrder();
    const order = random.pick(ours);
    if (random.chance(0.06) && await correct(order)) return;
    if (await step(order)) return;
    if (captain) return;
    if (order.status === 'served' && order.payment_status !== 'paid') {
      const table = world.tables.find((t) => t.id === order.table_id);
      const tableOrders = table ? ours.filter((o) => o.table_id === table.id && o.payment_status !== 'paid') : [];
      if (tableOrders.length >= 2 && tableOrders.every((o) => o.status === 'served' && !(o.billing?.paid_minor > 0))
        && random.chance(0.5)) {
        await settleTable(table, tableOrders);
        return;
      }
      if (!/^(swiggy|zomato|sandbox)$/.test(order.source)) await settle(order);
      return;
    }
    if (order.service && order.status === 'served' && !order.service.collected_at
      && (order.payment_status === 'paid' || /^(swiggy|zomato|sandbox)$/.test(order.source))) {
      await collect(order);
    }
  }

  return Promise.all([
    every(run, () => ORDERS_POLL_MS, poll),
    every(run, () => run.serviceMs(random.between(0.6, 1.6)), act),
  ]);
}

// ---- kitchen ----

function kitchenScreen(run, world, device, index, screens) {
  const random = run.random.fork();
  const startedAt = new Map();

  async function act(ticket, action) {
    let request;
    try {
      request = kitchenActionRequest(ticket, action, newKey());
    } catch {
      return null;
    }
    const answer = await device.command(`kitchen-${action}`, request.path,
      { body: request.body, key: request.key, meta: { ticketId: ticket.id } });
    if (answer?.ticket) noteTickets(world, [answer.ticket], device.name);
    return answer?.ticket ?? null;
  }

  async function round() {
    await device.read('/kds/stations');
    const open = await device.read('/kds/tickets?view=expediter');
    const done = await device.read('/kds/tickets?view=completed');
    if (done) noteTickets(world, done.tickets, device.name);
    if (!open) return;
    noteTickets(world, open.tickets, device.name);
    const now = Date.now();
    for (const ticket of open.tickets ?? []) {
      if (run.stopping()) return;
      if (hash(ticket.id) % screens !== index) continue;
      const allowed = kitchenActions(ticket, 'kitchen');
      const age = now - Date.parse(ticket.updated_at ?? ticket.created_at);
      if (ticket.status === 'queued' && allowed.includes('start') && age >= run.serviceMs(random.between(0.5, 2))) {
        if (await act(ticket, 'start')) startedAt.set(ticket.id, Date.now());
      } else if (ticket.status === 'preparing' && allowed.includes('bump')
        && now - (startedAt.get(ticket.id) ?? Date.parse(ticket.updated_at)) >= run.serviceMs(random.between(2, 6))) {
        const bumped = await act(ticket, 'bump');
        // Now and then the pass sends a dish back at once.
        if (bumped && random.chance(0.08)) {
          const recalled = await act(bumped, 'recall');
          if (recalled) startedAt.set(ticket.id, Date.now());
        }
      }
    }
  }

  return every(run, () => KITCHEN_POLL_MS, round);
}

// ---- guests at their tables (the staff app's guest views, through the host) ----

function guestTable(run, world, device, table) {
  const random = run.random.fork();
  let placed = 0;
  return every(run, () => run.serviceMs(random.between(6, 16)), async () => {
    const menuAnswer = await device.read(`/public/tables/${encodeURIComponent(table.guest_token)}`);
    if (!menuAnswer) return;
    const cart = randomCart(random, (menuAnswer.items ?? []).map(menuItemRecord));
    if (cart.length === 0) return;
    placed += 1;
    const tag = `soak ${device.name} #${placed}`;
    const body = { guest_name: 'Guest', notes: tag, items: staffOrderBody({ items: cart }, { id: table.id }, 'pos').items };
    const answer = await device.command('guest-order', `/public/tables/${encodeURIComponent(table.guest_token)}/orders`,
      { body, tag });
    if (!answer?.tracking_token) return;
    // Tracking, as the page polls it while it is open.
    const until = Date.now() + run.serviceMs(random.between(5, 15));
    while (!run.stopping() && Date.now() < until) {
      await pause(run, TRACK_POLL_MS);
      const tracked = await device.read(`/public/orders/${encodeURIComponent(answer.tracking_token)}`);
      if (tracked?.order && ['served', 'cancelled'].includes(tracked.order.status)) break;
    }
  });
}

// ---- kiosks and the board: plain fetches to the edge's public origin ----

function kiosk(run, world, name, point) {
  const random = run.random.fork();
  let placed = 0;
  const log = world.kioskLog;
  return every(run, () => run.serviceMs(random.between(3, 8)), async () => {
    const origin = await world.publicOrigin();
    const menu = await edgeFetch(origin, `/api/v1/public/self-order/${encodeURIComponent(point.token)}`,
      { headers: { Accept: 'application/json' } });
    run.counts.deviceReads += 1;
    if (!menu.ok) return;
    const cart = randomCart(random, (menu.body.items ?? []).map(menuItemRecord), { plainOnly: random.chance(0.5) });
    if (cart.length === 0) return;
    const kioskCart = {};
    for (const line of cart) kioskCart[line.key] = { menu_item_id: line.menu_item_id, qty: line.quantity, options: line.options };
    placed += 1;
    const tag = `soak ${name} #${placed}`;
    const body = { guest_name: tag, items: kioskItems(kioskCart), service_type: random.chance(0.5) ? 'takeaway' : 'dine_in' };
    const entry = { device: name, kind: 'kiosk-order', tag, keys: [randomUUID().replaceAll('-', '')], attempts: 0,
      outcome: 'pending', sentAt: Date.now(), body };
    log.push(entry);
    run.counts.commands += 1;
    const windowEnds = Date.now() + run.retryWindowMs;
    for (;;) {
      entry.attempts += 1;
      if (entry.attempts > 1) run.counts.retries += 1;
      const target = await world.publicOrigin();
      const answer = await edgeFetch(target, `/api/v1/public/self-order/${encodeURIComponent(point.token)}/orders`, {
        method: 'POST',
        headers: { Accept: 'application/json', 'Content-Type': 'application/json', 'Idempotency-Key': entry.keys[0] },
        body: JSON.stringify(body),
      });
      if (answer.ok) {
        entry.outcome = 'ok';
        entry.result = answer.body;
        break;
      }
      // The kiosk keeps its key only while the answer was lost or a server error.
      if (answer.status > 0 && answer.status < 500 && answer.status !== 429) {
        entry.outcome = 'refused';
        entry.status = answer.status;
        entry.code = answer.body?.error?.code ?? '';
        break;
      }
      if (Date.now() > windowEnds || run.aborted()) {
        entry.outcome = 'unresolved';
        break;
      }
      if (answer.status === 0 || answer.status === 503) world.forgetLeader();
      await sleep(random.between(1000, 3000));
    }
    entry.doneAt = Date.now();
    if (entry.outcome !== 'ok' || !entry.result?.tracking_token) return;
    const until = Date.now() + run.serviceMs(random.between(5, 15));
    while (!run.stopping() && Date.now() < until) {
      await pause(run, KIOSK_STATUS_POLL_MS);
      const status = await edgeFetch(await world.publicOrigin(),
        `/api/v1/public/order-status/${encodeURIComponent(entry.result.tracking_token)}`, { headers: { Accept: 'application/json' } });
      run.counts.deviceReads += 1;
      if (status.ok && (status.body.collected || status.body.status === 'cancelled')) break;
    }
  });
}

function pickupBoard(run, world, board) {
  const stats = world.boardStats;
  return every(run, () => BOARD_POLL_MS, async () => {
    const answer = await edgeFetch(await world.publicOrigin(), `/api/v1/public/boards/${encodeURIComponent(board.token)}`,
      { headers: { Accept: 'application/json' } });
    run.counts.deviceReads += 1;
    stats.polls += 1;
    if (answer.ok) {
      stats.answered += 1;
      for (const entry of answer.body.ready ?? []) stats.readyTokens.add(entry.number);
    } else if (answer.status === 404) {
      stats.switchedOff += 1;
    } else {
      world.forgetLeader();
    }
  });
}

// ---- a delivery platform sending signed orders to the edge's webhook ----

function platform(run, world, channel) {
  const random = run.random.fork();
  const log = world.webhookLog;
  let placed = 0;

  async function deliver(entry, eventId, payload) {
    const windowEnds = Date.now() + run.retryWindowMs;
    for (;;) {
      entry.attempts += 1;
      if (entry.attempts > 1) run.counts.retries += 1;
      // Every delivery is signed afresh, as a platform's retry is.
      const origin = await world.publicOrigin();
      const answer = await edgeFetch(origin, channel.webhookPath, {
        method: 'POST', headers: signWebhook(channel.secret, eventId, payload), body: payload,
      });
      if (answer.ok) return answer;
      if (answer.status > 0 && answer.status < 500 && answer.status !== 429) return answer;
      if (Date.now() > windowEnds || run.aborted()) return null;
      if (answer.status === 0 || answer.status === 503) world.forgetLeader();
      await sleep(random.between(1000, 4000));
    }
  }

  return every(run, () => run.serviceMs(random.between(4, 9)), async () => {
    const plain = world.menu.filter((item) => isAvailable(item) && item.option_groups.length === 0
      && !(item.inventory_tracked && item.max_servings < 3));
    if (plain.length === 0) return;
    placed += 1;
    const external = `SOAK-${run.seed}-${channel.provider}-${placed}`;
    const items = Array.from({ length: random.int(1, 3) }, (_, i) => {
      const dish = random.pick(plain);
      return { external_item_id: `${channel.provider}-${dish.id}-${i}`, name: dish.name, quantity: random.int(1, 2), notes: '' };
    });
    const payload = JSON.stringify({ external_order_id: external, customer_name: 'Platform guest', notes: 'Ring the bell', items });
    const eventId = `evt-${run.seed}-${channel.provider}-${placed}`;
    const entry = { device: `platform-${channel.provider}`, kind: 'webhook', tag: external, keys: [], eventId, attempts: 0,
      outcome: 'pending', sentAt: Date.now() };
    log.push(entry);
    run.counts.commands += 1;
    const answer = await deliver(entry, eventId, payload);
    entry.doneAt = Date.now();
    if (!answer) {
      entry.outcome = 'unresolved';
      return;
    }
    entry.outcome = answer.ok ? 'ok' : 'refused';
    entry.status = answer.status;
    entry.result = answer.body;
    if (!answer.ok) return;
    // Platforms repeat themselves: the same event again, or the same order under a new event.
    if (random.chance(0.1)) {
      const again = await deliver({ attempts: 0 }, eventId, payload);
      if (again?.ok && again.body?.order_id !== answer.body?.order_id) entry.repeatMismatch = true;
    }
    if (random.chance(0.05)) {
      const again = await deliver({ attempts: 0 }, `${eventId}-again`, payload);
      if (again?.ok && again.body?.order_id !== answer.body?.order_id) entry.repeatMismatch = true;
    }
  });
}

// ---- the manager: cash shift, daily report, refunds and payment voids ----

function manager(run, world, device) {
  const random = run.random.fork();

  async function corrections() {
    const answer = await device.read('/orders');
    if (!answer) return;
    const orders = answer.orders.map(orderRecord);
    const refundable = orders.filter((o) => canRefund(o, 'manager') && !/^(swiggy|zomato|sandbox)$/.test(o.source));
    if (refundable.length && random.chance(0.5)) {
      const order = random.pick(refundable);
      const tag = `soak refund ${newKey().slice(0, 10)}`;
      const amount = Math.max(1, Math.floor(order.billing.paid_minor * random.between(0.1, 0.5)));
      const body = refundBody({ method: random.pick(['cash', 'card', 'upi']), amount: (amount / 100).toFixed(2), reason: tag }, order);
      await device.command('refund', `/orders/${encodeURIComponent(order.id)}/refunds`,
        { body, keying: 'fresh', tag, meta: { orderId: order.id, amount: body.amount_minor } });
      return;
    }
    const partly = orders.filter((o) => o.payment_status !== 'paid' && o.payments.some((p) => canVoidPayment(o, p, 'manager')));
    if (partly.length && random.chance(0.3)) {
      const order = random.pick(partly);
      const payment = order.payments.find((p) => canVoidPayment(order, p, 'manager'));
      const tag = `soak payment void ${newKey().slice(0, 10)}`;
      await device.command('void-payment', `/orders/${encodeURIComponent(order.id)}/payments/${encodeURIComponent(payment.id)}/void`,
        { body: voidPaymentBody(order, tag), keying: 'fresh', tag, meta: { orderId: order.id, paymentId: payment.id } });
    }
  }

  async function report() {
    const date = outletDate(new Date(), world.timezone);
    await device.read(`/reports/daily?date=${encodeURIComponent(date)}`);
    await device.read('/cash-shifts/current');
  }

  return every(run, () => run.serviceMs(random.between(3, 6)), async (round) => {
    if (round % 3 === 0) await report();
    else await corrections();
  });
}

export async function openShift(run, device) {
  const position = await device.read('/cash-shifts/current');
  if (position?.shift) return position.shift;
  const { path, body } = shiftRequest(null, { amount: '2000' });
  await device.command('shift-open', path, { body });
  return (await device.read('/cash-shifts/current'))?.shift ?? null;
}

export async function closeShift(run, device) {
  for (let attempt = 0; attempt < 5; attempt += 1) {
    const position = await device.read('/cash-shifts/current');
    if (!position) continue;
    if (!position.shift) return true;
    const expected = position.shift.expected_minor;
    const { path, body } = shiftRequest(position.shift, { amount: (expected / 100).toFixed(2) });
    const answer = await device.command('shift-close', path, { body, retryWindowMs: 120000 });
    if (answer) return true;
  }
  return false;
}

// ---- visitors signing a restaurant up (their mail goes to the slow server) ----

function signups(run, world) {
  const random = run.random.fork();
  let made = 0;
  return every(run, () => run.serviceMs(random.between(10, 20)), async () => {
    made += 1;
    const slug = `soak-${run.seed}-${made}-${newKey().slice(0, 6)}`;
    const body = {
      email: `owner-${slug}@soak.example`, workspace_slug: slug, timezone: 'Asia/Kolkata', phone: '+91 98450 12345',
      password: 'correct horse battery staple', restaurant_name: `Soak Kitchen ${made}`, outlet_name: 'Main',
      city: 'Bengaluru', owner_name: 'Soak Owner', website: '',
    };
    const entry = { device: 'signup', kind: 'signup', tag: slug, keys: [], attempts: 0, outcome: 'pending', sentAt: Date.now(), body };
    world.signupLog.push(entry);
    run.counts.commands += 1;
    entry.attempts += 1;
    // Sign-up carries no key: a lost answer is the visitor's to find out.
    const answer = await edgeFetch(await world.publicOrigin(), '/api/v1/public/signup', {
      method: 'POST', headers: { Accept: 'application/json', 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    entry.doneAt = Date.now();
    entry.status = answer.status;
    entry.outcome = answer.ok ? 'ok' : answer.status > 0 && answer.status < 500 ? 'refused' : 'unresolved';
    entry.code = answer.body?.error?.code ?? '';
  });
}

export function playService(run, world, devices) {
  const loops = [];
  devices.foh.forEach((device, i) => loops.push(frontOfHouse(run, world, device, i % 3)));
  devices.kitchen.forEach((device, i) => loops.push(kitchenScreen(run, world, device, i, devices.kitchen.length)));
  devices.guests.forEach((device, i) => loops.push(guestTable(run, world, device, world.tables[i])));
  world.kioskPoints.forEach((point, i) => loops.push(kiosk(run, world, `kiosk-${i + 1}`, point)));
  loops.push(pickupBoard(run, world, world.board));
  for (const channel of world.channels) loops.push(platform(run, world, channel));
  loops.push(manager(run, world, devices.manager));
  if (world.signupOpen) loops.push(signups(run, world));
  // A device that breaks stops the run instead of leaving it half played.
  return Promise.all(loops.map((loop) => loop.catch((error) => run.fail(error))));
}
