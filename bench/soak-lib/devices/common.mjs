// What every device loop shares: bounded pauses and rounds, the ticket
// sightings behind the kitchen check and a random cart the menu allows.
import { chosenOptions, addOptionLine, isAvailable } from '../client.mjs';

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export const hash = (text) => [...String(text)].reduce((h, c) => (Math.imul(h, 31) + c.charCodeAt(0)) >>> 0, 7);

// Waits `ms` or until the run stops, whichever comes first.
export async function pause(run, ms) {
  const until = Date.now() + ms;
  while (!run.stopping() && Date.now() < until) await sleep(Math.min(500, until - Date.now()));
}

// A loop that acts every `gap()` ms until the run stops, with a cap on rounds.
export async function every(run, gap, body, maxRounds = 100000) {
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
export function randomCart(random, menu, { plainOnly = false } = {}) {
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

