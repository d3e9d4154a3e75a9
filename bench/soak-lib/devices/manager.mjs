// The manager: the cash shift, the daily report, refunds and payment voids.
import {
  orderRecord, refundBody, refundable, canRefund, canVoidPayment, voidPaymentBody, shiftRequest, outletDate, newKey,
} from '../client.mjs';
import { every } from './common.mjs';

export function manager(run, world, device) {
  const random = run.random.fork();

  async function corrections() {
    const answer = await device.read('/orders');
    if (!answer) return;
    const orders = answer.orders.map(orderRecord);
    const paid = orders.filter((o) => canRefund(o, 'manager') && !/^(swiggy|zomato|sandbox)$/.test(o.source));
    if (paid.length && random.chance(0.5)) {
      const order = random.pick(paid);
      const tag = `soak refund ${newKey().slice(0, 10)}`;
      const amount = Math.max(1, Math.floor(refundable(order) * random.between(0.1, 0.5)));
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

