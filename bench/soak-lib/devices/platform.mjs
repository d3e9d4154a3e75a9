// The outside world ordering: a delivery platform posting signed orders to
// the edge's webhook, and visitors signing restaurants up.
import { isAvailable, newKey } from '../client.mjs';
import { edgeFetch } from '../transport.mjs';
import { signWebhook } from '../peers.mjs';
import { every, sleep } from './common.mjs';

export function platform(run, world, channel) {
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
      entry.uncertainAttempts = (entry.uncertainAttempts ?? 0) + 1;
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

// Sign-ups carry no key; their mail goes out through the slow server.
export function signups(run, world) {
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
    if (!answer.ok) entry.error = `${answer.status} ${entry.code}`.trim();
  });
}

