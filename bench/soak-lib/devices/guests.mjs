// Guests: table links through the host (the staff app's guest views), and
// the kiosks and the pickup board with plain fetches to the edge's public
// origin, as those tablets and screens load their pages from there.
import { randomUUID } from 'node:crypto';
import { staffOrderBody, kioskItems, menuItemRecord } from '../client.mjs';
import { edgeFetch } from '../transport.mjs';
import { every, pause, randomCart, sleep } from './common.mjs';

const TRACK_POLL_MS = 15000;
const KIOSK_STATUS_POLL_MS = 5000;
const BOARD_POLL_MS = 4000;

export function guestTable(run, world, device, table) {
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

export function kiosk(run, world, name, point) {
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
      outcome: 'pending', uncertainAttempts: 0, sentAt: Date.now(), body };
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
      if (answer.status > 0 && answer.status < 500) {
        entry.outcome = 'refused';
        entry.status = answer.status;
        entry.code = answer.body?.error?.code ?? '';
        break;
      }
      entry.uncertainAttempts += 1;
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

export function pickupBoard(run, world, board) {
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

