// The kitchen screens: each polls the queue as the display does and starts,
// bumps and now and then recalls its share of the tickets.
import { kitchenActionRequest, kitchenActions, newKey } from '../client.mjs';
import { every, hash, noteTickets } from './common.mjs';

const KITCHEN_POLL_MS = 15000;

export function kitchenScreen(run, world, device, index, screens) {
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

