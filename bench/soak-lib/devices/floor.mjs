// The front of house: cashiers taking token orders at the counter and
// settling, captains taking table orders; both move orders on as the
// kitchen readies them, correct bills and cancel.
import {
  staffOrderBody, orderRecord, orderDue, adjustmentBody, voidLinesBody, newKey,
} from '../client.mjs';
import { every, hash, noteTickets, randomCart } from './common.mjs';

const ORDERS_POLL_MS = 15000;
// Nobody serves a dish the moment it was bumped: the runner walks over.
const SERVE_AFTER_READY_MS = 20000;

function readyToServe(world, orderId) {
  const tickets = [...world.tickets.values()].filter((seen) => seen.orderId === orderId && seen.latest);
  if (tickets.length === 0) return false;
  const now = Date.now();
  return tickets.every((seen) => seen.latest.status === 'cancelled'
    || (seen.latest.status === 'ready' && now - seen.events.at(-1).at >= SERVE_AFTER_READY_MS));
}

export function frontOfHouse(run, world, device, index) {
  const random = run.random.fork();
  const captain = device.role === 'captain';
  const view = { orders: [] };
  let placed = 0;

  const delivery = (order) => /^(swiggy|zomato|sandbox)$/.test(order.source);
  // An order still needs this device: not served, not paid, or not handed over.
  const mine = (order) => {
    if (order.status === 'cancelled') return false;
    // A captain's part ends when the order is served; the till settles it.
    const finished = order.status === 'served' && (captain || ((order.payment_status === 'paid' || delivery(order))
      && (!order.service || order.service.collected_at)));
    if (finished) return false;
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
    const next = { new: 'accepted', accepted: 'preparing', preparing: 'served', ready: 'served' }[order.status];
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
    const answer = await device.command('table-payment', `/tables/${encodeURIComponent(table.id)}/payments`,
      { body, tag: body.reference ?? '', meta: { orderIds: orders.map((o) => o.id), amount } });
    for (const order of answer?.orders ?? []) replace(order);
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
    // Orders come in every few service minutes, less often while a dozen are open.
    if (random.chance(ours.length > 12 ? 0.1 : 0.45) || ours.length === 0) return placeOrder();
    // A table with two served bills and nothing paid is often settled in one go.
    if (!captain && random.chance(0.5)) {
      // The bill covers every open ticket of the table, as the screen shows them.
      const waiting = world.tables.map((table) => [table, ours.filter((o) => o.table_id === table.id && o.payment_status !== 'paid')])
        .filter(([, orders]) => orders.length >= 2 && orders.every((o) => o.status === 'served' && !(o.billing?.paid_minor > 0)));
      if (waiting.length && await settleTable(...random.pick(waiting))) return;
    }
    const order = random.pick(ours);
    if (random.chance(0.06) && await correct(order)) return;
    if (await step(order)) return;
    if (captain) return;
    if (order.status === 'served' && order.payment_status !== 'paid' && !delivery(order)) {
      await settle(order);
      return;
    }
    if (order.service && order.status === 'served' && !order.service.collected_at
      && (order.payment_status === 'paid' || delivery(order))) {
      await collect(order);
    }
  }

  return Promise.all([
    every(run, () => ORDERS_POLL_MS, poll),
    every(run, () => run.serviceMs(random.between(0.6, 1.6)), act),
  ]);
}

